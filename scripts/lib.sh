# Shared by the project's scripts: package set-up, the build, and a virtual display.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${QUILVANE_BUILD_DIR:-$ROOT/build}

# Whether this script may run commands as root: it is root, or sudo works here
# (without a password, or with a terminal to ask for one on).
can_be_root() {
  [ "$(id -u)" = 0 ] && return 0
  command -v sudo >/dev/null 2>&1 || return 1
  sudo -n true 2>/dev/null || [ -t 0 ]
}

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# apt waits this long for a lock another apt holds (a desktop's automatic
# updates, say) before it gives up.
APT_LOCK_SECONDS=300
APT_OPTIONS=(-o "DPkg::Lock::Timeout=$APT_LOCK_SECONDS" -o "APT::Get::Assume-Yes=true")

# apt_get ARGUMENTS...: apt-get as root, waiting up to APT_LOCK_SECONDS for the
# locks another apt holds. DPkg::Lock::Timeout waits for dpkg's lock only; the
# package lists' lock (apt-get update) and the download cache's fail at once,
# so a try that failed on a lock is made again until the time is up.
apt_get() {
  local errors status waited=0
  errors=$(mktemp)
  while true; do
    status=0
    as_root env DEBIAN_FRONTEND=noninteractive apt-get "${APT_OPTIONS[@]}" "$@" 2>"$errors" || status=$?
    if [ "$status" = 0 ] || [ "$waited" -ge "$APT_LOCK_SECONDS" ] || ! grep -q 'Could not get lock' "$errors"; then
      break
    fi
    sleep 1
    waited=$((waited + 1))
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}

# macOS: Homebrew's names for what the program and the tests need.
on_macos() { [ "$(uname -s)" = Darwin ]; }
HOMEBREW_PACKAGES=(cmake glfw glew googletest google-benchmark)

