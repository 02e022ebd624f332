#!/usr/bin/env bash
# missing.sh WHAT [REQUIRED]: stands in for tests whose requirement WHAT was not
# found. Skipped (exit 77), unless REQUIRED is 1 (by default: under CI=true,
# where every test must run), then failed.
required=${2:-$([ "${CI:-}" = true ] && echo 1)}
echo "$1 is not installed: these tests did not run"
[ "$required" = 1 ] && exit 1
exit 77
