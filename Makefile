# Set-up, build and test of the libvela motion core.
#   make test   install what is missing, build, run the C++ and Python tests
#   make demo   run the motions on the simulated base
#   make bench  build and run the benchmarks

SHELL := /bin/bash
VENV := .venv
PYTHON := $(VENV)/bin/python
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: all deps venv install test test-cpp test-python demo bench clean

all: install

deps:
	@scripts/install-system-deps.sh

venv: deps
	@scripts/setup-venv.sh

# Builds everything (the tests and benchmarks too) in $(BUILD_DIR), reused by
# later runs, and installs the extension modules into the virtual environment.
install: venv
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PYTHON) -m pip install --quiet --disable-pip-version-check \
	  --no-build-isolation --no-deps \
	  -C build-dir=$(BUILD_DIR) \
	  -C cmake.define.VELA_BUILD_TESTS=ON \
	  -C cmake.define.VELA_WARNINGS_AS_ERRORS=ON \
	  .

test: install
	$(MAKE) --no-print-directory test-cpp test-python

test-cpp:
	$(VENV)/bin/ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# pytest's exit code 5 means that no test was collected, which is no failure.
test-python:
	cd /tmp && $(CURDIR)/$(PYTHON) -m pytest -q -p no:cacheprovider --rootdir=$(CURDIR) -c $(CURDIR)/pyproject.toml $(CURDIR)/modules $(CURDIR)/stand-in-platform; \
	  status=$$?; if [ $$status -eq 5 ]; then exit 0; else exit $$status; fi

demo: install
	$(PYTHON) examples/demo.py

bench: install
	$(BUILD_DIR)/benchmarks/vela_benchmarks

clean:
	rm -rf $(BUILD_DIR)
