#!/usr/bin/env bash
# clang-tidy.sh CLANG_TIDY BUILD_DIR FILES...: the checks of .clang-tidy over
# FILES, in parallel; skipped when clang-tidy was not found (see support/skip.sh).
set -euo pipefail
tidy=$1 build=$2
shift 2
[ -x "$tidy" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "clang-tidy is not installed: these checks did not run"
printf '%s\n' "$@" | xargs -P "$(nproc)" -n 2 "$tidy" -p "$build" --quiet
