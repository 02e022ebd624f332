#!/usr/bin/env bash
# watch.sh SOURCE_DIR: the watch (./scripts/run.sh --watch) as a learner uses it,
# on a scratch copy of the tree, without a display so that each start saves a
# picture: a shader edit shows, a stage that does not compile is named at the
# file's own line, a frame loop of errors is folded, a failed build keeps the
# last program, a fixed one replaces it, a save made during a build is in the
# program after it, and the end of the watch leaves no process behind.
set -euo pipefail
source "$1/scripts/lib.sh"
skip() { exec "$1/tests/support/skip.sh" "$2"; }
command -v node >/dev/null 2>&1 || skip "$1" "Node.js is not installed: the watch was not tried"
[ -d /usr/share/nodejs/chokidar ] || [ -d "$1/node_modules/chokidar" ] ||
  skip "$1" "chokidar (node-chokidar) is not installed: the watch was not tried"
command -v import >/dev/null 2>&1 || skip "$1" "ImageMagick is not installed: the watch's pictures cannot be taken"

work=$(mktemp -d)
copy=$work/tree
log=$work/watch.log
watcher=
cleanup() {
  if [ -n "$watcher" ]; then
    kill -TERM "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
copy_work_tree "$copy"
shader=$copy/res/shaders/Basic.shader
scene=$copy/src/Scene.h
cp "$shader" "$work/Basic.shader"

# in_file FILE SED_SCRIPT: the edit an editor makes, written over the file in
# place (sed -i would add a temporary file of its own beside it). An edit that
# matches nothing fails: the test would go on to judge the unchanged file.
in_file() {
  sed "${@:2}" "$1" >"$work/edited"
  ! cmp -s "$work/edited" "$1" || fail "the edit ${*:2} matches nothing in ${1#"$copy/"}"
  cat "$work/edited" >"$1"
}
fail() {
  echo "FAILED: $*"
  echo "The watch wrote (its last 60 lines):"
  tail -n 60 "$log" | sed 's/^/  /'
  exit 1
}
# wait_for COUNT PATTERN [SECONDS]: until the log has COUNT lines matching PATTERN (ERE).
wait_for() {
  local tries=0 limit=$((${3:-120} * 10))
  until [ "$(grep -cE -- "$2" "$log" || true)" -ge "$1" ]; do
    [ $((tries += 1)) -le "$limit" ] || fail "fewer than $1 lines matching '$2' within ${3:-120} s"
    kill -0 "$watcher" 2>/dev/null || fail "the watch ended before $1 lines matching '$2'"
    sleep 0.1
  done
}
# centre N: the colour at the centre of the Nth start's picture, as "R G B" (0 to 255).
centre() {
  convert "$copy/build/watch/$1.png" -format '%[fx:int(255*p{320,240}.r+.5)] %[fx:int(255*p{320,240}.g+.5)] %[fx:int(255*p{320,240}.b+.5)]' info:
}
# expect_centre N GREEN BLUE WHAT: the Nth picture's centre has that green and
# blue, within one step of 255 (red moves with the animation).
expect_centre() {
  local red green blue
  read -r red green blue <<<"$(centre "$1")"
  if [ -z "$blue" ] || (((green - $2) ** 2 > 1 || (blue - $3) ** 2 > 1)); then
    fail "$4: picture $1's centre is ($red, $green, $blue), not (red, $2, $3)"
  fi
}
# The processes the watch started, and theirs.
descendants() {
  local pid
  for pid in $(pgrep -P "$1" || true); do
    echo "$pid"
    descendants "$pid"
  done
}
program_pid() { pgrep -f "^$copy/build/bin/quilvane\$" || true; }
# Whether the watch is compiling now: a compiler of the copy's sources (one
# pgrep: walking the watch's process tree at every try cost more than the rest).
compiling() { pgrep -f -- "cc1plus .*$copy/" >/dev/null; }

# The checks set their own colours, or take them from the first picture, so
# that they hold for any scene the tree draws (the README's first changes too).
(cd "$copy" && env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY LP_NUM_THREADS=1 ./scripts/run.sh --watch) >"$log" 2>&1 &
watcher=$!
wait_for 1 'Picture of the window: .*/1\.png$' 300
read -r _ green blue <<<"$(centre 1)"
if [ -z "$blue" ] || ((green + blue == 0)); then
  fail "the first picture's centre is ($(centre 1)): no quad"
fi

# A colour edit of the shader: a colour of the test's own.
set_colour "$shader" 'vec4(0.0, 0.4, 0.6, 1.0)' || fail "the colour edit"
wait_for 1 '^== res/shaders/Basic\.shader saved: the program starts again$'
wait_for 1 'Picture of the window: .*/2\.png$'
expect_centre 2 102 153 "after the colour edit"
echo "A shader save starts the program again, and its picture shows the edit"

# A fragment stage that does not compile: the file's own line, as the program says it.
set_colour "$shader" u_Colr || fail "the mistyped colour"
line=$(grep -n 'color = u_Colr;' "$shader" | cut -d: -f1)
wait_for 2 '^== res/shaders/Basic\.shader saved'
wait_for 1 "^res/shaders/Basic\\.shader:$line:[0-9]+: error: "
echo "A stage that does not compile is named at the file's line $line"

# Stages that do not link report two calls every frame: shown once, then counted
# (the count comes when that program ends, at the next save).
in_file "$shader" -e 's/^layout(location = 0) in vec2 position;$/&\nout vec3 v_Unmatched;/' \
  -e 's/^uniform vec4 u_Color;$/&\nin vec4 v_Unmatched;/' -e 's/color = u_Colr;/color = u_Color * v_Unmatched;/'
wait_for 3 '^== res/shaders/Basic\.shader saved'
wait_for 1 'Picture of the window: .*/4\.png$'
cp "$work/Basic.shader" "$shader"
wait_for 4 '^== res/shaders/Basic\.shader saved'
wait_for 1 '^  ×[0-9]+ \(the 2 lines above\)$'
reports=$(grep -c '^\[OpenGL Error\] (1282): glUseProgram' "$log" || true)
[ "$reports" -le 3 ] || fail "the unlinked program's reports came $reports times, unfolded"
wait_for 1 'Picture of the window: .*/5\.png$'
expect_centre 5 "$green" "$blue" "after the revert"
echo "An unlinked program's reports in every frame show once, with a count"

# A build that fails keeps the last program; the next good save replaces it.
running=$(program_pid)
scene_blue=$(grep -o 'kBlue = [0-9.]*f' "$scene")
in_file "$scene" 's/\(kBlue = [0-9.]*f\);/\1/'
wait_for 1 '^== src/Scene\.h saved: the build failed \(above\); the last program runs on until the next save\.$'
grep -q 'error: ' "$log" || fail "the failed build's errors are not shown"
if [ -z "$running" ] || [ "$(program_pid)" != "$running" ]; then
  fail "the last program did not run on after the failed build"
fi
in_file "$scene" 's/kBlue = [0-9.]*f$/kBlue = 0.0f;/'
wait_for 1 '^== src/Scene\.h saved, rebuilt in [0-9]+\.[0-9] s: the program starts again$'
wait_for 1 'Picture of the window: .*/6\.png$'
expect_centre 6 "$green" 0 "after the rebuild with no blue"
echo "A failed build keeps the last program; a good one replaces it"

# A save made while the build of the one before compiles is in the program
# that runs after it: green goes, then blue comes back while that compiles.
in_file "$scene" 's/kGreen = [0-9.]*f;/kGreen = 0.0f;/'
for ((tries = 0; tries < 300; tries++)); do
  compiling && break
  sleep 0.02
done
# The compiler has read the file by then, and not yet written its object.
sleep 0.3
in_file "$scene" "s/kBlue = 0.0f;/$scene_blue;/"
wait_for 3 '^== src/Scene\.h saved, rebuilt in '
wait_for 1 'Picture of the window: .*/8\.png$'
expect_centre 8 0 "$blue" "after a save during the build of the one before"
echo "A save during a build is in the program that starts after it"

# The end of the watch (Ctrl+C, a closed terminal, a kill) ends everything it started.
started=$(descendants "$watcher")
[ -n "$started" ] || fail "the watch runs no process"
kill -TERM "$watcher"
wait "$watcher" 2>/dev/null || true
watcher=
sleep 0.5
left=
for pid in $started; do
  if kill -0 "$pid" 2>/dev/null; then
    left+=" $pid ($(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null))"
  fi
done
[ -z "$left" ] || fail "still running after the watch ended:$left"
echo "The end of the watch ends the $(wc -w <<<"$started") processes it started"
