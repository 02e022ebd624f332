#!/usr/bin/env bash
# Builds and runs the program. Without a display it runs on a virtual one, saves a
# picture of the window under build/, closes the window and exits with the program's status.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A Wayland session counts as a display: GLFW 3.4 opens the window there. On
# macOS the window opens on the desktop, which needs no variable.
headless=
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && ! on_macos && headless=1

if [ -n "$headless" ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" imagemagick
else
  ensure_packages "${BUILD_PACKAGES[@]}"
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

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running on a virtual display and saving a picture of the window."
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
