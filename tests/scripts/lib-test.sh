#!/usr/bin/env bash
# lib-test.sh SOURCE_DIR [CASE...]: what the scripts' shared helpers
# (scripts/lib.sh) promise, each case a function below, run alone when named:
# a build's progress ticker leaves no process behind, apt waits for the locks
# another apt holds instead of failing at once, and the platforms page names
# the packages the scripts install. apt runs for real, in a
# private root of its own (Dir), so the machine's own apt is never touched.
set -euo pipefail
source "$1/scripts/lib.sh"
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A build outlives the ticker's first sleep; once build_logged is back, nothing
# it started runs on. It runs in a session of its own, where a process left
# behind is still found after it has been handed to init.
ticker_leaves_no_process() {
  local session left
  # shellcheck disable=SC2016 # expanded by that shell, from its arguments
  setsid bash -c 'source "$1/scripts/lib.sh"
    build() { sleep 6; echo "[100%] Built target quilvane"; }
    build_logged "$2/build.log" >"$2/ticker.out"; echo $$ >"$2/session"' _ "$ROOT" "$work"
  session=$(cat "$work/session")
  grep -q '^  building, ' "$work/ticker.out" || { echo "the ticker never said how far the build was"; return 1; }
  left=$(pgrep -a -s "$session" || true)
  [ -z "$left" ] || { echo "still running after the build: $left"; return 1; }
}

# apt in a root of its own: its lists, cache and dpkg state under $work/apt.
private_apt() {
  local root=$work/apt
  mkdir -p "$root/etc/apt/sources.list.d" "$root/var/lib/apt/lists/partial" \
    "$root/var/cache/apt/archives/partial" "$root/var/lib/dpkg"
  : >"$root/etc/apt/sources.list"
  : >"$root/var/lib/dpkg/status"
  as_root() { "$@"; }
  APT_OPTIONS+=(-o "Dir=$root" -o "Dir::State::status=$root/var/lib/dpkg/status")
}

# hold_lock FILE SECONDS: holds FILE's lock as apt takes it (fcntl, not flock),
# in the background, once it is held.
hold_lock() {
  perl -e 'use Fcntl; open(my $fh, ">>", $ARGV[0]) or die "open: $!";
    fcntl($fh, F_SETLK, pack("s s x4 q q l x4", F_WRLCK, SEEK_SET, 0, 0, 0)) or die "lock: $!";
    open(my $held, ">", "$ARGV[0].held") and close($held); sleep $ARGV[1]' "$1" "$2" &
  holder=$!
  until [ -e "$1.held" ]; do
    kill -0 "$holder" 2>/dev/null || { echo "the lock on $1 could not be taken"; return 1; }
    sleep 0.05
  done
}

apt_waits_for_the_lists_lock() {
  private_apt
  local lock=$work/apt/var/lib/apt/lists/lock started holder
  hold_lock "$lock" 3 || return 1
  # What apt does alone: it fails at once, naming the lock.
  if as_root apt-get "${APT_OPTIONS[@]}" update -qq 2>"$work/alone.err" ||
    ! grep -q 'Could not get lock' "$work/alone.err"; then
    echo "apt-get update did not fail on the held lock, so this case shows nothing: $(cat "$work/alone.err")"
    wait "$holder"
    return 1
  fi
  started=$SECONDS
  apt_get update -qq 2>"$work/waited.err" || { echo "apt_get update failed: $(cat "$work/waited.err")"; wait "$holder"; return 1; }
  wait "$holder"
  [ $((SECONDS - started)) -ge 1 ] || { echo "apt_get was done before the lock was let go"; return 1; }
}

# A failure that is not a lock is said at once, not tried for five minutes.
apt_fails_at_once_on_other_errors() {
  private_apt
  local started=$SECONDS status=0
  apt_get install -qq no-such-package-in-this-root 2>"$work/other.err" || status=$?
  [ "$status" != 0 ] || { echo "installing a package no list has succeeded"; return 1; }
  grep -q 'Unable to locate package' "$work/other.err" || { echo "apt's own error was not shown: $(cat "$work/other.err")"; return 1; }
  [ $((SECONDS - started)) -lt 5 ] || { echo "apt_get tried again for $((SECONDS - started)) s"; return 1; }
}

# docs/platforms.md's Debian column names what the scripts install (the lists
# in scripts/lib.sh; npm by ensure_npm): a reader who installs by hand, on a
# system without apt, goes by it.
platforms_page_names_the_packages_the_scripts_install() {
  local row name listed expected bad=0
  for row in "building and running|${BUILD_PACKAGES[*]}" "the tests|${TEST_PACKAGES[*]} npm" \
    "the browser build|${WEB_BUILD_PACKAGES[*]} ${BROWSER_PACKAGES[*]} npm" "the Wayland tests|${WAYLAND_PACKAGES[*]}" "the watch (\`./scripts/run.sh --watch\`)|${WATCH_PACKAGES[*]}"; do
    name=${row%%|*}
    listed=$(awk -F'|' -v name=" $name " '$2 == name { print $3 }' "$ROOT/docs/platforms.md" | tr -d '`' | xargs -n 1 | sort)
    expected=$(xargs -n 1 <<<"${row#*|}" | sort)
    [ -n "$listed" ] || { echo "docs/platforms.md has no \"$name\" row"; bad=1; continue; }
    [ "$listed" = "$expected" ] && continue
    echo "docs/platforms.md, \"$name\": lacks [$(comm -13 <(echo "$listed") <(echo "$expected") | xargs)]," \
      "names beyond the scripts [$(comm -23 <(echo "$listed") <(echo "$expected") | xargs)]"
    bad=1
  done
  return "$bad"
}

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(ticker_leaves_no_process apt_waits_for_the_lists_lock apt_fails_at_once_on_other_errors
  platforms_page_names_the_packages_the_scripts_install)
for case in "${cases[@]}"; do
  if output=$( ("$case") 2>&1); then
    echo "ok: $case"
  else
    echo "FAILED: $case: $output"
    failed=1
  fi
done
exit "$failed"
