#!/usr/bin/env bash
# Builds the C++ tests and the extension modules with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own, runs ctest there,
# then runs the Python tests against those modules.
#
# The interpreter itself is not instrumented, so the ASan runtime is preloaded
# into it, with libstdc++ (ASan must see C++ exceptions thrown across it).
# pytest would hide what the sanitizers print: ASan writes its reports to
# files, and pytest captures at the Python level only, so UBSan's reports on
# the process's stderr reach a log file too. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD
build=build-sanitize
venv=.venv
jobs=${JOBS:-$(nproc)}
modules=$root/$build/python-modules
reports=$root/$build/reports

echo "==> Sanitized build (ASan + UBSan) in $build/"
$venv/bin/cmake -S . -B $build -G Ninja -DCMAKE_MAKE_PROGRAM="$root/$venv/bin/ninja" \
  -DPython_EXECUTABLE="$root/$venv/bin/python" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELA_BUILD_TESTS=ON -DVELA_WARNINGS_AS_ERRORS=ON -DVELA_SANITIZE=ON >/dev/null
$venv/bin/cmake --build $build --parallel "$jobs"
rm -rf "$modules" "$reports"
$venv/bin/cmake --install $build --prefix "$modules" >/dev/null
mkdir -p "$reports"

echo "==> C++ tests under the sanitizers"
# A report stops the test (UBSan halts, LeakSanitizer fails the exit), and
# ctest shows the output of every failed test.
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" $venv/bin/ctest --test-dir $build --output-on-failure -j "$jobs"

echo "==> Python tests against the sanitized modules"
preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
# The interpreter's own allocations outlive it on purpose: no leak checks here.
export ASAN_OPTIONS="log_path=$reports/asan-python:detect_leaks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PYTHONPATH="$modules"
imported=$(cd /tmp && LD_PRELOAD="$preload" "$root/$venv/bin/python" -c 'import foundation, motion; print(motion.__file__)')
if [[ $imported != "$modules"/* ]]; then
  echo "error: the Python tests would import $imported, not the sanitized modules" >&2
  exit 1
fi
status=0
(cd /tmp && LD_PRELOAD="$preload" "$root/$venv/bin/python" -m pytest -q -p no:cacheprovider --capture=sys \
   --rootdir="$root" -c "$root/pyproject.toml" "$root/modules" "$root/stand-in-platform") \
  2>"$reports/python-stderr.log" || status=$?
cat "$reports/python-stderr.log" >&2
if compgen -G "$reports/asan-python*" >/dev/null ||
   grep -qE "runtime error:|ERROR: AddressSanitizer" "$reports/python-stderr.log"; then
  echo "error: sanitizer reports in $reports:" >&2
  cat "$reports"/asan-python* 2>/dev/null >&2 || true
  grep -E -A 20 "runtime error:|ERROR: AddressSanitizer" "$reports/python-stderr.log" >&2 || true
  exit 1
fi
if [[ $status -ne 0 && $status -ne 5 ]]; then
  exit $status
fi
echo "==> No sanitizer reports"
