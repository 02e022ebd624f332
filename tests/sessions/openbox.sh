#!/usr/bin/env bash
# openbox.sh OPENBOX COMMAND...: runs COMMAND on a virtual display of its own that
# a reparenting window manager (openbox) manages, as in a desktop session.
# Skipped when openbox was not found (see missing.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
openbox=$1
shift
[ -x "$openbox" ] || exec "$(dirname "${BASH_SOURCE[0]}")/missing.sh" openbox

wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  stop_virtual_display
}
trap cleanup EXIT
start_virtual_display always
"$openbox" --sm-disable >"$XVFB_DIR/openbox.log" 2>&1 &
wm=$!
# The manager is up once it has named itself on the root window.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm" 2>/dev/null || { cat "$XVFB_DIR/openbox.log" >&2; exit 1; }
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }
"$@"
