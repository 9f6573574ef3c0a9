#!/usr/bin/env bash
# Whole-process comparison with other PSD readers and writers, on 8000 x 6000
# synthetic images: load (psdtool export against stb_image and ImageMagick),
# one layer (psdtool export --layer against ImageMagick and psd-tools) and
# save (psdtool create against ImageMagick, flat and layered), timed with
# hyperfine, peak memory from /usr/bin/time. Prints each ratio beside its goal.
# Then the commands users run end to end with PNG: export to PNG (against
# ImageMagick and PIL), layers (against ImageMagick and psd-tools with PIL) and
# create from PNG layers (against ImageMagick), with time, file size and peak
# memory beside the goals; and a document of three layers written by
# ImageMagick, its photo layer loaded and the document saved from PAM layers.
#
# Environment: BUILD (default build/bench), DATA (default /dev/shm/psdbench),
# RUNS (default 5), KEEP=1 keeps the generated files, WARM_MIB (default 2048)
# the memory made resident before each run, PNG_ONLY=1 runs the PNG and
# ImageMagick-document parts alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/bench}
data=${DATA:-/dev/shm/psdbench}
runs=${RUNS:-5}
python=/usr/bin/python3
# The real ImageMagick, not a wrapper in front of it.
convert=$(command -v convert-im6.q16 || command -v convert)

for tool in hyperfine /usr/bin/time "$convert"; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool missing (scripts/install-deps.sh bench)" >&2; exit 2; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPSD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target psdtool make_bench_files stb_load >/dev/null
psdtool=$build/tools/psdtool/psdtool
stb=$build/bench/stb_load

mkdir -p "$data"
[ -f "$data/photo.ppm" ] && [ -f "$data/layers-photo-raw.psd" ] || { echo "making the input files in $data"; "$build/bench/make_bench_files" "$data"; }
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$data"' EXIT
out=$data/out
mkdir -p "$out"

results=$(mktemp)
echo "[]" >"$results"

# Before every timed run: no output left from the last one (a program that
# writes a temporary file and renames it would otherwise hold both files while
# one that truncates in place reuses the old file's pages), and WARM_MIB of
# memory touched in huge pages and freed. A virtual machine that hands free
# memory back to its host makes a huge page that was given back cost one host
# fault per 4 KiB; touching them first lets every program start as it would on
# a machine of its own. WARM_MIB=0 measures without it.
warm_mib=${WARM_MIB:-2048}
prepare="rm -f $out/*.psd"
[ "$warm_mib" -gt 0 ] && prepare+="; $python bench/warm_memory.py $warm_mib"

# compare NAME GOAL OURS THEIRS: times both commands, appends the medians and
# the means.
compare() {
  local name=$1 goal=$2 ours=$3 theirs=$4 json
  json=$(mktemp)
  hyperfine --style basic --warmup 1 --runs "$runs" --prepare "$prepare" --export-json "$json" \
    -n ours "$ours" -n theirs "$theirs" >&2
  "$python" - "$results" "$json" "$name" "$goal" <<'PY'
import json, sys
results, run, name, goal = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
r = {x["command"]: x for x in json.load(open(run))["results"]}
entry = {"name": name, "goal": goal, "ours": r["ours"]["median"], "theirs": r["theirs"]["median"],
         "ours_mean": r["ours"]["mean"], "theirs_mean": r["theirs"]["mean"]}
all_ = json.load(open(results)); all_.append(entry); json.dump(all_, open(results, "w"))
PY
  rm -f "$json"
}

# peak NAME COMMAND...: maximum resident set of one run, in MiB.
peak() {
  local name=$1; shift
  /usr/bin/time -f '%M' -o "$out/peak" "$@" >/dev/null 2>&1 || true
  awk -v name="$name" '{ kib = $1 } END { printf "%-34s %8.1f MiB\n", name, kib / 1024 }' "$out/peak" >>"$out/peaks"
}

