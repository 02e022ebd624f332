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
# ends the watch and the program. Linux only (it waits on inotify).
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
  echo "The watch waits on Linux's inotify (inotifywait); here, run ./scripts/run.sh again after each edit." >&2
  exit 2
fi

echo "Building the program into $BUILD_DIR (the build's output: $BUILD_DIR/run-build.log)"
ensure_packages "${BUILD_PACKAGES[@]}" ${watch:+inotify-tools} ${frame:+"${FRAME_PACKAGES[@]}"}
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
fold=
picture_number=0
# Ends the program, and in the watch the folder its output goes through.
stop_program() {
  if [ -n "$program" ]; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
  # The folder ends with its input, after its last count.
  if [ -n "$fold" ]; then
    wait "$fold" 2>/dev/null || true
  fi
  program=''
  fold=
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

# The watch. inotifywait reports each save on a FIFO that the loop below reads,
# so that saves made while the program starts or builds are not lost.
watch_dir=$(mktemp -d)
watchers=()
cleanup() {
  stop_program
  if [ ${#watchers[@]} -gt 0 ]; then
    kill "${watchers[@]}" 2>/dev/null || true
    wait "${watchers[@]}" 2>/dev/null || true
  fi
  rm -rf "$watch_dir"
  stop_virtual_display
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Both streams go through the folder, in the order written; the program's own
# output, run directly, is as it always is.
start_program() {
  rm -f "$watch_dir/output"
  mkfifo "$watch_dir/output"
  "$BUILD_DIR/bin/quilvane-fold" <"$watch_dir/output" &
  fold=$!
  LD_PRELOAD=${QUILVANE_RUN_PRELOAD:-${LD_PRELOAD:-}} "$BUILD_DIR/bin/quilvane" >"$watch_dir/output" 2>&1 &
  program=$!
  if [ -n "$headless" ]; then
    local picture
    picture=$BUILD_DIR/watch/$((picture_number += 1)).png
    mkdir -p "$BUILD_DIR/watch"
    if take_picture "$program" 1 "$picture"; then
      echo "Picture of the window: $picture"
    fi
  fi
}

# What a saved path means: "res" (start again), "build" (rebuild, then start
# again), or nothing (an editor's swap, backup or temporary file, gone again by
# now; a path outside the watch).
kind_of_change() {
  local name=${1##*/}
  case $name in
  .* | *~ | *.swp | *.swx | 4913 | \#*\#) return ;;
  esac
  if [ ! -e "$1" ] && ! git ls-files --error-unmatch -- "$1" >/dev/null 2>&1; then
    return
  fi
  case $1 in
  res/*) echo res ;;
  CMakeLists.txt | CMakePresets.json | */CMakeLists.txt | *.cmake) echo build ;;
  src/*.cpp | src/*.h | platform/*.cpp | platform/*.h) echo build ;;
  esac
}

# date_objects_back NANOSECONDS: the objects a build wrote since then are dated
# then. A source saved during the build may have been read by the compiler
# before the save, yet be older than the object it went into, and make would
# skip it at the next build; dated at the build's start, every such object is
# older than the save, and the next build (that save's) makes it again.
date_objects_back() {
  local at="@${1:0:-9}.${1: -9}"
  find "$BUILD_DIR" -name '*.o' -newermt "$at" -exec touch -m -d "$at" {} +
}

# say_changes PATH...: what happened to them, in a few words: the first three
# paths saved, then those deleted ("src/a.h saved, res/b.txt deleted").
say_changes() {
  local path saved=() deleted=() words=
  for path in "$@"; do
    if [ -e "$path" ]; then saved+=("$path"); else deleted+=("$path"); fi
  done
  local list
  for list in saved deleted; do
    local -n paths=$list
    [ ${#paths[@]} -gt 0 ] || continue
    words+="${words:+, }${paths[*]:0:3}"
    [ ${#paths[@]} -gt 3 ] && words+=" and $((${#paths[@]} - 3)) more"
    words+=" $list"
  done
  echo "$words"
}

if [ -n "$headless" ]; then
  echo "No display to open the window on: the program runs on a virtual display, and each start saves a picture of its window."
  start_virtual_display
fi
mkfifo "$watch_dir/saves"
exec 3<>"$watch_dir/saves"
# The folders recursively; the CMake files in the top folder, which an editor may
# replace on save (so the folder is watched, not the files).
folders=()
for folder in res src platform cmake; do
  [ -d "$folder" ] && folders+=("$folder")
done
inotifywait -m -r -q -e close_write,moved_to,delete --format '%w%f' "${folders[@]}" >&3 2>/dev/null &
watchers+=($!)
inotifywait -m -q -e close_write,moved_to,delete --format '%f' . >&3 2>/dev/null &
watchers+=($!)

echo "Watching ${folders[*]/%//} and the CMake files: each save starts the program again (Ctrl+C ends the watch)."
start_program
while true; do
  # Waiting for a save, and noticing meanwhile when the window was closed.
  if ! read -r -t 0.5 path <&3; then
    if [ -n "$program" ] && ! kill -0 "$program" 2>/dev/null; then
      status=0
      wait "$program" || status=$?
      program=
      stop_program
      echo "== The program ended (status $status); the next save starts it again, Ctrl+C ends the watch."
    fi
    continue
  fi
  # One save is often several events (a write, a rename): take those that follow
  # at once, and only then ask what each path is, when an editor's temporary
  # file has been renamed to the saved one.
  saved=()
  while true; do
    saved+=("${path#./}")
    read -r -t 0.05 path <&3 || break
  done
  changed=() rebuild=
  for path in "${saved[@]}"; do
    kind=$(kind_of_change "$path")
    if [ -n "$kind" ]; then
      [[ " ${changed[*]} " == *" $path "* ]] || changed+=("$path")
      [ "$kind" = build ] && rebuild=1
    fi
  done
  [ ${#changed[@]} -eq 0 ] && continue
  what=$(say_changes "${changed[@]}")
  if [ -n "$rebuild" ]; then
    started=$(date +%s%N)
    built=0
    build_logged "$build_log" --target "${targets[@]}" || built=$?
    date_objects_back "$started"
    if [ "$built" != 0 ]; then
      echo "== $what: the build failed (above); the last program runs on until the next save."
      continue
    fi
    tenths=$((($(date +%s%N) - started) / 100000000))
    stop_program
    echo "== $what, rebuilt in $((tenths / 10)).$((tenths % 10)) s: the program starts again"
  else
    stop_program
    echo "== $what: the program starts again"
  fi
  start_program
done
