#!/usr/bin/env bash
# Benchmarks the program against the same scene written in raw GL, in one run:
# the Google Benchmark binary (one frame's GL work, the cached uniform set,
# allocations per frame), then whole-program runs A B A B for start-up, frame
# rate and peak memory, and callgrind instruction counts of both programs.
# QUILVANE_BENCH_ROUNDS sets the number of A B rounds (10).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev libbenchmark-dev valgrind

trap stop_virtual_display EXIT
start_virtual_display

configure -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCHMARKS=ON
build --target frame_benchmark quilvane-compare >/dev/null

echo "== $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
LP_NUM_THREADS=0 "$BUILD_DIR/bin/frame_benchmark" --benchmark_repetitions=6 --benchmark_min_time=0.5 \
  --benchmark_enable_random_interleaving=true
echo
"$BUILD_DIR/bin/quilvane-compare" --rounds "${QUILVANE_BENCH_ROUNDS:-10}" --frames 2000 --warmup 200 --instructions