# The layered inputs: the photo as an RGBA PNG (zlib level 1, and stored),
# and a small RGB PNG.
layered_inputs() {
  if [ ! -f "$data/layer-photo-stored.png" ]; then
    "$python" - "$data" <<'PY'
import sys
import numpy as np
from PIL import Image
d = sys.argv[1]
rgb = np.fromfile(f"{d}/photo.rgb", np.uint8).reshape(6000, 8000, 3)
y, x = np.mgrid[0:6000, 0:8000]
alpha = ((x // 7 + y // 5) % 256).astype(np.uint8)
photo = Image.fromarray(np.dstack([rgb[:, ::-1], alpha]), "RGBA")
photo.save(f"{d}/layer-photo.png", compress_level=1)
photo.save(f"{d}/layer-photo-stored.png", compress_level=0)
small = rgb[1000:1480, 2000:2640]
Image.fromarray(np.ascontiguousarray(small[::-1]), "RGB").save(f"{d}/layer-small.png", compress_level=1)
PY
  fi
}

rm -f "$out/peaks"
png_only=${PNG_ONLY:-0}
psd_parts() {
for f in photo-rle flat-rle photo-raw flat-raw; do
  goal=0
  case $f in photo-rle) goal=3 ;; photo-raw) goal=4 ;; esac
  compare "load $f vs stb_image" $goal "$psdtool export $data/$f.psd - > /dev/null" "$stb $data/$f.psd"
done
compare "load photo-rle vs ImageMagick" 0 "$psdtool export $data/photo-rle.psd - > /dev/null" \
  "$convert $data/photo-rle.psd[0] -depth 8 rgb:/dev/null"
for f in gray16-rle cmyk-rle; do
  compare "load $f vs ImageMagick, 1 thread" 3 "$psdtool export $data/$f.psd - > /dev/null" \
    "$convert -limit thread 1 $data/$f.psd[0] -depth 8 rgb:/dev/null"
done
# Layer 2 of the layered files: 8000 x 6000 with transparency, behind two
# earlier layers. ImageMagick counts the composite as image 0.
for f in layers-photo-rle layers-photo-raw; do
  compare "layer 2 of $f vs ImageMagick, 1 thread" 10 "$psdtool export $data/$f.psd - --layer 2 > /dev/null" \
    "$convert -limit thread 1 $data/$f.psd[3] -depth 8 rgba:/dev/null"
  compare "layer 2 of $f vs psd-tools" 10 "$psdtool export $data/$f.psd - --layer 2 > /dev/null" \
    "$python bench/psdtools_layer.py $data/$f.psd 2"
done
for look in photo flat; do
  goal=3; [ $look = flat ] && goal=5
  compare "save $look vs ImageMagick, 1 thread" $goal "$psdtool create $out/ours-$look.psd $data/$look.ppm" \
    "$convert -limit thread 1 -size 8000x6000 -depth 8 rgb:$data/$look.rgb -compress RLE $out/theirs-$look.psd"
done

# Layered save: an 8000 x 6000 composite, a full-size photo layer with
# transparency and a small layer at an offset; ImageMagick (one thread) writes
# the same layers from the same files. The photo layer comes as a PNG packed
# with zlib level 1 and as one stored without packing: inflating 190 MB is a
# cost both sides pay before any PSD work, so the stored one shows the save.
layered_save() {
  layered_inputs
  local kind layers
  for kind in stored packed; do
    layers="$data/layer-photo.png"
    [ $kind = stored ] && layers="$data/layer-photo-stored.png"
    goal=0; [ $kind = stored ] && goal=3
    compare "layered save ($kind PNG) vs ImageMagick, 1 thread" $goal \
      "$psdtool create $out/ours-layered.psd $data/photo.ppm --layer $layers --layer $data/layer-small.png@1200,900" \
      "$convert -limit thread 1 $data/photo.ppm $layers \\( $data/layer-small.png -repage +1200+900 \\) -compress RLE $out/theirs-layered.psd"
  done
  compare "layered save (stored PNG) vs ImageMagick raw, 1 thread" 0 \
    "$psdtool create $out/ours-layered.psd $data/photo.ppm --layer $data/layer-photo-stored.png --layer $data/layer-small.png@1200,900" \
    "$convert -limit thread 1 $data/photo.ppm $data/layer-photo-stored.png \\( $data/layer-small.png -repage +1200+900 \\) -compress None $out/theirs-layered.psd"
  peak "psdtool create layered" "$psdtool" create "$out/ours-layered.psd" "$data/photo.ppm" \
    --layer "$data/layer-photo.png" --layer "$data/layer-small.png@1200,900"
}
layered_save

for f in photo-rle photo-raw gray16-rle cmyk-rle; do
  peak "psdtool export $f" "$psdtool" export "$data/$f.psd" -
done
# stb_image reads RGB files only.
for f in photo-rle photo-raw; do
  peak "stb_image $f" "$stb" "$data/$f.psd"
done
peak "psdtool create photo" "$psdtool" create "$out/ours-photo.psd" "$data/photo.ppm"
for f in layers-photo-rle layers-photo-raw; do
  peak "psdtool export --layer 2 $f" "$psdtool" export "$data/$f.psd" - --layer 2
  peak "ImageMagick layer 2 $f" "$convert" -limit thread 1 "$data/$f.psd[3]" -depth 8 rgba:/dev/null
  peak "psd-tools layer 2 $f" "$python" bench/psdtools_layer.py "$data/$f.psd" 2
done
}
[ "$png_only" = 1 ] || psd_parts

