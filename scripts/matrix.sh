#!/usr/bin/env bash
# Runs the README's two quick-start commands, as a new user would, on fresh
# Debian 12 (bookworm) and Debian 13 (trixie) machines: roots made by debootstrap
# for this run and removed after it, so nothing installed or built before can
# hide a missing step. In Debian 13 and unstable, GLFW has Wayland and the
# Wayland tests must run (a skip fails). QUILVANE_MATRIX picks the releases
# ("bookworm trixie" by default; "bullseye" and "sid" run on demand).
# Needs root (debootstrap, chroot).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ "$(id -u)" != 0 ]; then
  exec sudo --preserve-env=CI,QUILVANE_MATRIX "$0" "$@"
fi
ensure_packages debootstrap

host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# The archive this machine uses, so the roots come from the same place.
mirror=$(debian_source URIs) || exit 1
work=$ROOT/build-matrix
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
declare -A making=() trying=()
cleanup() {
  local pid proc
  # A root still being made or tried: the shell that makes or tries it, then
  # every process running inside a root (debootstrap's, the tests').
  for pid in "${making[@]}" "${trying[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for proc in /proc/[0-9]*; do
    if [[ $(readlink "$proc/root" 2>/dev/null) == "$work"/* ]]; then
      kill "${proc#/proc/}" 2>/dev/null || true
    fi
  done
  wait 2>/dev/null || true
  # A proc still busy is detached all the same, so that nothing below removes what it shows.
  for proc in "$work"/*/proc; do
    if mountpoint -q "$proc"; then
      umount "$proc" 2>/dev/null || umount -l "$proc"
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

# try RELEASE: once its root is made, the README's two commands in it, as a
# new user runs them; its output in $work/RELEASE.out, one line of results in
# $work/RELEASE.summary, and its status as its own.
try() {
  local release=$1 root=$work/$1 status=0
  wait_for_root "$release" || return
  # A mirror that is a frozen copy serves Release files past their Valid-Until
  # date (unstable's last a week); a live mirror would not need this.
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99frozen-mirror"
  # This machine's own certificate authorities (a proxy's, say) go along, so that
  # the root's HTTPS (npm's) reaches what this machine reaches; the root's
  # ca-certificates takes them in when it is installed.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  fi
  copy_work_tree "$root/root/project"
  mount -t proc proc "$root/proc"
  # Releases whose GLFW is 3.4 or later.
  local require_wayland=
  case $release in bookworm | bullseye) ;; *) require_wayland=1 ;; esac
  # A root of this machine's own release installs everything afresh, builds it and
  # runs the tests; the kinds that only rebuild or rerun what the host's test
  # command ran on the same release and packages (the sanitizer build, the
  # fuzzer, valgrind, the soak, clang-tidy) prove nothing new there. A root of
  # another release runs them all.
  local skipped=()
  if [ "$release" = "$host_release" ]; then
    skipped=(-LE '^(asan|fuzz|memcheck|soak|tidy)$')
  fi
  echo "== $release: ./scripts/run.sh, then ./scripts/test.sh ${skipped[*]}"
  local started=$SECONDS
  chroot "$root" /usr/bin/env -i HOME=/root PATH="$path" CI="${CI:-}" \
    QUILVANE_REQUIRE_WAYLAND="$require_wayland" bash -c \
    'cd /root/project && ./scripts/run.sh && ./scripts/test.sh "$@"' test "${skipped[@]}" || status=$?
  local took=$((SECONDS - started)) ran
  # No results when the test command stopped before CTest ran.
  ran=$(node "$ROOT/tools/results/summary.mjs" --counts "$root/root/project/build/Testing/results.xml" 2>/dev/null ||
    echo "? CTest tests, ? test cases")
  umount "$root/proc"
  rm -rf "$root"
  printf '%-9s %-6s root %3ds, install+build+tests %4ds (beside the others), %s\n' \
    "$release" "$([ $status = 0 ] && echo passed || echo FAILED)" "$(cat "$work/$release.took")" "$took" "$ran" \
    >"$work/$release.summary"
  return "$status"
}

# wait_for_root RELEASE: until debootstrap has made it; its log if it failed.
wait_for_root() {
  until [ -e "$work/$1.made" ]; do sleep 1; done
  [ "$(cat "$work/$1.made")" = 0 ] && return
  echo "debootstrap of $1 failed:"
  cat "$work/$1.log"
  return 1
}

# Every root is made and tried at once, in the background: debootstrap and apt
# mostly wait for the mirror and the disk, and the roots' builds and tests
# fill the cores while the other root waits.
read -r -a releases <<<"${QUILVANE_MATRIX:-bookworm trixie}"
for release in "${releases[@]}"; do
  echo "== $release: debootstrap from $mirror, then the README's commands in it (in the background)"
  (
    started=$SECONDS
    status=0
    debootstrap --variant=minbase "$release" "$work/$release" "$mirror" >"$work/$release.log" 2>&1 || status=$?
    echo $((SECONDS - started)) >"$work/$release.took"
    echo "$status" >"$work/$release.made"
  ) &
  making[$release]=$!
  try "$release" >"$work/$release.out" 2>&1 &
  trying[$release]=$!
done

# Each root's output in turn, whole, once it is done.
failed=0
for release in "${releases[@]}"; do
  status=0
  wait "${trying[$release]}" || status=$?
  unset "trying[$release]"
  cat "$work/$release.out"
  [ $status = 0 ] || failed=$status
done
echo "== matrix"
for release in "${releases[@]}"; do
  cat "$work/$release.summary" 2>/dev/null || echo "$release  FAILED before its tests (above)"
done
exit "$failed"
