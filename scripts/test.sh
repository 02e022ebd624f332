#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest, on a virtual
# display when there is none. Extra arguments go to ctest (for example -L e2e).
# QUILVANE_WERROR=ON turns compiler warnings into errors; QUILVANE_FUZZ_SECONDS
# sets how long the fuzzer runs (30 by default).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# GoogleTest and Google Benchmark; clang with its sanitizer and fuzzer runtimes (llvm
# for readable reports) and clang-tidy; valgrind, gdb, strace and apitrace, which
# run the program. Unversioned names, so that each Debian release brings its own.
ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev libbenchmark-dev \
  clang libclang-rt-dev llvm clang-tidy valgrind gdb strace apitrace

trap stop_virtual_display EXIT
start_virtual_display

configure -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCHMARKS=ON ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
build
cd "$BUILD_DIR"
status=0
ctest --output-on-failure --no-label-summary --parallel "$(nproc)" "$@" || status=$?
# A test whose tool is missing passes as skipped; say which, so it is not mistaken for a pass.
# GoogleTest writes the reason on the line before "[  SKIPPED ] Name (N ms)".
skipped=$(awk '/^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { print "  " $4 ": " reason } { reason = $0 }' \
  Testing/Temporary/LastTest.log 2>/dev/null | sort -u)
if [ -n "$skipped" ]; then
  echo "Skipped, with the reason:"
  echo "$skipped"
fi
exit "$status"
