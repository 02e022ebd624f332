#!/usr/bin/env bash
# run-clang-tidy.sh CLANG_TIDY BUILD_DIR FILES...: the checks of .clang-tidy over
# FILES, in parallel. Exits 77 (skipped) when clang-tidy was not found, except
# under CI, where every check must run.
set -euo pipefail
tidy=$1 build=$2
shift 2
if [ -z "$tidy" ] || [ ! -x "$tidy" ]; then
  echo "clang-tidy is not installed: the checks of .clang-tidy did not run"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
printf '%s\n' "$@" | xargs -P "$(nproc)" -n 2 "$tidy" -p "$build" --quiet
