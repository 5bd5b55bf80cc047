# Set-up, build and test of the libvela motion core.
#   make test   install what is missing, build, run the C++ and Python tests
#   make demo   run the motions on the simulated base
#   make bench  build and run the benchmarks
#   make test-sanitize  the C++ and Python tests under ASan and UBSan, in build-sanitize/

SHELL := /bin/bash
VENV := .venv
PYTHON := $(VENV)/bin/python
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: all deps venv install test test-cpp test-python test-sanitize demo bench clean

all: install

# Each stage says what it is about to do: the first run on a fresh machine
# spends minutes in them with little other output.
deps:
	@echo "==> System packages: the -dev packages of spdlog, fmt, yaml-cpp, GoogleTest and Google Benchmark (apt-get installs what is missing)"
	@scripts/install-system-deps.sh

venv: deps
	@echo "==> Python environment: .venv with Python 3.13 and the pinned tools of requirements-dev.txt"
	@scripts/setup-venv.sh

# Builds everything (the tests and benchmarks too) in $(BUILD_DIR), reused by
# later runs, and installs the extension modules into the virtual environment.
install: venv
	@echo "==> Build: the extension modules, tests and benchmarks in $(BUILD_DIR)/, installed into $(VENV) (the first build compiles everything; later ones only what changed)"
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

test-sanitize: venv
	JOBS=$(JOBS) scripts/test-sanitize.sh

demo: install
	$(PYTHON) examples/demo.py

# Three tables: ns per call in C++ (Release build), µs per update call from
# Python beside the same job done with robotpy-wpimath, and the control
# quality of every motion on the simulated base. robotpy-wpimath is needed
# only here.
bench: install
	@echo "==> Benchmark tools: requirements-bench.txt into $(VENV)"
	@$(PYTHON) -m pip install --quiet --disable-pip-version-check -r requirements-bench.txt
	$(BUILD_DIR)/benchmarks/vela_benchmarks
	$(PYTHON) examples/benchmark_peer.py
	$(PYTHON) examples/control_quality.py

clean:
	rm -rf $(BUILD_DIR) build-sanitize
