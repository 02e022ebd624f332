#!/usr/bin/env bash
# check-links.sh REMARK SOURCE_DIR: every relative link, image and #anchor of
# README.md and docs/*.md resolves (the file is there, the anchor is a heading
# of it by GitHub's rule), by remark-validate-links, offline: links to other
# sites are not followed. Names each one that does not resolve. remark comes
# from npm (package-lock.json); skipped when it was not installed.
set -euo pipefail
remark=$1 root=$2
[ -x "$remark" ] ||
  exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "remark is not installed (npm): the README's and docs' links were not checked"
# The plugin by its path: remark looks for plugins from the folder it runs in.
plugin=$(cd "$(dirname "$remark")/../remark-validate-links" && pwd)/index.js
cd "$root"
"$remark" --frail --quiet --no-stdout --no-color --use "$plugin=repository:false" README.md docs
echo "README.md and docs/*.md: every link resolves"
