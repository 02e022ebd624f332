#!/usr/bin/env bash
# lint/shellcheck.sh SHELLCHECK SOURCE_DIR: Debian's shellcheck, at its default severity, over
# every shell script of the project: the .sh files and the files whose first line
# names sh or bash. The few intended exceptions are in .shellcheckrc, or beside
# the line they are about, each with its reason.
set -euo pipefail
shellcheck=$1 root=$2
[ -x "$shellcheck" ] ||
  exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "shellcheck is not installed: the scripts were not checked"
# shellcheck source=scripts/lib.sh
source "$root/scripts/lib.sh"
cd "$ROOT"
scripts=()
while IFS= read -r -d '' file; do
  if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b'; then
    scripts+=("$file")
  fi
done < <(project_files)
"$shellcheck" "${scripts[@]}"
echo "${#scripts[@]} scripts: no finding"
