#!/usr/bin/env bash
# openbox.sh OPENBOX COMMAND...: runs COMMAND on a virtual display of its own that
# a reparenting window manager (openbox) manages, as in a desktop session.
# Skipped when openbox was not found (see ../support/skip.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
openbox=$1
shift
[ -x "$openbox" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" "openbox is not installed: these tests did not run"

wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  stop_virtual_display
}
trap cleanup EXIT
start_virtual_display always
# The manager names itself on the root window early in its start-up, but a
# window mapped before its event loop runs can wait unmanaged (unmapped) until
# some other event reaches the manager, which never comes on a virtual display.
# It runs its --startup command once everything is set up: wait for that.
ready=$XVFB_DIR/openbox.ready
"$openbox" --sm-disable --startup "touch '$ready'" >"$XVFB_DIR/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 600); do
  [ -e "$ready" ] && break
  kill -0 "$wm" 2>/dev/null || { cat "$XVFB_DIR/openbox.log" >&2; exit 1; }
  sleep 0.05
done
[ -e "$ready" ] || { echo "openbox did not start within 30 s:" >&2; cat "$XVFB_DIR/openbox.log" >&2; exit 1; }
status=0
"$@" || status=$?
# What the manager said is the first thing to read when a test here fails.
[ "$status" = 0 ] || { echo "openbox's log:"; cat "$XVFB_DIR/openbox.log"; } >&2
exit "$status"
