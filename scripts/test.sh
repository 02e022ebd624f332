#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest, on a virtual
# display when there is none. Extra arguments go to ctest (for example -L e2e).
# QUILVANE_WERROR=ON turns compiler warnings into errors; QUILVANE_BUILD_BENCHMARKS=OFF
# leaves the benchmarks out; QUILVANE_FUZZ_SECONDS sets how long the fuzzer runs
# (30 by default).
#
# The tests run on a virtual display of their own, even inside a desktop session,
# so no window opens on your desktop and the results do not depend on your window
# manager or GPU driver. QUILVANE_USE_MY_DISPLAY=1 runs them on your X display
# instead (DISPLAY; under Wayland, XWayland's), for example to try your own driver.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

echo "Building everything into $BUILD_DIR and running every test (the build's output: $BUILD_DIR/build.log)"
ensure_packages "${BUILD_PACKAGES[@]}"
# Said before the long install of the test tools.
if ! cmake_at_least 3.20; then
  echo "The tests need CMake 3.20 or later, and this is $(cmake --version | head -n 1);" \
    "./scripts/run.sh still builds and runs the program." >&2
  exit 1
fi
ensure_packages "${DISPLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The Wayland tests need a GLFW that can choose Wayland (3.4), and a compositor.
if glfw_has_wayland; then
  ensure_packages "${WAYLAND_PACKAGES[@]}"
fi

trap stop_virtual_display EXIT
if on_macos; then
  # No X11: the tests that drive the program through it are not built here.
  echo "On macOS: the kinds that drive the program's window through X11 (e2e, badshader, soak, memcheck,"
  echo "debugger, desktop, wayland, pictures, generators, windows, asan, fuzz) are not built; plain, gl and tidy run."
elif [ "${QUILVANE_USE_MY_DISPLAY:-}" = 1 ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "QUILVANE_USE_MY_DISPLAY=1 needs an X display (DISPLAY is not set)" >&2
    exit 2
  fi
  # The tests drive the program's window through X: under Wayland, DISPLAY is XWayland's.
  echo "Running the tests on your display $DISPLAY"
  keep_off_wayland
else
  start_virtual_display always
fi

# ESLint, remark and the hosted-CI workflow's validator, from npm, at the
# versions package-lock.json pins, into node_modules: the tests' workspace alone.
ensure_npm
if command -v npm >/dev/null 2>&1; then
  npm_ci "$ROOT" tests ||
    echo "The test tools could not be installed from npm; the eslint, docs and workflow kinds will say so." >&2
fi

configure -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCHMARKS="${QUILVANE_BUILD_BENCHMARKS:-ON}" \
  ${QUILVANE_WERROR:+-DQUILVANE_WERROR=$QUILVANE_WERROR}
# Of a build that worked, what stays is every line but the progress (a warning, say).
build_log=$BUILD_DIR/build.log
build_logged "$build_log" || exit 1
grep -Ev "$BUILD_PROGRESS_LINES" "$build_log" || true
echo "Built everything (the build's output: $build_log)"
cd "$BUILD_DIR"
status=0
console=Testing/Temporary/console.log
mkdir -p Testing/Temporary
ctest --output-on-failure --no-label-summary --parallel "$(nproc)" "$@" | tee "$console" || status=$?
# A skip is no pass: say what was skipped and why, the whole kinds and the single cases.
skipped=$(awk -f "$ROOT/scripts/skipped.awk" "$console" Testing/Temporary/LastTest.log 2>/dev/null | sort -u || true)
if [ -n "$skipped" ]; then
  echo "Skipped, with the reason:"
  echo "$skipped"
fi
# Last, so that the last screen names the line to fix: the program's own
# FILE:LINE lines in the failed runs (a shader line that did not compile, say).
if [ "$status" != 0 ]; then
  places=$(awk -f "$ROOT/scripts/program-lines.awk" "$console" || true)
  if [ -n "$places" ]; then
    echo "Where the program's failed runs point, each once:"
    echo "$places"
  fi
fi
exit "$status"
