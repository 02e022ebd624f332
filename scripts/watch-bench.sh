#!/usr/bin/env bash
# Measures the watch (./scripts/run.sh --watch) as a learner meets it: from the
# save of a file to the new program's first frame on the screen, over
# QUILVANE_BENCH_ROUNDS saves (10) of each kind, and prints the medians:
# - a colour edit of res/shaders/Basic.shader;
# - a one-line edit of src/Scene.h, beside the incremental build of the same
#   edit alone, in the same run (the watch's cost is the ratio of the two).
# It works on a scratch copy of this tree with a display of its own, so no file
# of yours is touched. Not a test: timings depend on the machine and its load.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rounds=${QUILVANE_BENCH_ROUNDS:-10}
ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" "${WATCH_PACKAGES[@]}" libgtest-dev
# The probe that stamps the first frame is part of the tests' build.
configure -DQUILVANE_BUILD_TESTS=ON
build --target quilvane_probe >/dev/null

work=$BUILD_DIR/watch-bench
copy=$work/tree
stamp=$work/first-frame
rm -rf "$work"
copy_work_tree "$copy"

watcher=
cleanup() {
  if [ -n "$watcher" ]; then
    kill -TERM "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
  fi
  stop_virtual_display
}
trap cleanup EXIT
start_virtual_display always

now() { date +%s%N; }
# Waits for the first frame of the program started after a save, up to 120 s,
# and prints the milliseconds from `since` (ns) to it.
first_frame_after() {
  local since=$1 tries=0
  until [ -s "$stamp" ]; do
    if [ $((tries += 1)) -gt 12000 ]; then
      echo "no new frame within 120 s; the watch said:" >&2
      tail -n 20 "$work/watch.log" >&2
      exit 1
    fi
    sleep 0.01
  done
  echo $((($(cat "$stamp") - since) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== $(nproc) cores; the scratch copy builds the program first"
(cd "$copy" && QUILVANE_RUN_PRELOAD=$BUILD_DIR/lib/libquilvane_probe.so QUILVANE_PROBE_FIRST_FRAME=$stamp \
  exec ./scripts/run.sh --watch) >"$work/watch.log" 2>&1 &
watcher=$!
first_frame_after "$(now)" >/dev/null

shader=$copy/res/shaders/Basic.shader
scene=$copy/src/Scene.h
# edit FILE N: the round's one-line edit, one of two values so that each save changes the file.
edit() {
  case $1 in
  "$shader") set_colour "$1" "u_Color$([ $(($2 % 2)) = 0 ] && echo ' * 0.5')" ;;
  "$scene") sed -i "s/kBlue = [0-9.]*f;/kBlue = $([ $(($2 % 2)) = 0 ] && echo 0.7 || echo 0.8)f;/" "$1" ;;
  esac
}
# Lets the program just started settle, so that each round starts alike.
settle() { sleep 1; }

# save_to_frame FILE: for each round, the milliseconds from a save of FILE to the new program's first frame.
save_to_frame() {
  local round started
  for ((round = 0; round < rounds; round++)); do
    settle
    rm -f "$stamp"
    started=$(now)
    edit "$1" "$round"
    first_frame_after "$started"
  done
}
read -r -a res_times <<<"$(save_to_frame "$shader" | tr '\n' ' ')"
read -r -a src_times <<<"$(save_to_frame "$scene" | tr '\n' ' ')"
[ ${#res_times[@]} = "$rounds" ] && [ ${#src_times[@]} = "$rounds" ] || exit 1
build_times=()
# The same edits built alone, with the watch stopped.
kill -TERM "$watcher"
wait "$watcher" 2>/dev/null || true
watcher=
targets=(quilvane quilvane_res quilvane-fold)
for ((round = 0; round < rounds; round++)); do
  edit "$scene" "$((round + 1))"
  started=$(now)
  cmake --build "$copy/build" --parallel "$(nproc)" --target "${targets[@]}" >/dev/null
  build_times+=($((($(now) - started) / 1000000)))
done

res=$(printf '%s\n' "${res_times[@]}" | median)
src=$(printf '%s\n' "${src_times[@]}" | median)
alone=$(printf '%s\n' "${build_times[@]}" | median)
echo "From a save to the new program's first frame, median of $rounds ($(date -u +%F)):"
echo "  res/shaders/Basic.shader, a colour edit: $res ms (each: ${res_times[*]})"
echo "  src/Scene.h, a one-line edit:            $src ms (each: ${src_times[*]})"
echo "  the same edit's incremental build alone: $alone ms (each: ${build_times[*]})"
awk -v a="$src" -v b="$alone" 'BEGIN { printf "  the watch over the build alone:          %.2f\n", a / b }'
