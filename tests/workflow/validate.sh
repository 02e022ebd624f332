#!/usr/bin/env bash
# validate.sh VALIDATOR WORKFLOW...: checks the hosted-CI workflow files against
# GitHub's schema with action-validator (npm's @action-validator/cli, which
# ./scripts/test.sh installs into the build folder). No machine here can run the
# workflows; this at least keeps them well-formed.
set -euo pipefail
validator=$1
shift
[ -x "$validator" ] ||
  exec "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh" \
    "the workflow validator (npm's @action-validator/cli) is not installed: the workflow was not checked"
for workflow in "$@"; do
  "$validator" "$workflow"
  echo "$workflow: valid"
done
