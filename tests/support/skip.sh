#!/usr/bin/env bash
# skip.sh REASON [REQUIRED]: stands in for tests that cannot run here, and says
# why. Skipped (exit 77), unless REQUIRED is 1 (by default: under CI=true, where
# every test must run), then failed.
required=${2:-$([ "${CI:-}" = true ] && echo 1)}
echo "$1"
[ "$required" = 1 ] && exit 1
exit 77
