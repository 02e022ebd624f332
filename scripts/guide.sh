#!/usr/bin/env bash
# Follows the README's "Your first changes" as a reader would, on a scratch copy
# of this tree, and checks what the README says of each change. Each change is a
# "### " section: its ```diff blocks before the "**Fails:**" line are the change;
# that line names, in backticks, the CTest tests the change makes fail (exactly
# those, of the kinds below); the ```diff and ```sh blocks after it are the
# follow-up the README asks for, after which every test passes. The tests are
# those the test command runs (./scripts/test.sh), less asan and fuzz: asan runs
# plain, gl, e2e and badshader again in a sanitizer build, so it fails where
# they do, and fuzz tries the file reader, which no first change touches. tidy
# runs over the sources a change touched (the others are as the test command
# found them). Every test a change fails must be of the fast kinds the README
# offers for it.
# Exits non-zero, naming the change, when a block no longer applies or a claim
# no longer holds. A change whose text has a "| frame | red drawn |" table is
# about the colour ramp: every number its text states is held to the tests'
# ramp model, built with the change (quilvane-ramp facts). Each `KEY = VALUE`
# its text says the frame record shows must be set by a row of the changed
# program's record (quilvane-frame). Needs a display, as the tests do (./scripts/test.sh gives one
# when run through it; alone, this starts a virtual one).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The kinds the README offers as the fast answer to a first change, and the
# tests checked here (ctest arguments): all of the test command's but asan and
# fuzz, and tidy, which tidy_of_change runs over what a change touched.
FAST_KINDS='^(plain|gl|e2e|badshader|pictures|softpipe|zink)$'
CHECKED=(-LE '^(asan|fuzz|tidy)$')

work=${QUILVANE_GUIDE_DIR:-$BUILD_DIR/guide}
copy=$work/tree
blocks=$work/blocks
trap stop_virtual_display EXIT
start_virtual_display

# The README's blocks, one file each: N-change-K.diff, N-then-K.diff or .sh, N-fails,
# and N-prose (the change's text outside its blocks, up to its **Fails:** line).
rm -rf "$blocks" "$work/tidy-answers" "$work/tidy-passed"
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
  block { print > file; next }
  change && part == "change" { print > (out "/" change "-prose") }
' "$ROOT/README.md"
changes=$(find "$blocks" -name '*-title' -printf '%f\n' | sed -n 's/^\([0-9]*\)-title$/\1/p' | sort -n)
[ -n "$changes" ] || { echo "README.md has no changes under \"## Your first changes\"" >&2; exit 1; }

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

