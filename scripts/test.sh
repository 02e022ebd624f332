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
status=0
# Each test's status and whole output, for the summary below (tools/results).
results=$BUILD_DIR/Testing/results.xml
rm -f "$results"
# A test preset (--preset fast, CMakePresets.json) is read from the source tree,
# and names build/ as its build tree: the other trees run from their own.
case " $* " in
*" --preset "* | *" --preset="*)
  if [ "$BUILD_DIR" != "$ROOT/build" ]; then
    echo "A test preset runs the tests of $ROOT/build, and QUILVANE_BUILD_DIR names $BUILD_DIR" >&2
    exit 2
  fi
  cd "$ROOT"
  ;;
*) cd "$BUILD_DIR" ;;
esac
junit=(--output-junit "$results")
cmake_at_least 3.21 || junit=()
ctest --output-on-failure --no-label-summary --parallel "$(nproc)" "${junit[@]}" "$@" || status=$?
# What was skipped and why (a skip is no pass), then where the program's failed
# runs point: last, so that the last screen names the line to fix.
if [ -f "$results" ] && command -v node >/dev/null 2>&1; then
  node "$ROOT/tools/results/summary.mjs" "$results" || true
elif [ -f "$results" ]; then
  echo "Node.js is not installed: no summary of what was skipped, and why" >&2
elif [ ${#junit[@]} = 0 ]; then
  echo "CTest writes the results the summary of what was skipped reads from 3.21 on: no summary" >&2
fi
exit "$status"