# Installs the Debian packages that are not installed yet. Without apt (another
# distribution), says what to install and goes on: CMake then finds them or says
# which one it misses.
ensure_packages() {
  if on_macos; then
    echo "On macOS, install with Homebrew if missing: brew install ${HOMEBREW_PACKAGES[*]}"
    return 0
  fi
  if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "No apt-get here: install these if they are missing (Debian's names; docs/platforms.md"
    echo "lists Fedora's and Arch's): $*"
    return 0
  fi
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! can_be_root; then
    echo "These packages are missing, and installing them needs root. As root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installing missing packages (waiting up to ${APT_LOCK_SECONDS}s for another apt to finish): ${missing[*]}"
  apt_get update -qq
  # One name this release does not have must not keep the others out: the kinds
  # that need it then say so.
  local available=() absent=()
  for package in "${missing[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then
      available+=("$package")
    else
      absent+=("$package")
    fi
  done
  [ ${#absent[@]} -eq 0 ] || echo "Not in this release's archive, left out: ${absent[*]}" >&2
  [ ${#available[@]} -eq 0 ] && return 0
  apt_get install -qq --no-install-recommends "${available[@]}" >/dev/null
}

# Debian's names, unversioned, so that each release brings its own.
# docs/platforms.md lists the same for Fedora and Arch. (The scripts that source this use them.)
# shellcheck disable=SC2034
BUILD_PACKAGES=(g++ make cmake libglfw3-dev libglew-dev libx11-dev libgl1-mesa-dri)
# shellcheck disable=SC2034
DISPLAY_PACKAGES=(xvfb)
# The frame recorder's JSON and PNG writers (header-only), and pkg-config, which
# finds stb's headers (stb.pc).
# shellcheck disable=SC2034
FRAME_PACKAGES=(nlohmann-json3-dev libstb-dev pkg-config)
# GoogleTest and Google Benchmark; clang with its sanitizer and fuzzer runtimes
# (llvm for readable reports), clang-tidy and clang-format; valgrind, gdb, strace and apitrace,
# which run the program; openbox for a desktop session; lavapipe for zink;
# ImageMagick and Graphviz for the pictures; Ninja for a multi-config build;
# the watch's; shellcheck for the scripts; the frame recorder's headers.
# The watch (tools/watch): Node.js and Debian's chokidar, which waits on inotify.
# shellcheck disable=SC2034
WATCH_PACKAGES=(nodejs node-chokidar)
# shellcheck disable=SC2034
TEST_PACKAGES=(libgtest-dev libbenchmark-dev clang libclang-rt-dev llvm clang-tidy clang-format valgrind gdb strace
  apitrace openbox mesa-vulkan-drivers imagemagick graphviz ninja-build "${WATCH_PACKAGES[@]}" shellcheck "${FRAME_PACKAGES[@]}")
# shellcheck disable=SC2034
WAYLAND_PACKAGES=(sway)
# The page's build (emscripten, with the frame recorder's headers) and the
# browsers its tests and measures drive.
# shellcheck disable=SC2034
WEB_BUILD_PACKAGES=(emscripten "${FRAME_PACKAGES[@]}")
# shellcheck disable=SC2034
BROWSER_PACKAGES=(chromium firefox-esr)
# GLFW 3.4 draws no title bar of its own on Wayland: a libdecor plugin does.
# shellcheck disable=SC2034
LIBDECOR_PACKAGES=(libdecor-0-plugin-1-gtk)

# npm, for the tools the tests take from the npm registry: Debian's, unless one is
# on PATH already (Node.js's own packages bring it).
ensure_npm() {
  on_macos || command -v npm >/dev/null 2>&1 || ensure_packages npm
}

# npm_ci TREE [WORKSPACE]: installs into TREE/node_modules the npm packages of
# TREE's one manifest (package.json, whose workspaces are web/ and tests/), at
# the versions its package-lock.json pins: WORKSPACE's alone, or all of them.
# Again only when the lock changed or more is asked for: all holds any one.
npm_ci() {
  local tree=$1 wanted=${2:-all} stamp=$1/node_modules/.quilvane-installed installed
  installed=$(cat "$stamp" 2>/dev/null || true)
  local lock
  lock=$(sha256sum <"$tree/package-lock.json" | cut -d' ' -f1)
  if [ "$installed" = "$lock all" ] || [ "$installed" = "$lock $wanted" ]; then
    return 0
  fi
  # npm ci empties node_modules first: one workspace's install takes the other's away.
  (cd "$tree" && npm ci --no-audit --no-fund --silent ${2:+--workspace "$2"} >/dev/null) || return
  echo "$lock $wanted" >"$stamp"
}

# Whether the installed GLFW can choose Wayland at run time (3.4 and later).
glfw_has_wayland() {
  local version
  version=$(dpkg-query -W -f='${Version}' libglfw3-dev 2>/dev/null) || return 1
  dpkg --compare-versions "$version" ge 3.4
}

# debian_source FIELD: the first value of FIELD (URIs, Suites) of this machine's
# Debian sources: the scripts fetch from the archive this machine uses, and from
# no other. Read from DEBIAN_SOURCES (deb822), else from the one-line form in
# DEBIAN_SOURCES_LIST; where neither has one, says so in one line and fails.
DEBIAN_SOURCES=/etc/apt/sources.list.d/debian.sources
DEBIAN_SOURCES_LIST=/etc/apt/sources.list
debian_source() {
  local value
  value=$(awk -v field="$1:" '$1 == field { print $2; exit }' "$DEBIAN_SOURCES" 2>/dev/null || true)
  if [ -z "$value" ]; then
    # "deb [options] URI SUITE COMPONENTS...": the URI is field 2, or after the options.
    value=$(awk -v field="$1" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        print (field == "URIs" ? $i : $(i + 1)); exit }' "$DEBIAN_SOURCES_LIST" 2>/dev/null || true)
  fi
  if [ -z "$value" ]; then
    echo "No Debian archive to fetch from: neither $DEBIAN_SOURCES nor $DEBIAN_SOURCES_LIST names one ($1)" >&2
    return 1
  fi
  echo "$value"
}

XVFB_PID=
XVFB_DIR=
PRIVATE_RUNTIME_DIR=

# Keeps GLFW 3.4 on X11 for the programs started from here on: it tries Wayland
# first, and with WAYLAND_DISPLAY unset libwayland still connects to
# $XDG_RUNTIME_DIR/wayland-0, the socket of most desktops' compositors. So
# WAYLAND_DISPLAY goes, and XDG_RUNTIME_DIR becomes a private, empty folder.
keep_off_wayland() {
  unset WAYLAND_DISPLAY
  if [ -z "$PRIVATE_RUNTIME_DIR" ]; then
    PRIVATE_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$PRIVATE_RUNTIME_DIR"
  fi
  export XDG_RUNTIME_DIR=$PRIVATE_RUNTIME_DIR
}

# Starts Xvfb and exports DISPLAY and XAUTHORITY when no display is set, or always
# when given "always"; stop_virtual_display undoes it. The programs then open their
# windows there, never on a Wayland session the user may be in (keep_off_wayland).
#
# Two things keep one run's display its own:
# - -noreset: by default Xvfb resets when its last client disconnects, and a client
#   that connects during the reset fails to open the display. Tests come and go
#   all the time, so without it some of them fail for no fault of the program.
# - A cookie of its own (-auth): X clients find a server through Linux's abstract
#   socket namespace, which a chroot or a private /tmp does not separate, so runs
#   in other roots, other runs on this machine and a user's desktop server all meet
#   on the same display numbers. Only a client that holds this file gets in; any
#   other is refused, instead of drawing on a server that is not its own.
# (The argument is optional: most callers give none.)
# shellcheck disable=SC2120
start_virtual_display() {
  [ "${1:-}" != always ] && [ -n "${DISPLAY:-}" ] && return 0
  XVFB_DIR=$(mktemp -d)
  # An Xauthority entry for any display (family 0xffff, no address, no number):
  # the number is Xvfb's choice, known only once it runs.
  { printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'; head -c 16 /dev/urandom; } >"$XVFB_DIR/auth"
  # -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -auth "$XVFB_DIR/auth" \
    3>"$XVFB_DIR/display" >"$XVFB_DIR/log" 2>&1 &
  XVFB_PID=$!
  local tries=0
  until grep -qx '[0-9][0-9]*' "$XVFB_DIR/display" 2>/dev/null; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || [ $((tries += 1)) -gt 200 ]; then
      echo "Xvfb did not start:" >&2
      cat "$XVFB_DIR/log" >&2
      return 1
    fi
    sleep 0.05
  done
  local number
  number=$(head -n 1 "$XVFB_DIR/display")
  export DISPLAY=":$number" XAUTHORITY=$XVFB_DIR/auth
  # The tests check the cookie only on a display started here.
  export QUILVANE_VIRTUAL_DISPLAY=$DISPLAY
  keep_off_wayland
}

stop_virtual_display() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
  [ -n "$XVFB_DIR" ] && rm -rf "$XVFB_DIR"
  XVFB_DIR=
  [ -n "$PRIVATE_RUNTIME_DIR" ] && rm -rf "$PRIVATE_RUNTIME_DIR"
  PRIVATE_RUNTIME_DIR=
}

# project_files: the project's files as it stands (committed or not), NUL-ended,
# relative to ROOT: what git does not ignore, or, in a copy without git (a fresh
# root's), every file but the build folders'.
project_files() {
  if command -v git >/dev/null 2>&1 && git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$ROOT" ls-files -z --cached --others --exclude-standard
  else
    (cd "$ROOT" && find . \( -path './build*' -o -path ./.git -o -name node_modules \) -prune -o -type f -printf '%P\0')
  fi
}

# set_colour FILE EXPRESSION: the shader file's colour line ("color = ...;")
# made "color = EXPRESSION;", written over the file in place, as an editor saves
# it. Fails, naming the file, when it has no such line: what follows would
# judge an unchanged file.
set_colour() {
  local edited
  edited=$(sed -E "s/^([[:space:]]*)color = .*;([[:space:]]*)\$/\1color = $2;\2/" "$1") || return
  if [ "$edited" = "$(cat "$1")" ]; then
    echo "$1 has no line \"color = ...;\" to make \"color = $2;\"" >&2
    return 1
  fi
  printf '%s\n' "$edited" >"$1"
}

# copy_work_tree FOLDER: the project's files (project_files) into FOLDER.
copy_work_tree() {
  mkdir -p "$1"
  project_files | tar -C "$ROOT" --null -T - -c | tar -C "$1" -x
}

# cmake_at_least VERSION: whether the cmake on PATH is VERSION or later.
cmake_at_least() {
  local have
  have=$(cmake --version 2>/dev/null | awk 'NR == 1 { print $3 }')
  [ -n "$have" ] && [ "$(printf '%s\n' "$1" "$have" | sort -V | head -n 1)" = "$1" ]
}

# configure [cmake options...]: configures the build folder (build/ by the
# project's preset for this system, unless QUILVANE_BUILD_DIR names another or
# this CMake is older than presets); options not given keep their cached values
# (on a first configure, the CMake file's defaults).
configure() {
  local preset=linux
  on_macos && preset=macos
  # The presets' schema (version 3, for toolchainFile) came with CMake 3.21.
  if [ "$BUILD_DIR" = "$ROOT/build" ] && cmake_at_least 3.21; then
    (cd "$ROOT" && cmake --preset "$preset" "$@" >/dev/null)
  else
    cmake -S "$ROOT" -B "$BUILD_DIR" "$@" >/dev/null
  fi
}

build() {
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" "$@"
}

# The build's own progress lines, which say nothing once it has worked.
BUILD_PROGRESS_LINES='^\[ *[0-9]+%\] |^Consolidate compiler generated dependencies'

# build_logged LOG [build options...]: builds with the whole output in LOG, saying
# every few seconds how far the build is (CMake's percentage), so that a long
# build is seen to move; on failure, prints the log's lines other than progress.
build_logged() {
  local log=$1 ticker status=0
  shift
  : >"$log"
  # Beside the build, not polling it: the build's end is seen at once. Its sleep
  # ends with it, or it would live on for up to 5 s after every build.
  (
    # shellcheck disable=SC2046 # the pids, one word each
    trap 'kill $(jobs -p) 2>/dev/null; wait; exit 0' TERM
    while true; do
      sleep 5 >/dev/null 2>&1 &
      wait $! || exit 0
      echo "  building, $(grep -o '^\[ *[0-9]*%\]' "$log" | tail -n 1 | tr -dc '0-9' || true)% done"
    done
  ) &
  ticker=$!
  build "$@" >"$log" 2>&1 || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  if [ "$status" != 0 ]; then
    grep -Ev "$BUILD_PROGRESS_LINES" "$log" >&2 || true
    echo "The build failed (its whole output: $log)" >&2
  fi
  return "$status"
}
