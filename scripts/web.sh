#!/usr/bin/env bash
# Builds the program for the browser from the same src/ (WebGL2, by Debian's
# emscripten) into build-web/page, and runs the web tests in headless Chromium
# on SwiftShader and in Firefox ESR on a virtual display. `./scripts/web.sh
# serve [PORT]` builds the page and serves it on 127.0.0.1 instead, for a
# browser of your own; `./scripts/web.sh build` only builds it (the hosted
# workflow publishes that); `./scripts/web.sh measure` measures its first frame,
# driven and in a browser no driver holds,
# against a raw WebGL2 page, its memory over 100 Runs, and its C++ build (edit to first frame,
# download, memory), in both browsers. Everything web-specific lives in web/: the swap that
# hands each frame to the browser, the GL errors WebGL throws instead of
# recording, the page with its shader editor, its server, and the tests' hook.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

WEB_DIR=$ROOT/build-web
mkdir -p "$WEB_DIR"

echo "Building the page into $WEB_DIR/page"
ensure_packages "${WEB_BUILD_PACKAGES[@]}"
ensure_npm
case ${1:-} in
serve | build) ;;
measure) ensure_packages "${DISPLAY_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" ;;
*) ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev "${BROWSER_PACKAGES[@]}" ;;
esac
# The editor (CodeMirror), its bundler (esbuild) and the tests' browser driver
# (puppeteer-core, which drives Debian's browsers and never downloads one), at
# the versions package-lock.json pins, into node_modules: every workspace.
npm_ci "$ROOT"
# A port in use is said before the build, not after it.
if [ "${1:-}" = serve ]; then
  node "$ROOT/web/serve.mjs" "$WEB_DIR/page" "${2:-8080}" --check
fi

# The page links to its source: QUILVANE_SOURCE_URL (the hosted workflow's Pages
# job gives the repository's), else the clone's own origin when it is an https
# address; a copy with neither links nowhere.
source_url=${QUILVANE_SOURCE_URL:-$(git -C "$ROOT" remote get-url origin 2>/dev/null || true)}
case $source_url in https://*) ;; *) source_url= ;; esac
# Never a password or token an origin may hold; nothing that would end the
# page's string or tag, or that CMake would read as its own.
source_url=$(printf '%s' "$source_url" | sed -E 's#^https://[^/@]*@#https://#; s/[|&\\;"<>$@'"'"']//g')

# Debian 12's emscripten finds its JS modules only through NODE_PATH when the
# node on PATH is not Debian's.
export NODE_PATH=/usr/share/nodejs
# The page's one build description is CMake's, as the desktop's (web/CMakeLists.txt):
# build-web/cmake/page is the shipped page, build-web/cmake/test the tests' page.
started=$SECONDS
cmake_dir=$WEB_DIR/cmake
(cd "$ROOT" && cmake --preset web -DQUILVANE_SOURCE_URL="$source_url" \
  ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR} >"$WEB_DIR/configure.log" 2>&1) || {
  cat "$WEB_DIR/configure.log" >&2
  exit 1
}
BUILD_DIR=$cmake_dir build_logged "$WEB_DIR/build.log" || exit 1
grep -Ev "$BUILD_PROGRESS_LINES" "$WEB_DIR/build.log" | grep -Ev '^(Bundling|Scanning|Built target)' || true

# Each build goes into a folder of its own (builds/ID), which holds the page's
# files and nothing else: page/ the shipped page, test/ the tests' page. Then
# build-web/page and build-web/test, the links the server and the tests read,
# turn to it at once, so a page served meanwhile never gets a file half
# written, or of another build. The build before stays, for a request still
# reading it; older ones go.
staging=$WEB_DIR/staging
rm -rf "$staging"
mkdir -p "$staging"
for built in page test; do
  cp -R "$cmake_dir/$built" "$staging/$built"
done
id=$(date +%Y%m%d-%H%M%S-%N)
mkdir -p "$WEB_DIR/builds"
mv "$staging" "$WEB_DIR/builds/$id"
for link in page test; do
  ln -sfn "builds/$id/$link" "$WEB_DIR/$link.new"
  mv -T "$WEB_DIR/$link.new" "$WEB_DIR/$link"
done
find "$WEB_DIR/builds" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | head -n -2 |
  while read -r old; do rm -rf "${WEB_DIR:?}/builds/$old"; done
page=$WEB_DIR/page
echo "Built build-web/page in $((SECONDS - started)) s: index.html, editor.js ($(stat -c %s "$page/editor.js") bytes)," \
  "program.html, program.js ($(stat -c %s "$page/program.js") bytes), program.wasm ($(stat -c %s "$page/program.wasm") bytes)"

if [ "${1:-}" = serve ]; then
  exec node "$ROOT/web/serve.mjs" "$WEB_DIR/page" "${2:-8080}"
elif [ "${1:-}" = build ]; then
  exit 0
fi
# Firefox gives WebGL2 only in a window: it gets a virtual display of its own.
trap stop_virtual_display EXIT
start_virtual_display always
if [ "${1:-}" = measure ]; then
  # The browsers' profiles, and what else the measurements lay out, go with this folder.
  work=$(mktemp -d)
  trap 'stop_virtual_display; rm -rf "$work"' EXIT
  for browser in chromium firefox-esr; do
    echo "== $browser"
    node "$ROOT/bench/web/measure.mjs" "$WEB_DIR/page" "$ROOT/bench/web" "$(command -v "$browser")" "$work" \
      "${QUILVANE_MEASURE_ROUNDS:-5}" "${QUILVANE_MEASURE_RUNS:-100}"
    node "$ROOT/bench/web/undriven.mjs" "$WEB_DIR/page" "$ROOT/bench/web" "$(command -v "$browser")" "$work" \
      "${QUILVANE_MEASURE_ROUNDS:-5}"
    node "$ROOT/bench/web/cxx.mjs" "$WEB_DIR/page" "$(command -v "$browser")" "$work" "${QUILVANE_MEASURE_EDITS:-5}"
  done
  exit 0
fi

# The web tests are a kind of the main build, which drives the page from outside.
configure -DQUILVANE_BUILD_TESTS=ON ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
# quilvane-frame: its report is opened in both browsers.
build --target web_tests quilvane-frame >/dev/null
cd "$BUILD_DIR"
export QUILVANE_WEB_DIR=$WEB_DIR
# Twice as many tests as cores: the page's cases mostly wait, on frames and on
# timers (on two cores: 8.1 min here, where one a core took 9.7 min in a CI run).
ctest --output-on-failure --no-label-summary --parallel $((2 * $(nproc))) -L '^web$' "$@"
