#!/usr/bin/env bash
# prettier.sh PRETTIER SOURCE_DIR: every JavaScript file of the project laid out
# as Prettier lays it out (.prettierrc.json); skipped when Prettier was not
# installed (the test command installs it from npm, pinned by package-lock.json).
# `prettier --write FILE` lays a file out.
set -euo pipefail
prettier=$1 root=$2
[ -x "$prettier" ] ||
  exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "Prettier is not installed (npm): the JavaScript's layout was not checked"
cd "$root"
# The tracked files; in a copy without git (a fresh root's), every file but the builds' and npm's.
mapfile -t files < <(git ls-files '*.js' '*.mjs' 2>/dev/null ||
  find . \( -path ./.git -o -path './build*' -o -name node_modules \) -prune -o \( -name '*.js' -o -name '*.mjs' \) -print)
"$prettier" --check "${files[@]}"
