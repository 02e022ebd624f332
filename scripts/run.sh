#!/usr/bin/env bash
# Builds and runs the program. Without a display it runs on a virtual one, saves a
# picture of the window under build/, closes the window and exits with the program's status.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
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
  ensure_packages "${DISPLAY_PACKAGES[@]}" imagemagick
  for tool in Xvfb import; do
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
build --target quilvane quilvane_res ${headless:+quilvane-xwin} >/dev/null

cd "$ROOT"
if [ -z "$headless" ]; then
  exec "$BUILD_DIR/bin/quilvane"
fi

echo "No display to open the window on: running on a virtual display and saving a picture of the window."
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  stop_virtual_display
}
trap cleanup EXIT
start_virtual_display

picture=$BUILD_DIR/quilvane.png
"$BUILD_DIR/bin/quilvane" &
program=$!
if window=$("$BUILD_DIR/bin/quilvane-xwin" id "$program" 30); then
  sleep 2
  import -window "$window" "$picture"
  "$BUILD_DIR/bin/quilvane-xwin" close "$program" 10
fi
status=0
wait "$program" || status=$?
program=
[ -f "$picture" ] && echo "Picture of the window: $picture"
exit "$status"