# Debian's ImageMagick policy (1 GiB of pixel cache) refuses jobs that hold
# several 8000 x 6000 images at once (writing or reading the three-layer
# documents); those run with bench/imagemagick's limits.
roomy="env MAGICK_CONFIGURE_PATH=$PWD/bench/imagemagick"

# End to end with PNG. measure NAME LIMIT OUTPUT COMMAND: the median of the
# runs, the size of OUTPUT (a file or a folder) and the peak memory of one
# more run; LIMIT is the goal in seconds (0: none).
pngs=$(mktemp)
: >"$pngs"
png_out=$out/png
measure() {
  local name=$1 limit=$2 output=$3 command=$4 json median bytes kib
  json=$(mktemp)
  mkdir -p "$png_out"
  hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf $png_out/*; $prepare" --export-json "$json" \
    -n "$name" "$command" >&2
  median=$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json")
  rm -rf "${png_out:?}"/*
  /usr/bin/time -f '%M' -o "$out/peak" sh -c "$command" >/dev/null 2>&1 || true
  kib=$(cat "$out/peak")
  bytes=$(du -sb "$output" 2>/dev/null | cut -f1)
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$median" "${bytes:-0}" "$kib" "$limit" >>"$pngs"
  rm -f "$json"
}

png_parts() {
  local look size t
  for look in photo flat; do
    for t in 1 all; do
      threads=""; [ $t = 1 ] && threads="--threads 1"
      limit=0
      [ $look = photo ] && { [ $t = 1 ] && limit=2 || limit=0.6; }
      measure "export $look -> PNG, psdtool, $t thread(s)" $limit "$png_out/ours.png" \
        "$psdtool export $data/$look-rle.psd $png_out/ours.png $threads"
    done
    measure "export $look -> PNG, psdtool --png-level fast, 1 thread" 0 "$png_out/ours.png" \
      "$psdtool export $data/$look-rle.psd $png_out/ours.png --png-level fast --threads 1"
    measure "export $look -> PNG, psdtool --png-level small" 0 "$png_out/ours.png" \
      "$psdtool export $data/$look-rle.psd $png_out/ours.png --png-level small"
    measure "export $look -> PNG, ImageMagick, 1 thread" 0 "$png_out/theirs.png" \
      "$convert -limit thread 1 $data/$look-rle.psd[0] $png_out/theirs.png"
    for level in 6 1; do
      measure "export $look -> PNG, PIL level $level (from raw RGB)" 0 "$png_out/theirs.png" \
        "$python bench/pil_png.py $data/$look.rgb 8000 6000 $level $png_out/theirs.png"
    done
  done
  # The three-layer document: composite and every layer as PNG files.
  for t in 1 all; do
    threads=""; [ $t = 1 ] && threads="--threads 1"
    limit=0; [ $t = 1 ] && limit=3
    measure "layers of layers-photo-rle, psdtool, $t thread(s)" $limit "$png_out/layers" \
      "$psdtool layers $data/layers-photo-rle.psd $png_out/layers $threads > /dev/null"
  done
  measure "layers of layers-photo-rle, ImageMagick, 1 thread" 0 "$png_out" \
    "$roomy $convert -limit thread 1 $data/layers-photo-rle.psd $png_out/l_%d.png"
  measure "layers of layers-photo-rle, psd-tools + PIL" 0 "$png_out/layers" \
    "$python bench/psdtools_layers_png.py $data/layers-photo-rle.psd $png_out/layers"
  # The same document put together again from the PNG files psdtool wrote.
  local from=$data/layers-png
  [ -f "$from/manifest.json" ] || "$psdtool" layers "$data/layers-photo-rle.psd" "$from" >/dev/null
  measure "create from PNG layers, psdtool" 0 "$png_out/ours.psd" \
    "$psdtool create $png_out/ours.psd --manifest $from/manifest.json"
  measure "create from PNG layers, ImageMagick, 1 thread" 0 "$png_out/theirs.psd" \
    "$convert -limit thread 1 $from/composite.png $from/layer-000.png $from/layer-001.png $from/layer-002.png -compress RLE $png_out/theirs.psd"
  compare "create from PNG layers vs ImageMagick, 1 thread" 3 \
    "$psdtool create $out/ours-layered.psd --manifest $from/manifest.json" \
    "$convert -limit thread 1 $from/composite.png $from/layer-000.png $from/layer-001.png $from/layer-002.png -compress RLE $out/theirs-layered.psd"
}
png_parts

# A document of three layers written by ImageMagick: the photo-like layer with
# transparency, a flat one and a small one at an offset, over the photo.
im_document() {
  layered_inputs
  local doc=$data/im-three.psd
  if [ ! -f "$doc" ]; then
    $roomy "$convert" "$data/photo.ppm" "$data/layer-photo.png" "$data/flat.ppm" \( "$data/layer-small.png" -repage +1200+900 \) \
      -compress RLE "$doc"
  fi
  if [ ! -f "$data/layer-photo.pam" ]; then
    "$convert" "$data/layer-photo.png" "$data/layer-photo.pam"
    "$convert" "$data/layer-small.png" "$data/layer-small.ppm"
  fi
  compare "ImageMagick document: layer 0 vs ImageMagick, 1 thread" 12 "$psdtool export $doc - --layer 0 > /dev/null" \
    "$roomy $convert -limit thread 1 $doc[1] -depth 8 rgba:/dev/null"
  compare "ImageMagick document: save from PAM vs ImageMagick, 1 thread" 3.5 \
    "$psdtool create $out/ours-layered.psd $data/photo.ppm --layer $data/layer-photo.pam --layer $data/flat.ppm --layer $data/layer-small.ppm@1200,900" \
    "$roomy $convert -limit thread 1 $data/photo.ppm $data/layer-photo.pam $data/flat.ppm \\( $data/layer-small.ppm -repage +1200+900 \\) -compress RLE $out/theirs-layered.psd"
}
im_document

echo
"$python" - "$results" <<'PY'
import json, sys
print("medians of the runs judge the goals; the ratio of the means is beside them")
print(f"{'comparison':58} {'ours s':>7} {'theirs s':>8} {'ratio':>6} {'means':>6} {'goal':>5}")
for e in json.load(open(sys.argv[1])):
    ratio = e["theirs"] / e["ours"]
    means = e["theirs_mean"] / e["ours_mean"]
    verdict = "" if not e["goal"] else ("holds" if ratio >= e["goal"] else "MISSED")
    goal = f"{e['goal']:g}x" if e["goal"] else "-"
    print(f"{e['name']:58} {e['ours']:7.3f} {e['theirs']:8.3f} {ratio:5.2f}x {means:5.2f}x {goal:>5} {verdict}")
PY
if [ -s "$out/peaks" ]; then
  echo
  echo "peak memory (goals: psdtool export below 32 MiB; export --layer at most 3x the layer's RGBA size, 549 MiB)"
  cat "$out/peaks"
fi
echo
"$python" - "$pngs" <<'PY'
import sys
print("end to end with PNG: median of the runs, output size, peak memory of one run")
print("(goals: export of the photo at most 2 s on one thread and 0.6 s on all, its file at most 1.10x")
print(" libpng's 95.6 MB at zlib level 6, its peak memory below 64 MiB; layers at most 3 s on one thread)")
print(f"{'command':62} {'s':>7} {'MB':>8} {'MiB':>7} {'goal':>6}")
for line in open(sys.argv[1]):
    name, median, size, kib, limit = line.rstrip("\n").split("\t")
    median, size, peak, limit = float(median), int(size) / 1e6, int(kib) / 1024, float(limit)
    verdict = ""
    if limit:
        verdict = "holds" if median <= limit else "MISSED"
    if name.startswith("export photo") and "psdtool" in name and "level" not in name:
        if size > 1.10 * 95.6 or peak >= 64:
            verdict = "MISSED (size or memory)"
    goal = f"{limit:g} s" if limit else "-"
    print(f"{name:62} {median:7.3f} {size:8.2f} {peak:7.1f} {goal:>6} {verdict}")
PY
rm -f "$results" "$pngs"
