"""Real-world PSD files made by other programs: wherever psdtool exports one, its pixels must
equal the stored composite as psd-tools decodes it and, where ImageMagick reports stored
samples, what ImageMagick decodes."""

import glob
import os
import sys

from interop_common import (CommandFailed, PsdTool, Report, cmyk_to_rgb, export_from_planes,
                            magick_pixels, np, parse_args, psd_header, psdtools_open, psdtools_planes)

SKIP = 77  # CTest's skip code for this test

# layout of ImageMagick's raw dump, by colour mode of the file (bitmap, grey, RGB, CMYK)
MAGICK_LAYOUT = {0: "gray", 1: "gray", 3: "rgb", 4: "cmyk"}


def check_sample(report, tool, work, path):
    name = os.path.basename(path)
    channels, height, width, depth, mode = psd_header(path)
    try:
        ours, _, _ = tool.export_png(path, os.path.join(work, name + ".png"))
    except CommandFailed:
        return  # a file the filter refuses; which ones is the probe tests' business
    peer = psdtools_open(path)
    table = np.frombuffer(peer._record.color_mode_data.value, dtype=np.uint8).astype(np.int64)
    table = table.reshape(3, -1).T if table.size == 768 else None
    kept = min(channels, 5 if mode == 4 else 4)
    report.same_pixels(name, "psdtool", ours, "psd-tools", export_from_planes(mode, psdtools_planes(peer)[:kept], table))

    layout = MAGICK_LAYOUT.get(mode)
    if layout is None or (mode == 3 and channels >= 4 and len(list(peer)) > 0):
        # ImageMagick cannot read indexed files back, and un-mattes an RGB composite
        # with alpha against white when the file has layers
        return
    magick = magick_pixels(path, width, height, layout, 16 if depth == 16 else 8)
    if mode == 4:
        magick = cmyk_to_rgb(255 - magick)  # ImageMagick gives ink; the file stores 255 - ink
    report.same_pixels(name, "psdtool", ours[..., :magick.shape[-1]], "ImageMagick", magick)


def main():
    args = parse_args(extra=("--samples",))
    paths = sorted(glob.glob(os.path.join(args.samples, "*.psd")))
    if not paths:
        print(f"interop: no sample files in {args.samples}; skipped")
        sys.exit(SKIP)
    tool = PsdTool(args.psdtool)
    report = Report("real-world sample files")
    for path in paths:
        report.guard(os.path.basename(path), lambda p=path: check_sample(report, tool, args.work, p))
    report.finish()


if __name__ == "__main__":
    main()
