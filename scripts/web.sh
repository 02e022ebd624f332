#!/usr/bin/env bash
# Builds the program for the browser from the same src/ (WebGL2, by Debian's
# emscripten) into build-web/, and runs the web tests in headless Chromium on
# SwiftShader. `./scripts/web.sh serve` builds the page and serves build-web/ on
# 127.0.0.1 instead, for a browser of your own. Everything web-specific lives in
# web/: the swap that hands each frame to the browser, the GL errors WebGL
# throws instead of recording, the page, and the tests' hook.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

WEB_DIR=$ROOT/build-web
PUPPETEER_VERSION=24.43.1

ensure_packages emscripten
if [ "${1:-}" != serve ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev chromium
  ensure_npm
  # puppeteer-core drives Debian's chromium and never downloads a browser of its own.
  [ -d "$WEB_DIR/node/node_modules/puppeteer-core" ] || npm_install "$WEB_DIR/node" "puppeteer-core@$PUPPETEER_VERSION"
fi

# The shipped shader file, rewritten for WebGL2 (web/es-shader.sed); res/ stays as it is.
stage=$WEB_DIR/stage
rm -rf "$stage"
mkdir -p "$stage/res/shaders"
sed -f "$ROOT/web/es-shader.sed" "$ROOT/res/shaders/Basic.shader" >"$stage/res/shaders/Basic.shader"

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
flags=(-std=c++17 -O2 "${warnings[@]}" -I"$ROOT/src" "$ROOT"/src/*.cpp
  -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH -sTOTAL_STACK=65536
  -sASYNCIFY -sASYNCIFY_IMPORTS='["glfwSwapBuffers"]' -sASYNCIFY_IGNORE_INDIRECT
  --js-library "$ROOT/web/swap.js" --js-library "$ROOT/web/gl-errors.js"
  --shell-file "$ROOT/web/shell.html" -sMINIFY_HTML=0)
mkdir -p "$WEB_DIR/test"
started=$SECONDS
(cd "$stage" && em++ "${flags[@]}" --preload-file res -o "$WEB_DIR/index.html")
# The tests' page: the same program and page, with the tests' hook, which lays out
# the shader file each test asks for.
em++ "${flags[@]}" -sFORCE_FILESYSTEM --pre-js "$ROOT/web/test-hook.js" -o "$WEB_DIR/test/index.html"
echo "Built build-web/ in $((SECONDS - started)) s: index.html, index.js, index.wasm ($(stat -c %s "$WEB_DIR/index.wasm") bytes), index.data"

if [ "${1:-}" = serve ]; then
  exec node "$ROOT/web/serve.mjs" "$WEB_DIR" "${2:-8080}"
fi

# The web tests are a kind of the main build, which drives the page from outside.
configure -DQUILVANE_BUILD_TESTS=ON ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
build --target web_tests >/dev/null
cd "$BUILD_DIR"
export QUILVANE_WEB_DIR=$WEB_DIR
ctest --output-on-failure --no-label-summary -L '^web$' "$@"
