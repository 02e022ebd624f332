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
mounted=
declare -A making=()
cleanup() {
  local pid
  # A root still being made: its debootstrap first, then the shell that waits for it.
  for pid in "${making[@]}"; do
    pkill -P "$pid" 2>/dev/null
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  if [ -n "$mounted" ]; then
    umount "$mounted" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

# Every root is made at once, in the background: debootstrap mostly waits for
# the mirror and the disk, so the later roots are ready by the time the first
# root's tests are done.
read -r -a releases <<<"${QUILVANE_MATRIX:-bookworm trixie}"
for release in "${releases[@]}"; do
  echo "== $release: debootstrap from $mirror (in the background)"
  (
    started=$SECONDS
    debootstrap --variant=minbase "$release" "$work/$release" "$mirror" >"$work/$release.log" 2>&1
    echo $((SECONDS - started)) >"$work/$release.took"
  ) &
  making[$release]=$!
done

summary=()
for release in "${releases[@]}"; do
  root=$work/$release
  log=$work/$release.log
  status=0
  wait "${making[$release]}" || status=$?
  unset "making[$release]"
  [ $status = 0 ] || { echo "debootstrap of $release failed:" >&2; cat "$log" >&2; exit 1; }
  made=$(cat "$work/$release.took")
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
  mounted=$root/proc
  # Releases whose GLFW is 3.4 or later.
  require_wayland=
  case $release in bookworm | bullseye) ;; *) require_wayland=1 ;; esac
  # A root of this machine's own release installs everything afresh, builds it and
  # runs the tests; the kinds that only rebuild or rerun what the host's test
  # command ran on the same release and packages (the sanitizer build, the
  # fuzzer, valgrind, the soak, clang-tidy) prove nothing new there. A root of
  # another release runs them all.
  skipped=()
  if [ "$release" = "$host_release" ]; then
    skipped=(-LE '^(asan|fuzz|memcheck|soak|tidy)$')
  fi
  echo "== $release: ./scripts/run.sh, then ./scripts/test.sh ${skipped[*]}"
  started=$SECONDS
  status=0
  chroot "$root" /usr/bin/env -i HOME=/root PATH="$path" CI="${CI:-}" \
    QUILVANE_REQUIRE_WAYLAND="$require_wayland" bash -c \
    'cd /root/project && ./scripts/run.sh && ./scripts/test.sh "$@"' test "${skipped[@]}" || status=$?
  took=$((SECONDS - started))
  # No results when the test command stopped before CTest ran.
  ran=$(node "$ROOT/tools/results/summary.mjs" --counts "$root/root/project/build/Testing/results.xml" 2>/dev/null ||
    echo "? CTest tests, ? test cases")
  umount "$root/proc"
  mounted=
  rm -rf "$root"
  summary+=("$(printf '%-9s %-6s root %3ds (beside the others), install+build+tests %4ds, %s' \
    "$release" "$([ $status = 0 ] && echo passed || echo FAILED)" "$made" "$took" "$ran")")
  if [ $status != 0 ]; then
    printf '%s\n' "${summary[@]}"
    exit "$status"
  fi
done
echo "== matrix"
printf '%s\n' "${summary[@]}"