# failing STEP [CTEST ARGUMENTS]: the tests among those (CHECKED) that fail in the
# copy, one a line, sorted, after a build; CTest's output stays in $work/STEP.log.
failing() {
  cmake --build "$copy/build" --parallel "$(nproc)" >"$work/$1-build.log" 2>&1 || {
    echo "(the build fails: see $work/$1-build.log)"
    return 0
  }
  { tested "$@"; [ $# -gt 1 ] || tidy_of_change "$1"; } | sort
}

# tidy_of_change STEP: "tidy" when the tidy test's checks fail over what the
# copy's change touched: each .cpp file it changed, and each that includes a
# header it changed (.clang-tidy's header filter checks the header there).
# A follow-up that changes no C++ (one that remakes the pictures) leaves the
# answer as it was; one that changes a test's source has only that file read
# again: a file that passed before, with the same text and the same headers
# and build description around it, passes again.
# (It runs in a pipeline's subshell: the answers are kept in files.)
tidy_of_change() {
  local tidy file including sources=() answer
  answer=$work/tidy-answers/$(git -C "$copy" diff HEAD -- '*.cpp' '*.h' | sha256sum | cut -d' ' -f1)
  if [ -f "$answer" ]; then
    cat "$answer"
    return 0
  fi
  mkdir -p "$work/tidy-answers"
  tidy=$(sed -n 's/^QUILVANE_CLANG_TIDY:FILEPATH=//p' "$copy/build/CMakeCache.txt")
  if [ ! -x "$tidy" ]; then
    echo "   clang-tidy is not installed: the changes were not linted" >&2
    return 0
  fi
  while IFS= read -r file; do
    case $file in
    *.cpp) sources+=("$copy/$file") ;;
    *.h)
      while IFS= read -r including; do
        sources+=("$copy/$including")
      done < <(git -C "$copy" grep -lE "#include \"([^\"]*/)?${file##*/}\"" -- '*.cpp' || true)
      ;;
    esac
  done < <(git -C "$copy" diff --name-only HEAD -- '*.cpp' '*.h')
  local unread=() keys=() around key
  around=$(git -C "$copy" diff HEAD -- '*.h' '*.inc' '*CMakeLists.txt' '*.cmake' .clang-tidy | sha256sum | cut -d' ' -f1)
  mkdir -p "$work/tidy-passed"
  for file in $(printf '%s\n' "${sources[@]}" | sort -u); do
    grep -qF "\"file\": \"$file\"" "$copy/build/compile_commands.json" || continue
    key=$({ echo "$file"; cat "$file"; } | sha256sum | cut -d' ' -f1)-$around
    [ -f "$work/tidy-passed/$key" ] && continue
    unread+=("$file")
    keys+=("$key")
  done
  if [ ${#unread[@]} -gt 0 ] &&
    ! "$copy/tests/lint/clang-tidy.sh" "$tidy" "$copy/build" "${unread[@]}" >"$work/$1-tidy.log" 2>&1; then
    echo tidy >"$answer"
  else
    : >"$answer"
    for key in "${keys[@]}"; do : >"$work/tidy-passed/$key"; done
  fi
  cat "$answer"
}

# tested STEP [CTEST ARGUMENTS]: the same without a build, as a reader runs ctest in build/.
# Twice as many tests as cores: several mostly wait (scripts on apt's lock, soak
# on its clock, watch on its saves), and one a core would leave cores idle
# (the checked tests: 56 s on two cores, against 65 s one a core).
tested() {
  local step=$1
  shift
  [ $# -gt 0 ] || set -- "${CHECKED[@]}"
  (cd "$copy/build" && ctest "$@" --parallel $((2 * $(nproc))) --output-on-failure >"$work/$step.log" 2>&1) ||
    true
  awk '/^The following tests FAILED:/ { listed = 1; next } listed && /^[[:space:]]+[0-9]+ - / { print $3 }' \
    "$work/$step.log" | sort
}

# why STEP: what the failed checks of that step said, for a claim that did not hold.
why() {
  echo "   CTest's output is in $work/$1.log; its first failed checks:" >&2
  grep -A4 ': Failure$' "$work/$1.log" | head -n 30 | sed 's/^/     /' >&2 || true
}

# ramp_numbers_hold N: the numbers of change N's text against the ramp model of
# the changed copy: each row of its table (frame, red drawn, to the digits
# written), "a cycle is N frames", and every other number it states, which must
# be the step, a bound (0, 1), the cycle, or a frame or value of the table.
ramp_numbers_hold() {
  local prose=$blocks/$1-prose facts=$work/$1-facts
  "$copy/build/bin/quilvane-ramp" facts >"$facts" 2>&1 || {
    echo "   quilvane-ramp did not run in the changed copy: $(head -n 1 "$facts")" >&2
    return 1
  }
  awk '
    function rounds_to(exact, written,   decimals) {
      decimals = index(written, ".") ? length(written) - index(written, ".") : 0
      return (exact - written) ^ 2 <= (0.5 * 10 ^ -decimals + 1e-12) ^ 2
    }
    function known(number,   f) {
      if (number == cycle || number == 0 || number == 1) return 1
      if (rounds_to(step, number) || rounds_to(-step, number)) return 1
      if (number in table_frames) return 1
      for (f in table_frames) if (rounds_to(red[f], number) && index(number, ".")) return 1
      return 0
    }
    FNR == NR { if ($1 == "step") step = $2; else if ($1 == "cycle") cycle = $2; else if ($1 == "frame") red[$2] = $3; next }
    /^\| *-?[0-9]+ *\| *-?[0-9.]+ *\|/ {
      split($0, cell, "|"); f = cell[2] + 0; v = cell[3]; gsub(/ /, "", v)
      if (!(f in red)) { print "   the README names frame " f ", past the frames the model was asked for"; bad = 1 }
      else if (!rounds_to(red[f], v)) { print "   the README says frame " f " draws " v "; the model: " red[f]; bad = 1 }
      table_frames[f] = 1
    }
    { lines[FNR] = $0 }
    END {
      for (n = 1; n in lines; n++) {
        line = lines[n]
        if (match(line, /cycle is [0-9]+ frames/) && substr(line, RSTART + 9, RLENGTH - 16) + 0 != cycle) {
          print "   the README says: " substr(line, RSTART, RLENGTH) "; the model: " cycle; bad = 1
        }
        while (match(line, /-?[0-9]+(\.[0-9]+)?/)) {
          number = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
          if (!known(number)) { print "   the README states " number ", which is none of the model\047s numbers"; bad = 1 }
        }
      }
      exit bad
    }
  ' "$facts" "$prose" >&2
}

# frame_claims_hold N: what change N's text says the frame record shows, each
# `KEY = VALUE` (a state cell, "vertexArrays/1/attributes/1/size = 3"), against the
# rows the changed copy's quilvane-frame prints: a call must set each.
frame_claims_hold() {
  local out=$work/$1-frame claim bad=0
  rm -rf "$out"
  (cd "$copy" && QUILVANE_FRAME_DIR=$out build/bin/quilvane-frame) >"$work/$1-frame.log" 2>&1 || {
    echo "   quilvane-frame did not run in the changed copy: see $work/$1-frame.log" >&2
    return 1
  }
  # (The backticks are the README's, not the shell's.)
  # shellcheck disable=SC2016
  while IFS= read -r claim; do
    # Each cell a row sets stands between "sets " or "; " and ";" (once each line ends with one).
    sed 's/ \[picture\]$//; s/$/;/' "$out/rows.txt" | grep -qF -e "sets $claim;" -e "; $claim;" && continue
    echo "   the README says the frame record shows $claim; no row of $out/rows.txt sets it" >&2
    bad=1
  done < <(grep -oE '`(vertexArrays|program|programs|arrayBuffer|buffers|viewport)[^`]* = [^`]+`' "$blocks/$1-prose" | tr -d '`')
  return "$bad"
}

# at_named_lines DIFF: whether each hunk of DIFF finds its lines in the copy at
# the line numbers its header names. A reader who edits by hand goes there, and
# git apply would quietly take the same lines from elsewhere in the file.
at_named_lines() {
  awk -v dir="$copy" '
    function load(path,   line) {
      delete text; count = 0
      while ((getline line < path) > 0) text[++count] = line
      close(path)
    }
    old_left == 0 && new_left == 0 && /^\+\+\+ / { file = $2; sub(/^b\//, "", file); load(dir "/" file); next }
    old_left == 0 && new_left == 0 && /^@@ / {
      header = $0
      split(substr($2, 2), range, ","); at = range[1]; old_left = (2 in range) ? range[2] : 1
      split(substr($3, 2), range, ","); new_left = (2 in range) ? range[2] : 1
      next
    }
    old_left > 0 || new_left > 0 {
      kind = substr($0, 1, 1)
      if (kind == " " || kind == "-" || $0 == "") {
        if (text[at] != substr($0, 2) && !(header in told)) {
          told[header] = 1
          printf "   %s, hunk %s: line %d is \"%s\", not \"%s\"\n", file, header, at, text[at], substr($0, 2)
          bad = 1
        }
        at++; old_left--
        if (kind != "-") new_left--
      } else if (kind == "+") {
        new_left--
      }
    }
    END { exit bad }
  ' "$1" >&2
}

apply() {
  case $1 in
  *.diff) at_named_lines "$1" && git -C "$copy" apply "$1" ;;
  *.sh) (cd "$copy" && env -u QUILVANE_BUILD_DIR bash -e "$1") >"$work/follow-up.log" 2>&1 ;;
  esac
}

status=0
# The README offers these kinds as the fast answer to a first change: the same ones.
if ! grep -qF "./scripts/test.sh -L '$FAST_KINDS'" "$ROOT/README.md"; then
  echo "README.md does not offer ./scripts/test.sh -L '$FAST_KINDS' under \"Your first changes\"" >&2
  status=1
fi
fast_tests=$(cd "$copy/build" && ctest -N -L "$FAST_KINDS" | awk '$1 == "Test" { print $3 }' | sort)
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
    echo "   the README says it fails: ${said//$'\n'/ }; it fails: ${found:-nothing}" | tr '\n' ' ' >&2
    echo >&2
    why "$n-change"
    status=1
    continue
  fi
  slow=$(comm -23 <(echo "$found") <(echo "$fast_tests"))
  if [ -n "$slow" ]; then
    echo "   it fails ${slow//$'\n'/ }, beyond the fast kinds the README offers for a first change" >&2
    status=1
    continue
  fi
  echo "   fails, as the README says: ${said//$'\n'/ }"
  # shellcheck disable=SC2016
  if [ -s "$blocks/$n-prose" ] && grep -qE '`(vertex array|program|programs|array buffer|viewport)[^`]* = ' "$blocks/$n-prose"; then
    frame_claims_hold "$n" || { status=1; continue; }
    echo "   what its text says the frame record shows, a row of ./scripts/run.sh --frame sets"
  fi
  if [ -s "$blocks/$n-prose" ] && grep -q '^| frame | red drawn |' "$blocks/$n-prose"; then
    ramp_numbers_hold "$n" || { status=1; continue; }
    echo "   every number its text states holds by the ramp model"
  fi
  for block in "$blocks/$n"-then-*; do
    [ -e "$block" ] || continue
    apply "$block" || { echo "   the follow-up $(basename "$block") no longer applies" >&2; ok=; }
  done
  [ -n "$ok" ] || { status=1; continue; }
  found=$(failing "$n-then")
  if [ -n "$found" ]; then
    echo "   after the follow-up the README gives, still failing: ${found//$'\n'/ }" >&2
    why "$n-then"
    status=1
    continue
  fi
  echo "   after the follow-up, everything passes"
done

# The program reads res/ from beside itself, where the build copies it. A reader
# who edits res/ and runs ctest in the build folder, without a rebuild, must be
# answered for the edited file: the edit fails e2e, its revert passes again.
echo "== An edit to res/, tested from the build folder without a rebuild"
git -C "$copy" checkout -q -- . && git -C "$copy" clean -qfd -e build
found=$(failing res-unchanged -L '^e2e$')
shader=$copy/res/shaders/Basic.shader
if [ -n "$found" ] || ! set_colour "$shader" 'u_Color * 0.5'; then
  echo "   the unchanged tree fails e2e ($found), or the colour line is no longer in $shader" >&2
  status=1
else
  edited=$(tested res-edited -L '^e2e$')
  git -C "$copy" checkout -q -- res
  reverted=$(tested res-reverted -L '^e2e$')
  if [ "$edited" != e2e ] || [ -n "$reverted" ]; then
    echo "   after the edit e2e should fail, and it ${edited:+fails}${edited:-passes};" \
      "after the revert it should pass, and it ${reverted:+fails}${reverted:-passes}" >&2
    why res-edited
    status=1
  else
    echo "   the edit fails e2e ($(wc -l <"$work/res-edited.log") lines of CTest output), and the revert passes"
  fi
fi
exit "$status"
