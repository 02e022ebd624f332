#!/usr/bin/env bash
# clang-tidy.sh CLANG_TIDY BUILD_DIR FILES...: the checks of .clang-tidy over
# FILES, in parallel; skipped when clang-tidy was not found (see support/skip.sh).
set -euo pipefail
tidy=$1 build=$2
shift 2
[ -x "$tidy" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "clang-tidy is not installed: these checks did not run"
# The compile database as it is now: a configure during the run (another
# test's, or yours) rewrites it, and a file read from it meanwhile would be
# checked with a command guessed from its neighbours'.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
cp "$build/compile_commands.json" "$database/"
printf '%s\n' "$@" | xargs -P "$(nproc)" -n 2 "$tidy" -p "$database" --quiet
