#!/usr/bin/env bash
# Builds and runs the program. Without a display it runs on a virtual one, saves a
# picture of the window under build/, closes the window and exits with the program's status.
#
# ./scripts/run.sh --frame runs it once recording every checked GL call of
# its set-up and first two frames, prints them as FILE:LINE rows, and writes
# the report build/frame/index.html (tools/frame).
#
# ./scripts/run.sh --watch keeps it running and starts it again at each save: a
# save under res/ starts it on the saved file, one under src/ or platform/ (or
# a CMake file) rebuilds it first; a build that fails says why and the last
# program runs on. Repeated lines of its output show once, with a count. Ctrl+C
# ends the watch and the program. Linux only (it waits on inotify, through
# chokidar): tools/watch/watch.mjs is the watch.
# QUILVANE_RUN_PRELOAD names a library preloaded into the program alone (the
# save-to-frame benchmark's probe, scripts/watch-bench.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

watch=
frame=
case "${1:-}" in
"") ;;
--watch) watch=1 ;;
--frame) frame=1 ;;
*)
  echo "usage: $0 [--watch | --frame]" >&2
  exit 2
  ;;
esac
if [ -n "$watch" ] && [ "$(uname -s)" != Linux ]; then
  echo "The watch waits on Linux's inotify (through chokidar); here, run ./scripts/run.sh again after each edit." >&2
  exit 2
fi

echo "Building the program into $BUILD_DIR (the build's output: $BUILD_DIR/run-build.log)"
ensure_packages "${BUILD_PACKAGES[@]}" ${watch:+"${WATCH_PACKAGES[@]}"} ${frame:+"${FRAME_PACKAGES[@]}"}
# Where the window opens: on macOS, the desktop; in a Wayland session, Wayland
# where GLFW can use it (3.4, with a libdecor plugin to give the window its title
# bar and close button), else XWayland's DISPLAY; in an X11 session, there;
# with none of them, a virtual display, of which a picture is saved.
headless=
if on_macos; then
  :
elif [ -n "${WAYLAND_DISPLAY:-}" ] && glfw_has_wayland; then
  ensure_packages "${LIBDECOR_PACKAGES[@]}"
elif [ -n "${DISPLAY:-}" ]; then
  :
else
  [ -n "${WAYLAND_DISPLAY:-}" ] &&
    echo "This GLFW cannot open a window on Wayland (3.4 can), and no XWayland DISPLAY is set."
  headless=1
  # The frame record needs no picture of the window: it reads its own.
  picture_tools=(imagemagick)
  [ -n "$frame" ] && picture_tools=()
  ensure_packages "${DISPLAY_PACKAGES[@]}" "${picture_tools[@]}"
  for tool in Xvfb ${picture_tools[0]:+import}; do
    command -v "$tool" >/dev/null 2>&1 && continue
    echo "$tool is needed to run the program on a virtual display and save its picture;" \
      "install xvfb and imagemagick (Debian's names)" >&2
    exit 1
  done
fi
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  configure
else
  configure -DQUILVANE_BUILD_TESTS=OFF -DQUILVANE_BUILD_BENCHMARKS=OFF
fi
# The helper that finds the window is X11's; only the virtual display needs it.
targets=(quilvane quilvane_res ${headless:+quilvane-xwin} ${watch:+quilvane-fold} ${frame:+quilvane-frame})
# A build with the tests has the ramp's numbers too: keep them the program's.
grep -q '^QUILVANE_BUILD_TESTS:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" && targets+=(quilvane-ramp)
build_log=$BUILD_DIR/run-build.log
build_logged "$build_log" --target "${targets[@]}" || exit 1

cd "$ROOT"
program=
stop_program() {
  if [ -n "$program" ]; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
  program=''
}
# take_picture PID SECONDS PATH: a picture of the window of PID on the virtual
# display, SECONDS after it is up.
take_picture() {
  local window
  window=$("$BUILD_DIR/bin/quilvane-xwin" id "$1" 30) || return 1
  # The window is up before its first frames are: give it a few.
  sleep "${2:-2}"
  import -window "$window" "$3"
}

if [ -n "$frame" ]; then
  # It closes its own window once frame 1 is over.
  [ -n "$headless" ] && start_virtual_display
  frame_dir=$BUILD_DIR/frame
  rm -rf "$frame_dir"
  status=0
  QUILVANE_FRAME_DIR=$frame_dir "$BUILD_DIR/bin/quilvane-frame" || status=$?
  [ -n "$headless" ] && stop_virtual_display
  if [ -f "$frame_dir/rows.txt" ]; then
    cat "$frame_dir/rows.txt"
    echo "The report, with the GL state after each call and the pictures: $frame_dir/index.html"
  fi
  exit "$status"
fi

if [ -z "$watch" ]; then
  if [ -z "$headless" ]; then
    exec "$BUILD_DIR/bin/quilvane"
  fi
  echo "No display to open the window on: running on a virtual display and saving a picture of the window."
  cleanup() {
    stop_program
    stop_virtual_display
  }
  trap cleanup EXIT
  start_virtual_display
  picture=$BUILD_DIR/quilvane.png
  "$BUILD_DIR/bin/quilvane" &
  program=$!
  if take_picture "$program" 2 "$picture"; then
    "$BUILD_DIR/bin/quilvane-xwin" close "$program" 10
  fi
  status=0
  wait "$program" || status=$?
  program=
  [ -f "$picture" ] && echo "Picture of the window: $picture"
  exit "$status"
fi

# The watch (tools/watch): the program, started again at each save. In the
# background, so that a signal to this script ends it, and the display after it.
watcher=
cleanup() {
  if [ -n "$watcher" ]; then
    kill -TERM "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
  fi
  stop_virtual_display
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
if [ -n "$headless" ]; then
  echo "No display to open the window on: the program runs on a virtual display, and each start saves a picture of its window."
  start_virtual_display
fi
# Debian keeps its node packages (node-chokidar) in /usr/share/nodejs, where its
# own Node.js looks for them and another (NodeSource's, say) does not.
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} \
  node "$ROOT/tools/watch/watch.mjs" "$BUILD_DIR" ${headless:+--pictures} -- "${targets[@]}" &
watcher=$!
status=0
wait "$watcher" || status=$?
watcher=
exit "$status"
