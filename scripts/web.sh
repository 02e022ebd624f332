#!/usr/bin/env bash
# Builds the program for the browser from the same src/ (WebGL2, by Debian's
# emscripten) into build-web/page, and runs the web tests in headless Chromium
# on SwiftShader and in Firefox ESR on a virtual display. `./scripts/web.sh
# serve [PORT]` builds the page and serves it on 127.0.0.1 instead, for a
# browser of your own; `./scripts/web.sh build` only builds it (the hosted
# workflow publishes that); `./scripts/web.sh measure` measures its first frame
# against a raw WebGL2 page, and its memory over 100 Runs, in both browsers. Everything web-specific lives in web/: the swap that
# hands each frame to the browser, the GL errors WebGL throws instead of
# recording, the page with its shader editor, its server, and the tests' hook.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

WEB_DIR=$ROOT/build-web

echo "Building the page into $WEB_DIR/page"
ensure_packages emscripten
ensure_npm
case ${1:-} in
serve | build) ;;
measure) ensure_packages "${DISPLAY_PACKAGES[@]}" chromium firefox-esr ;;
*) ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev chromium firefox-esr ;;
esac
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
# A port in use is said before the build, not after it.
if [ "${1:-}" = serve ]; then
  node "$ROOT/web/serve.mjs" "$WEB_DIR/page" "${2:-8080}" --check
fi

# The page links to its source: QUILVANE_SOURCE_URL (the hosted workflow's Pages
# job gives the repository's), else the clone's own origin when it is an https
# address; a copy with neither links nowhere.
source_url=${QUILVANE_SOURCE_URL:-$(git -C "$ROOT" remote get-url origin 2>/dev/null || true)}
case $source_url in https://*) ;; *) source_url= ;; esac
# Never a password or token an origin may hold; nothing sed would read as its own.
source_url=$(printf '%s' "$source_url" | sed -E 's#^https://[^/@]*@#https://#; s/[|&\\]//g')
# Each build goes into a folder of its own (staging/, then builds/ID/), which
# holds the page's files and nothing else: page/ the shipped page, test/ the
# tests' page. Then build-web/page and build-web/test, the links the server and
# the tests read, turn to it at once, so a page served meanwhile never gets a
# file half written, or of another build. The build before stays, for a request
# still reading it; older ones go.
staging=$WEB_DIR/staging
rm -rf "$staging"
mkdir -p "$staging/page" "$staging/test"
sed "s|{{{ QUILVANE_SOURCE_URL }}}|$source_url|" "$ROOT/web/index.html" >"$staging/page/index.html"
cp "$ROOT/web/favicon.svg" "$staging/page/"
# The editor, with the shipped shader file for Reset; esbuild finds the packages
# through NODE_PATH, since the sources are not under the build folder.
NODE_PATH=$node_dir/node_modules "$node_dir/node_modules/.bin/esbuild" "$ROOT/web/editor.js" --bundle --minify \
  --format=esm --target=es2020 --loader:.shader=text --legal-comments=none --log-level=warning \
  --outfile="$staging/page/editor.js"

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
# Built from inside the staging folder with the source folder mapped away, the
# files hold no path of the machine that built them: two clones build the same bytes.
flags=(-std=c++17 -O2 "${warnings[@]}" "-ffile-prefix-map=$ROOT/=" -I"$ROOT/src" "$ROOT"/src/*.cpp
  -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH -sTOTAL_STACK=65536
  -sASYNCIFY -sASYNCIFY_IMPORTS='["glfwSwapBuffers"]' -sASYNCIFY_IGNORE_INDIRECT
  --js-library "$ROOT/web/swap.js" --js-library "$ROOT/web/gl-errors.js"
  --shell-file "$ROOT/web/program.html" -sMINIFY_HTML=0 --preload-file "$ROOT/res@res")
started=$SECONDS
# res/ goes in as it is: web/page.js rewrites the shader file for WebGL2 as the page starts.
(cd "$staging/page" && em++ "${flags[@]}" --pre-js "$ROOT/web/page.js" -o program.html)
# The tests' page: the same page and program, with the tests' hook in the
# program, which lays out the shader file each test asks for.
(cd "$staging/test" && em++ "${flags[@]}" -sFORCE_FILESYSTEM --pre-js "$ROOT/tests/web/test-hook.js" \
  --pre-js "$ROOT/web/page.js" -o program.html)
# Debian 12's emscripten (3.1.6) names the data package with a random UUID, a
# cache key that only --use-preload-cache reads; the data's hash serves the same,
# and is the same in every build of the same files.
for built in "$staging/page" "$staging/test"; do
  if grep -q '"package_uuid"' "$built/program.js"; then
    data_hash=$(sha256sum "$built/program.data" | cut -d' ' -f1)
    sed -i "s/\"package_uuid\": *\"[^\"]*\"/\"package_uuid\":\"sha256-$data_hash\"/" "$built/program.js"
  fi
done
cp "$staging/page/index.html" "$staging/page/editor.js" "$staging/page/favicon.svg" "$staging/test/"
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
  "program.html, program.js, program.wasm ($(stat -c %s "$page/program.wasm") bytes), program.data"

if [ "${1:-}" = serve ]; then
  exec node "$ROOT/web/serve.mjs" "$WEB_DIR/page" "${2:-8080}"
elif [ "${1:-}" = build ]; then
  exit 0
fi
# Firefox gives WebGL2 only in a window: it gets a virtual display of its own.
trap stop_virtual_display EXIT
start_virtual_display always
if [ "${1:-}" = measure ]; then
  for browser in chromium firefox-esr; do
    echo "== $browser"
    node "$ROOT/bench/web/measure.mjs" "$WEB_DIR/page" "$ROOT/bench/web" "$(command -v "$browser")" "$node_dir" \
      "$(mktemp -d)" "${QUILVANE_MEASURE_ROUNDS:-5}" "${QUILVANE_MEASURE_RUNS:-100}"
  done
  exit 0
fi

# The web tests are a kind of the main build, which drives the page from outside.
configure -DQUILVANE_BUILD_TESTS=ON ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
build --target web_tests >/dev/null
cd "$BUILD_DIR"
export QUILVANE_WEB_DIR=$WEB_DIR
ctest --output-on-failure --no-label-summary -L '^web$' "$@"
