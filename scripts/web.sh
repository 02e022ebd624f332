#!/usr/bin/env bash
# Builds the program for the browser from the same src/ (WebGL2, by Debian's
# emscripten) into build-web/, and runs the web tests in headless Chromium on
# SwiftShader and in Firefox ESR on a virtual display. `./scripts/web.sh serve
# [PORT]` builds the page and serves build-web/ on 127.0.0.1 instead, for a
# browser of your own; `./scripts/web.sh build` only builds it (the hosted
# workflow publishes that). Everything web-specific lives in web/: the swap that
# hands each frame to the browser, the GL errors WebGL throws instead of
# recording, the page with its shader editor, its server, and the tests' hook.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

WEB_DIR=$ROOT/build-web
PUPPETEER_VERSION=24.43.1

ensure_packages emscripten
if [ "${1:-}" = serve ]; then
  # A port in use is said before the build, not after it.
  node "$ROOT/web/serve.mjs" "$WEB_DIR" "${2:-8080}" --check
elif [ "${1:-}" != build ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev chromium firefox-esr
  ensure_npm
  # puppeteer-core drives Debian's chromium and firefox-esr, and never downloads a browser of its own.
  [ -d "$WEB_DIR/node/node_modules/puppeteer-core" ] || npm_install "$WEB_DIR/node" "puppeteer-core@$PUPPETEER_VERSION"
fi

# The page links to its source: QUILVANE_SOURCE_URL (the hosted workflow's Pages
# job gives the repository's), else the clone's own origin when it is an https
# address; a copy with neither links nowhere.
source_url=${QUILVANE_SOURCE_URL:-$(git -C "$ROOT" remote get-url origin 2>/dev/null || true)}
case $source_url in https://*) ;; *) source_url= ;; esac
# Never a password or token an origin may hold; nothing sed would read as its own.
source_url=$(printf '%s' "$source_url" | sed -E 's#^https://[^/@]*@#https://#; s/[|&\\]//g')
mkdir -p "$WEB_DIR/test"
shell=$WEB_DIR/shell.html
sed "s|{{{ QUILVANE_SOURCE_URL }}}|$source_url|" "$ROOT/web/shell.html" >"$shell"

# Debian 12's emscripten finds its JS modules only through NODE_PATH when the
# node on PATH is not Debian's, and cannot minify an .html output.
export NODE_PATH=/usr/share/nodejs
warnings=(-Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast)
[ "${QUILVANE_WERROR:-}" = ON ] && warnings+=(-Werror)
# The heap grows as a large shader file needs; the stack is the 64 KiB that
# emscripten 3.1.27 and later give by default (3.1.6 gave 5 MiB), whichever
# emscripten builds it. The blocking frame loop runs unchanged: Asyncify
# suspends it in glfwSwapBuffers, which main calls directly, so indirect calls
# need no instrumenting.
# Built from inside build-web/ with the source folder mapped away, the files hold
# no path of the machine that built them: two clones build the same bytes.
flags=(-std=c++17 -O2 "${warnings[@]}" -ffile-prefix-map="$ROOT/"= -I"$ROOT/src" "$ROOT"/src/*.cpp
  -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH -sTOTAL_STACK=65536
  -sASYNCIFY -sASYNCIFY_IMPORTS='["glfwSwapBuffers"]' -sASYNCIFY_IGNORE_INDIRECT
  --js-library "$ROOT/web/swap.js" --js-library "$ROOT/web/gl-errors.js"
  --shell-file "$shell" -sMINIFY_HTML=0)
started=$SECONDS
# res/ goes in as it is: web/page.js rewrites the shader file for WebGL2 as the page starts.
(cd "$WEB_DIR" && em++ "${flags[@]}" --pre-js "$ROOT/web/page.js" --preload-file "$ROOT/res@res" -o index.html)
# Debian 12's emscripten (3.1.6) names the data package with a random UUID, a
# cache key that only --use-preload-cache reads; the data's hash serves the same,
# and is the same in every build of the same files.
if grep -q '"package_uuid"' "$WEB_DIR/index.js"; then
  data_hash=$(sha256sum "$WEB_DIR/index.data" | cut -d' ' -f1)
  sed -i "s/\"package_uuid\": *\"[^\"]*\"/\"package_uuid\":\"sha256-$data_hash\"/" "$WEB_DIR/index.js"
fi
# The tests' page: the same program and page, with the tests' hook, which lays out
# the shader file each test asks for.
(cd "$WEB_DIR/test" && em++ "${flags[@]}" -sFORCE_FILESYSTEM --pre-js "$ROOT/web/test-hook.js" \
  --pre-js "$ROOT/web/page.js" -o index.html)
echo "Built build-web/ in $((SECONDS - started)) s: index.html, index.js, index.wasm ($(stat -c %s "$WEB_DIR/index.wasm") bytes), index.data"

if [ "${1:-}" = serve ]; then
  exec node "$ROOT/web/serve.mjs" "$WEB_DIR" "${2:-8080}"
elif [ "${1:-}" = build ]; then
  exit 0
fi

# The web tests are a kind of the main build, which drives the page from outside.
configure -DQUILVANE_BUILD_TESTS=ON ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
build --target web_tests >/dev/null
# Firefox gives WebGL2 only in a window: it gets a virtual display of its own.
trap stop_virtual_display EXIT
start_virtual_display always
cd "$BUILD_DIR"
export QUILVANE_WEB_DIR=$WEB_DIR
ctest --output-on-failure --no-label-summary -L '^web$' "$@"
