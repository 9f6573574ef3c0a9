#!/usr/bin/env bash
# The main job, end to end: build psdtool, make a sample image, write it as a
# PSD file, describe it, and export it back to PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release --target psdtool

out=build/sample
mkdir -p "$out"
# A 320x200 colour gradient as a plain PPM, made without any image tool.
awk 'BEGIN { w = 320; h = 200; print "P3"; print w, h; print 255;
  for (y = 0; y < h; y++) for (x = 0; x < w; x++)
    print int(255 * x / (w - 1)), int(255 * y / (h - 1)), int(255 * (x + y) / (w + h - 2)) }' > "$out/sample.ppm"

tool=build/release/tools/psdtool/psdtool
"$tool" create "$out/sample.psd" "$out/sample.ppm" --dpi 150
"$tool" info "$out/sample.psd"
"$tool" export "$out/sample.psd" "$out/sample.png"
echo "wrote $out/sample.psd and $out/sample.png"
