#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SEEDS WORKDIR SECONDS: fuzzes from a fresh copy of the
# seeds (libFuzzer adds new inputs to its first corpus folder) for a bounded time.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/* "$work/corpus/"
exec "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
