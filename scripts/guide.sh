#!/usr/bin/env bash
# Follows the README's "Your first changes" as a reader would, on a scratch copy
# of this tree, and checks what the README says of each change. Each change is a
# "### " section: its ```diff blocks before the "**Fails:**" line are the change;
# that line names, in backticks, the CTest tests the change makes fail (exactly
# those, of the kinds below); the ```diff and ```sh blocks after it are the
# follow-up the README asks for, after which every one of those kinds passes.
# Exits non-zero, naming the change, when a block no longer applies or a claim
# no longer holds. Needs a display, as the tests do (./scripts/test.sh gives one
# when run through it; alone, this starts a virtual one).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The kinds a first change can break, and that run in minutes; the others (the
# sanitizer run, valgrind, the sessions...) run these again or check other things.
KINDS='^(plain|gl|e2e|badshader|pictures|softpipe|zink)$'

work=${QUILVANE_GUIDE_DIR:-$BUILD_DIR/guide}
copy=$work/tree
blocks=$work/blocks
trap stop_virtual_display EXIT
start_virtual_display

# The README's blocks, one file each: N-change-K.diff, N-then-K.diff or .sh, and N-fails.
rm -rf "$blocks"
mkdir -p "$blocks"
awk -v out="$blocks" '
  /^## / { inside = ($0 == "## Your first changes"); next }
  !inside { next }
  /^### / { change++; part = "change"; count = 0; titles[change] = substr($0, 5); print substr($0, 5) > (out "/" change "-title"); next }
  change && /^\*\*Fails:\*\*/ {
    part = "then"; count = 0
    line = $0; fails = ""
    while (match(line, /`[^`]+`/)) { fails = fails substr(line, RSTART + 1, RLENGTH - 2) "\n"; line = substr(line, RSTART + RLENGTH) }
    printf "%s", fails > (out "/" change "-fails")
    next
  }
  change && /^```(diff|sh)$/ { kind = substr($0, 4); count++; file = out "/" change "-" part "-" count "." kind; block = 1; next }
  block && /^```$/ { block = 0; close(file); next }
  block { print > file }
' "$ROOT/README.md"
changes=$(ls "$blocks" | sed -n 's/^\([0-9]*\)-title$/\1/p' | sort -n)
[ -n "$changes" ] || { echo "README.md has no changes under \"## Your first changes\"" >&2; exit 1; }

# The scratch copy: the work tree as it stands, without build folders, in a git
# repository of its own so that each change starts from the same tree.
rm -rf "$copy"
mkdir -p "$copy"
git -C "$ROOT" ls-files -z --cached --others --exclude-standard |
  tar -C "$ROOT" --null -T - -c | tar -C "$copy" -x
git -C "$copy" init -q
git -C "$copy" add -A
git -C "$copy" -c user.name=guide -c user.email=guide@localhost commit -qm "as it stands"
cmake -S "$copy" -B "$copy/build" -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCHMARKS=OFF \
  ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR} >/dev/null

# failing STEP: the tests among KINDS that fail in the copy, one a line, sorted;
# CTest's output stays in $work/STEP.log.
failing() {
  cmake --build "$copy/build" --parallel "$(nproc)" >"$work/$1-build.log" 2>&1 || {
    echo "(the build fails: see $work/$1-build.log)"
    return 0
  }
  (cd "$copy/build" && ctest -L "$KINDS" --parallel "$(nproc)" --output-on-failure >"$work/$1.log" 2>&1) || true
  awk '/^The following tests FAILED:/ { listed = 1; next } listed && /^[[:space:]]+[0-9]+ - / { print $3 }' \
    "$work/$1.log" | sort
}

# why STEP: what the failed checks of that step said, for a claim that did not hold.
why() {
  echo "   CTest's output is in $work/$1.log; its first failed checks:" >&2
  grep -A4 ': Failure$' "$work/$1.log" | head -n 30 | sed 's/^/     /' >&2 || true
}

apply() {
  case $1 in
  *.diff) git -C "$copy" apply "$1" ;;
  *.sh) (cd "$copy" && env -u QUILVANE_BUILD_DIR bash -e "$1") >"$work/follow-up.log" 2>&1 ;;
  esac
}

status=0
for n in $changes; do
  title=$(cat "$blocks/$n-title")
  echo "== $title"
  git -C "$copy" checkout -q -- . && git -C "$copy" clean -qfd -e build
  if [ ! -f "$blocks/$n-fails" ]; then
    echo "   no **Fails:** line" >&2
    status=1
    continue
  fi
  ok=1
  for block in "$blocks/$n"-change-*; do
    apply "$block" || { echo "   the change's block $(basename "$block") no longer applies" >&2; ok=; }
  done
  [ -n "$ok" ] || { status=1; continue; }
  said=$(sort "$blocks/$n-fails")
  found=$(failing "$n-change")
  if [ "$found" != "$said" ]; then
    echo "   the README says it fails: $(echo $said); it fails: $(echo ${found:-nothing})" >&2
    why "$n-change"
    status=1
    continue
  fi
  echo "   fails, as the README says: $(echo $said)"
  for block in "$blocks/$n"-then-*; do
    [ -e "$block" ] || continue
    apply "$block" || { echo "   the follow-up $(basename "$block") no longer applies" >&2; ok=; }
  done
  [ -n "$ok" ] || { status=1; continue; }
  found=$(failing "$n-then")
  if [ -n "$found" ]; then
    echo "   after the follow-up the README gives, still failing: $(echo $found)" >&2
    why "$n-then"
    status=1
    continue
  fi
  echo "   after the follow-up, everything passes"
done
exit "$status"
