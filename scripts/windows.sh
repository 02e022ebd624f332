#!/usr/bin/env bash
# Builds the program for 64-bit Windows with MinGW-w64 and runs the Windows tests
# under Wine, on a virtual display, with Mesa behind Wine's WGL: a real GL driver.
# GLFW, GLEW and GoogleTest are built for Windows from Debian's own source
# packages, fetched through a private apt configuration (the archive this machine
# uses) and cached under build-windows/deps, keyed by their versions. Leaves the
# program at build-windows/bin/quilvane.exe with res/ beside it. Extra arguments
# go to ctest.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Wine's X11 libraries are only recommended by wine64, so they are named here.
ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
  g++-mingw-w64-x86-64-posix wine64 wine dpkg-dev libxcomposite1 libxcursor1 libxfixes3 libxi6 \
  libxinerama1 libxrandr2 libxrender1 libxxf86vm1 libgl1

WINDOWS_DIR=$ROOT/build-windows
toolchain=$ROOT/cmake/mingw-w64-x86_64.cmake
apt_dir=$WINDOWS_DIR/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources" "$WINDOWS_DIR/deps"

# deb-src entries for the suites this machine's Debian sources use.
uri=$(debian_source URIs) || exit 1
suite=$(debian_source Suites) || exit 1
cat >"$apt_dir/sources/debian-src.sources" <<SOURCES
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
private_apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
# apt checks each source package against the archive's signed index.
apt-get -qq "${private_apt[@]}" update
packages=(glfw3 glew googletest)
key=
for package in "${packages[@]}"; do
  version=$(apt-cache "${private_apt[@]}" showsrc "$package" | awk '$1 == "Version:" { print $2; exit }')
  key+="${package}_${version}-"
done
prefix=$WINDOWS_DIR/deps/${key%-}
if [ ! -f "$prefix/.built" ]; then
  echo "Building GLFW, GLEW and GoogleTest for Windows from Debian's sources"
  sources=$WINDOWS_DIR/deps/sources
  rm -rf "$sources" "$prefix"
  mkdir -p "$sources"
  (cd "$sources" && apt-get -qq "${private_apt[@]}" source "${packages[@]}" >/dev/null)
  cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
  build_dependency() {
    local source=$1
    shift
    cmake -S "$source" -B "$sources/build-$(basename "$source")" "${cross[@]}" "$@" >/dev/null
    cmake --build "$sources/build-$(basename "$source")" --parallel "$(nproc)" >/dev/null
    cmake --install "$sources/build-$(basename "$source")" >/dev/null
  }
  build_dependency "$(echo "$sources"/glfw3-*/)" -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF \
    -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
  build_dependency "$(echo "$sources"/glew-*/)build/cmake" -DBUILD_UTILS=OFF
  build_dependency "$(echo "$sources"/googletest-*/)" -DBUILD_GMOCK=OFF
  touch "$prefix/.built"
  rm -rf "$sources"
fi

echo "Building the program and its portable tests for Windows"
(cd "$ROOT" && QUILVANE_WINDOWS_PREFIX=$prefix cmake --preset mingw \
  ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR} >/dev/null)
cmake --build "$WINDOWS_DIR" --parallel "$(nproc)" >/dev/null

# The Linux side drives the Windows program from outside, as it drives the Linux one.
configure -DQUILVANE_BUILD_TESTS=ON ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
build --target windows_tests quilvane quilvane-xwin >/dev/null

# Wine's server outlives its last program: end it with the display.
finish() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver --kill 2>/dev/null || true
  fi
  stop_virtual_display
}
trap finish EXIT
start_virtual_display always
# One Wine prefix for the whole run: making one takes 15 to 20 s.
export WINEPREFIX=$WINDOWS_DIR/wine-prefix WINEDEBUG=-all
rm -rf "$WINEPREFIX"
started=$SECONDS
wine wineboot --init >/dev/null 2>&1
wineserver --wait
echo "Wine prefix made in $((SECONDS - started)) s"
export QUILVANE_WINDOWS_BIN=$WINDOWS_DIR/bin
cd "$BUILD_DIR"
ctest --output-on-failure --no-label-summary -L '^windows$' "$@"
