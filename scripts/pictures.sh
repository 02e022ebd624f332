#!/usr/bin/env bash
# Makes the README's pictures from the real program: docs/colour-cycle.gif (one
# whole colour cycle, as many frames as the tests' ramp model counts in it, read
# back from the program before each swap, at 25 frames a second, half size) and
# docs/window.png (one frame, full size), and
# docs/frame.dot.in with the scene's values, rendered to
# docs/frame.svg. The tests check that all of them are current.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" libgtest-dev imagemagick graphviz

# The probe that reads the frames back is part of the tests' build.
# A first configure leaves the benchmarks out: they need a library the pictures do not.
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  configure -DQUILVANE_BUILD_TESTS=ON
else
  configure -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCHMARKS=OFF
fi
build --target quilvane quilvane_probe quilvane_res quilvane-ramp >/dev/null

work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  stop_virtual_display
}
trap cleanup EXIT
start_virtual_display always

# One whole cycle of the scene's ramp (40 frames with a step of 0.05).
frames=$("$BUILD_DIR/bin/quilvane-ramp")
(cd "$BUILD_DIR/bin" && LD_PRELOAD="$BUILD_DIR/lib/libquilvane_probe.so" QUILVANE_PROBE_CLOSE_AFTER=$frames \
  QUILVANE_PROBE_FRAMES="$work/frames" ./quilvane >/dev/null)

# Each frame in the dump: width and height as two 32-bit ints, then RGBA rows from the bottom up.
read -r width height < <(od -An -t d4 -N 8 "$work/frames")
size=$((8 + width * height * 4))
for ((i = 0; i < frames; i++)); do
  dd if="$work/frames" of="$work/raw" iflag=skip_bytes,count_bytes skip=$((i * size + 8)) count=$((size - 8)) \
    status=none
  convert -size "${width}x${height}" -depth 8 "rgba:$work/raw" -flip -alpha off "$(printf '%s/frame-%02d.png' "$work" "$i")"
done
docs=$ROOT/docs
# The still is frame 16 (with a step of 0.05 it draws red 0.8, the colour the set-up gives).
# Without the date chunks, an unchanged picture stays byte for byte the same.
convert "$work/frame-16.png" -strip -define png:exclude-chunk=date,time "$docs/window.png"
# A GIF frame holds 256 colours at most (ImageMagick keeps one for itself), and a
# quad in more than that (a colour per corner, say) is mapped to the nearest of
# them. Each frame's palette (point sampling keeps the frame's own colours) holds
# its centre's colour exactly, so the tests can read the cycle back from the
# centre. Frames are written whole: ImageMagick's frame optimisation would map
# them to other colours again.
for ((i = 0; i < frames; i++)); do
  frame=$(printf '%s/frame-%02d' "$work" "$i")
  convert "$frame.png" -filter point -resize 50% "$frame-half.png"
  centre=$(convert "$frame-half.png" -format "%[pixel:p{$((width / 4)),$((height / 4))}]" info:)
  convert "$frame-half.png" -dither None -colors 254 -unique-colors \( -size 1x1 "xc:$centre" \) +append \
    "$frame-palette.png"
  convert "$frame-half.png" -dither None -remap "$frame-palette.png" "$frame-gif.png"
done
convert -delay 4 -loop 0 "$work"/frame-*-gif.png "$docs/colour-cycle.gif"

# The diagram states the scene's values: its template filled in (in the build,
# not committed); the SVG names the source it was made from, so a stale one
# shows whatever Graphviz version renders it.
"$BUILD_DIR/bin/quilvane-ramp" diagram "$docs/frame.dot.in" >"$work/frame.dot"
hash=$(sha256sum "$work/frame.dot" | cut -d' ' -f1)
dot -Tsvg "$work/frame.dot" | sed "0,/<svg/s//<!-- made from frame.dot, sha256 $hash -->\n<svg/" >"$docs/frame.svg"

echo "docs/colour-cycle.gif: $(stat -c %s "$docs/colour-cycle.gif") bytes, $frames frames of $((width / 2))x$((height / 2))"
echo "docs/window.png, docs/frame.svg: made"
