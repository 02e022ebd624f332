#!/usr/bin/env bash
# sway.sh SWAY GLFW_VERSION COMMAND...: runs COMMAND inside a Wayland session of
# its own: sway on its headless backend, without XWayland, with one 800x600
# output. COMMAND gets WAYLAND_DISPLAY, SWAYSOCK and XDG_RUNTIME_DIR, and no
# DISPLAY. Skipped when GLFW cannot choose Wayland (before 3.4) or sway was not
# found; failed then if QUILVANE_REQUIRE_WAYLAND=1.
set -euo pipefail
sway=$1
glfw=$2
shift 2
skip() { exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "$1" "${QUILVANE_REQUIRE_WAYLAND:-0}"; }
if [ "$(printf '%s\n' 3.4 "$glfw" | sort -V | head -n 1)" != 3.4 ]; then
  skip "GLFW $glfw has no Wayland (3.4 has): the Wayland tests did not run"
fi
[ -x "$sway" ] || skip "sway is not installed: the Wayland tests did not run"

runtime=$(mktemp -d)
chmod 700 "$runtime"
compositor=
cleanup() {
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null && wait "$compositor" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT
printf '%s\n' 'xwayland disable' 'output * mode --custom 800x600' >"$runtime/config"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 "$sway" -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
compositor=$!
socket='' ipc=''
for _ in $(seq 200); do
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
  ipc=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*.sock' | head -n 1)
  [ -n "$socket" ] && [ -n "$ipc" ] && break
  kill -0 "$compositor" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$socket" ] || [ -z "$ipc" ]; then
  echo "sway did not start:" >&2
  cat "$runtime/sway.log" >&2
  exit 1
fi
unset DISPLAY
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
"$@"
