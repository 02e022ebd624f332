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

echo "Building the page into $WEB_DIR"
ensure_packages emscripten
ensure_npm
if [ "${1:-}" = serve ]; then
  # A port in use is said before the build, not after it.
  node "$ROOT/web/serve.mjs" "$WEB_DIR" "${2:-8080}" --check
elif [ "${1:-}" != build ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev chromium firefox-esr
fi
# The editor (CodeMirror), its bundler (esbuild) and the tests' browser driver
# (puppeteer-core, which drives Debian's browsers and never downloads one), at
# the versions web/package-lock.json pins; again only when the lock changed.
node_dir=$WEB_DIR/node
if ! cmp -s "$ROOT/web/package-lock.json" "$node_dir/package-lock.json" || [ ! -d "$node_dir/node_modules" ]; then
  rm -rf "$node_dir"
  mkdir -p "$node_dir"
  cp "$ROOT/web/package.json" "$ROOT/web/package-lock.json" "$node_dir/"
  (cd "$node_dir" && npm ci --no-audit --no-fund --silent >/dev/null)
fi

# The page links to its source: QUILVANE_SOURCE_URL (the hosted workflow's Pages
# job gives the repository's), else the clone's own origin when it is an https
# address; a copy with neither links nowhere.
source_url=${QUILVANE_SOURCE_URL:-$(git -C "$ROOT" remote get-url origin 2>/dev/null || true)}
case $source_url in https://*) ;; *) source_url= ;; esac
# Never a password or token an origin may hold; nothing sed would read as its own.
source_url=$(printf '%s' "$source_url" | sed -E 's#^https://[^/@]*@#https://#; s/[|&\\]//g')
mkdir -p "$WEB_DIR/test"
sed "s|{{{ QUILVANE_SOURCE_URL }}}|$source_url|" "$ROOT/web/index.html" >"$WEB_DIR/index.html"
cp "$ROOT/web/favicon.svg" "$WEB_DIR/"
# The editor, with the shipped shader file for Reset; esbuild finds the packages
# through NODE_PATH, since the sources are not under the build folder.
NODE_PATH=$node_dir/node_modules "$node_dir/node_modules/.bin/esbuild" "$ROOT/web/editor.js" --bundle --minify \
  --format=esm --target=es2020 --loader:.shader=text --legal-comments=none --log-level=warning \
  --outfile="$WEB_DIR/editor.js"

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
  --shell-file "$ROOT/web/program.html" -sMINIFY_HTML=0)
started=$SECONDS
# res/ goes in as it is: web/page.js rewrites the shader file for WebGL2 as the page starts.
(cd "$WEB_DIR" && em++ "${flags[@]}" --pre-js "$ROOT/web/page.js" --preload-file "$ROOT/res@res" -o program.html)
# Debian 12's emscripten (3.1.6) names the data package with a random UUID, a
# cache key that only --use-preload-cache reads; the data's hash serves the same,
# and is the same in every build of the same files.
if grep -q '"package_uuid"' "$WEB_DIR/program.js"; then
  data_hash=$(sha256sum "$WEB_DIR/program.data" | cut -d' ' -f1)
  sed -i "s/\"package_uuid\": *\"[^\"]*\"/\"package_uuid\":\"sha256-$data_hash\"/" "$WEB_DIR/program.js"
fi
# The tests' page: the same page and program, with the tests' hook in the
# program, which lays out the shader file each test asks for.
(cd "$WEB_DIR/test" && em++ "${flags[@]}" -sFORCE_FILESYSTEM --pre-js "$ROOT/web/test-hook.js" \
  --pre-js "$ROOT/web/page.js" -o program.html)
cp "$WEB_DIR/index.html" "$WEB_DIR/editor.js" "$WEB_DIR/favicon.svg" "$WEB_DIR/test/"
echo "Built build-web/ in $((SECONDS - started)) s: index.html, editor.js ($(stat -c %s "$WEB_DIR/editor.js") bytes)," \
  "program.html, program.js, program.wasm ($(stat -c %s "$WEB_DIR/program.wasm") bytes), program.data"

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
