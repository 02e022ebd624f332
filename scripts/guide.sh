#!/usr/bin/env bash
# Follows the README's "Your first changes" as a reader would, on a scratch copy
# of this tree, and checks what the README says of each change:
# tools/guide/guide.mjs does, and says what it holds each change to. This
# makes the copy, with its build configured and the test command's npm tools,
# and a display, as the tests need (./scripts/test.sh gives one when run
# through it; alone, this starts a virtual one). Exits non-zero, naming the
# change, when a block no longer applies or a claim no longer holds.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

work=${QUILVANE_GUIDE_DIR:-$BUILD_DIR/guide}
copy=$work/tree
trap stop_virtual_display EXIT
start_virtual_display

# The scratch copy: the work tree as it stands, without build folders, in a git
# repository of its own so that each change starts from the same tree.
rm -rf "$copy"
copy_work_tree "$copy"
git -C "$copy" init -q
git -C "$copy" add -A
git -C "$copy" -c user.name=guide -c user.email=guide@localhost commit -qm "as it stands"
# The test command's npm tools (ESLint, remark, the workflow's validator), as
# the test command installed them (npm_ci then has nothing to do), else from npm.
# Linked, not copied, where the copy is on the same file system: nothing writes
# into node_modules, and an install there would replace the links, not write through them.
if [ -d "$ROOT/node_modules" ]; then
  cp -al "$ROOT/node_modules" "$copy/node_modules" 2>/dev/null ||
    { rm -rf "$copy/node_modules" && cp -a "$ROOT/node_modules" "$copy/node_modules"; }
fi
ensure_npm
npm_ci "$copy" tests
cmake -S "$copy" -B "$copy/build" -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCHMARKS=OFF \
  ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR} >/dev/null
# The copy's own guide, with the copy's npm packages.
node "$copy/tools/guide/guide.mjs" "$copy" "$work"

