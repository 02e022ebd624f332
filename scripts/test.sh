#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest, on a virtual
# display when there is none. Extra arguments go to ctest (for example -L e2e).
# QUILVANE_WERROR=ON turns compiler warnings into errors; QUILVANE_FUZZ_SECONDS
# sets how long the fuzzer runs (30 by default).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# GoogleTest and Google Benchmark; clang with its sanitizer and fuzzer runtimes (llvm
# for readable reports); valgrind, gdb, strace and apitrace, which run the program.
ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev libbenchmark-dev \
  clang libclang-rt-14-dev llvm valgrind gdb strace apitrace

trap stop_virtual_display EXIT
start_virtual_display

configure -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCHMARKS=ON ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
build
cd "$BUILD_DIR"
ctest --output-on-failure --no-label-summary --parallel "$(nproc)" "$@"
