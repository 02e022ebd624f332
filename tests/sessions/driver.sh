#!/usr/bin/env bash
# driver.sh CHECK DRIVER COMMAND...: runs COMMAND, a kind of tests, again on the
# Mesa driver DRIVER (set in the environment), when CHECK (quilvane-context-check)
# finds that the driver can make an OpenGL 3.3 core context here. Where it cannot
# make one at all (zink on some releases' CPUs, say), the kind is skipped with
# the driver's reason: that is the release's limit, not the program's fault.
# Once a context is made, every failure is a failure.
set -euo pipefail
check=$1 driver=$2
shift 2
if ! reason=$("$check" 2>&1); then
  exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" \
    "$driver makes no OpenGL 3.3 core context here ($(echo "$reason" | tr '\n' ' ' | sed 's/ *$//')): these tests did not run" 0
fi
exec "$@"
