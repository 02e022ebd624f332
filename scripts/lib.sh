# Shared by the project's scripts: package set-up, the build, and a virtual display.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${QUILVANE_BUILD_DIR:-$ROOT/build}

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "Installing packages needs root or sudo: $*" >&2
    return 1
  fi
}

# Installs the Debian packages that are not installed yet.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

BUILD_PACKAGES=(g++ make cmake libglfw3-dev libglew-dev libx11-dev libgl1-mesa-dri)
DISPLAY_PACKAGES=(xvfb)

XVFB_PID=
XVFB_DIR=

# Starts Xvfb and exports DISPLAY when no display is set; stop_virtual_display undoes it.
start_virtual_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  XVFB_DIR=$(mktemp -d)
  # -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$XVFB_DIR/display" >"$XVFB_DIR/log" 2>&1 &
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
  export DISPLAY=":$(head -n 1 "$XVFB_DIR/display")"
}

stop_virtual_display() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
  [ -n "$XVFB_DIR" ] && rm -rf "$XVFB_DIR"
  XVFB_DIR=
}

# configure [cmake options...]: configures the build folder; options not given keep
# their cached values (on a first configure, the CMake file's defaults).
configure() {
  cmake -S "$ROOT" -B "$BUILD_DIR" "$@" >/dev/null
}

build() {
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" "$@"
}
