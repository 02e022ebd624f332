#!/usr/bin/env bash
# eslint.sh ESLINT SOURCE_DIR: ESLint's recommended rules (eslint.config.mjs)
# over every JavaScript file of the project, warnings as errors; skipped when
# ESLint was not installed (the test command installs it from npm, pinned by
# package-lock.json).
set -euo pipefail
eslint=$1 root=$2
[ -x "$eslint" ] ||
  exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "ESLint is not installed (npm): the JavaScript was not checked"
cd "$root"
"$eslint" --max-warnings 0 --no-warn-ignored .
echo "ESLint: no finding"
