#!/usr/bin/env bash
# format.sh CLANG_FORMAT SOURCE_DIR: every C++ file of the project is as
# clang-format lays it out by .clang-format; it names each file that is not,
# with the first lines that differ. `clang-format -i FILE` lays it out.
set -euo pipefail
format=$1 root=$2
[ -x "$format" ] ||
  exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "clang-format is not installed: the layout was not checked"
# shellcheck source=scripts/lib.sh
source "$root/scripts/lib.sh"
cd "$ROOT"
files=()
while IFS= read -r -d '' file; do
  case $file in *.cpp | *.h) files+=("$file") ;; esac
done < <(project_files)
found=$(mktemp)
trap 'rm -f "$found"' EXIT
if ! "$format" --dry-run -Werror "${files[@]}" 2>"$found"; then
  grep -E '^[^ ]+:[0-9]+:[0-9]+: error' "$found" | head -n 20
  echo "Not laid out as .clang-format says: $(grep -oE '^[^ :]+:[0-9]+:[0-9]+: error' "$found" | cut -d: -f1 | sort -u | tr '\n' ' ')"
  echo "(clang-format -i FILE lays each out)"
  exit 1
fi
echo "${#files[@]} C++ files, laid out as .clang-format says"
