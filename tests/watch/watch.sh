#!/usr/bin/env bash
# watch.sh SOURCE_DIR: the watch (./scripts/run.sh --watch) as a learner uses it,
# on a scratch copy of the tree, without a display so that each start saves a
# picture: a shader edit shows, a stage that does not compile is named at the
# file's own line, a frame loop of errors is folded, a failed build keeps the
# last program, a fixed one replaces it, and the end of the watch leaves no
# process behind.
set -euo pipefail
source "$1/scripts/lib.sh"
skip() { exec "$1/tests/sessions/skip.sh" "$2"; }
command -v inotifywait >/dev/null 2>&1 ||
  skip "$1" "inotifywait (inotify-tools) is not installed: the watch was not tried"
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
# place (sed -i would add a temporary file of its own beside it).
in_file() {
  sed "${@:2}" "$1" >"$work/edited"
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
    sleep 0.1
  done
}
# centre N: the colour at the centre of the Nth start's picture, as "R,G,B".
centre() {
  convert "$copy/build/watch/$1.png" -format '%[fx:int(255*p{320,240}.r+.5)],%[fx:int(255*p{320,240}.g+.5)],%[fx:int(255*p{320,240}.b+.5)]' info:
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

(cd "$copy" && env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY ./scripts/run.sh --watch) >"$log" 2>&1 &
watcher=$!
wait_for 1 'Picture of the window: .*/1\.png$' 300
[[ $(centre 1) =~ ^[0-9]+,7[67],20[34]$ ]] || fail "the first picture's centre is $(centre 1), not the scene's colour"

# A colour edit of the shader: grey from the colour's green.
in_file "$shader" 's/color = u_Color;/color = vec4(u_Color.ggg, 1.0);/'
wait_for 1 '^== res/shaders/Basic\.shader saved: the program starts again$'
wait_for 1 'Picture of the window: .*/2\.png$'
[[ $(centre 2) =~ ^7[67],7[67],7[67]$ ]] || fail "after the colour edit the centre is $(centre 2), not grey"
echo "A shader save starts the program again, and its picture shows the edit"

# A fragment stage that does not compile: the file's own line, as the program says it.
in_file "$shader" 's/color = vec4(u_Color.ggg, 1.0);/color = u_Colr;/'
wait_for 2 '^== res/shaders/Basic\.shader saved'
wait_for 1 '^res/shaders/Basic\.shader:20:[0-9]+: error: '
echo "A stage that does not compile is named at the file's line 20"

# Stages that do not link report two calls every frame: shown once, then counted
# (the count comes when that program ends, at the next save).
in_file "$shader" -e 's/^layout(location = 0) in vec2 position;$/&\nout vec3 v_Tint;/' \
  -e 's/^uniform vec4 u_Color;$/&\nin vec4 v_Tint;/' -e 's/color = u_Colr;/color = u_Color * v_Tint;/'
wait_for 3 '^== res/shaders/Basic\.shader saved'
wait_for 1 'Picture of the window: .*/4\.png$'
cp "$work/Basic.shader" "$shader"
wait_for 4 '^== res/shaders/Basic\.shader saved'
wait_for 1 '^  ×[0-9]+ \(the 2 lines above\)$'
reports=$(grep -c '^\[OpenGL Error\] (1282): glUseProgram' "$log" || true)
[ "$reports" -le 3 ] || fail "the unlinked program's reports came $reports times, unfolded"
wait_for 1 'Picture of the window: .*/5\.png$'
[[ $(centre 5) =~ ^[0-9]+,7[67],20[34]$ ]] || fail "after the revert the centre is $(centre 5), not the scene's colour"
echo "An unlinked program's reports in every frame show once, with a count"

# A build that fails keeps the last program; the next good save replaces it.
running=$(program_pid)
in_file "$scene" 's/kBlue = 0.8f;/kBlue = 0.5f/'
wait_for 1 '^== src/Scene\.h saved: the build failed \(above\); the last program runs on until the next save\.$'
grep -q 'error: ' "$log" || fail "the failed build's errors are not shown"
if [ -z "$running" ] || [ "$(program_pid)" != "$running" ]; then
  fail "the last program did not run on after the failed build"
fi
in_file "$scene" 's/kBlue = 0.5f$/kBlue = 0.5f;/'
wait_for 1 '^== src/Scene\.h saved, rebuilt in [0-9]+\.[0-9] s: the program starts again$'
wait_for 1 'Picture of the window: .*/6\.png$'
[[ $(centre 6) =~ ^[0-9]+,7[67],12[78]$ ]] || fail "after the rebuild the centre is $(centre 6), not with the new blue"
echo "A failed build keeps the last program; a good one replaces it"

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
