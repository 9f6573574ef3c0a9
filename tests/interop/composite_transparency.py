"""The composite's extra channel as psd-tools shows it (`PSDImage.topil()`): alpha only where
the file marks it as transparency, colours with the white matte removed, within one step per
sample. RGB files with transparency and with saved selections, written by psd-tools and
ImageMagick or taken from the real-world samples; on CMYK files only the alpha is compared."""

import glob
import os
import struct

from interop_common import (CommandFailed, Image, PsdTool, Report, np, parse_args, psd_header, psdtools_open,
                            psdtools_planes, run)
from psd_tools import PSDImage
from psd_tools.api.numpy_io import has_transparency

ALPHA_IDENTIFIERS = 1053


def with_alpha_identifiers(source, target, identifiers):
    """Copies a PSD file with resource 1053 (one identifier per extra channel) added."""
    data = open(source, "rb").read()
    colour_length = struct.unpack(">I", data[26:30])[0]
    at = 30 + colour_length
    length = struct.unpack(">I", data[at:at + 4])[0]
    body = struct.pack(">I", 4 * len(identifiers)) + b"".join(struct.pack(">I", i) for i in identifiers)
    block = b"8BIM" + struct.pack(">H", ALPHA_IDENTIFIERS) + b"\0\0" + body
    end = at + 4 + length
    with open(target, "wb") as out:
        out.write(data[:at] + struct.pack(">I", length + len(block)) + data[at + 4:end] + block + data[end:])


def rgba_source(path, width=9, height=4):
    """Alpha from 0 to 255 across the columns, colours that vary by row; half-transparent red as
    the format stores it, on white, too."""
    y, x = np.mgrid[0:height, 0:width]
    alpha = x * 255 // (width - 1)
    pixels = np.stack([(y * 80 + 40) % 256, (x * 31) % 256, (255 - y * 60) % 256, alpha], axis=-1)
    pixels[0, 4] = [255, 127, 127, 128]
    Image.fromarray(pixels.astype(np.uint8), "RGBA").save(path)
    return path


def peer_made_files(work):
    """(name, path) of RGB and CMYK files with an extra channel, made by the peers."""
    source = rgba_source(os.path.join(work, "source.png"))
    files = []
    pt = os.path.join(work, "pt_rgba.psd")
    PSDImage.frompil(Image.open(source)).save(pt)
    files.append(("psd-tools RGBA", pt))
    im = os.path.join(work, "im_rgba.psd")
    run(["convert", source, "-compress", "RLE", im])
    files.append(("ImageMagick RGBA", im))
    im_cmyk = os.path.join(work, "im_cmyka.psd")
    run(["convert", source, "-colorspace", "CMYK", "-compress", "RLE", im_cmyk])
    files.append(("ImageMagick CMYK with alpha", im_cmyk))
    for writer, path in (("psd-tools", pt), ("ImageMagick", im)):
        for ids, kind in (([6], "saved selection"), ([0], "transparency by identifier")):
            marked = path[:-4] + f"_ids{ids[0]}.psd"
            with_alpha_identifiers(path, marked, ids)
            files.append((f"{writer} RGBA, {kind}", marked))
    return files


def check_file(report, tool, work, name, path):
    channels, height, width, depth, mode = psd_header(path)
    out = os.path.join(work, os.path.basename(path) + ".png")
    ours, our_mode, _ = tool.export_png(path, out, as_stored=False)
    peer = psdtools_open(path)
    transparency = has_transparency(peer)
    report.expect(name, (our_mode in ("RGBA", "LA")) == transparency,
                  f"psdtool wrote {our_mode}; psd-tools {'has' if transparency else 'has no'} transparency")
    if mode == 4:
        if transparency and our_mode == "RGBA":
            stored = np.asarray(psdtools_planes(peer)[4]).astype(np.int64)
            report.same_pixels(name + " (alpha)", "psdtool", ours[..., 3:4], "stored channel 4", stored[..., None])
        return
    theirs = np.asarray(peer.topil()).astype(np.int64)
    theirs = theirs[..., None] if theirs.ndim == 2 else theirs
    report.checked += 1
    if ours.shape != theirs.shape:
        report.fail(name, f"psdtool has shape {ours.shape}, psd-tools {theirs.shape}")
        return
    far = np.argwhere(np.abs(ours - theirs) > 1)
    if far.size:
        y, x, _ = far[0]
        report.fail(name, f"{len(far)} samples differ by more than 1; at (x={x}, y={y}) psdtool "
                          f"{ours[y, x].tolist()}, psd-tools {theirs[y, x].tolist()}")


def main():
    args = parse_args(extra=("--samples",))
    tool = PsdTool(args.psdtool)
    report = Report("composite transparency against psd-tools")
    files = peer_made_files(args.work)
    for sample in ("pt_blend-modes_multiply.psd", "pt_layers_type-layer.psd", "pt_colormodes_4x4_8bit_rgba.psd",
                   "pt_cmyk-spot.psd", "pt_colormodes_4x4_8bit_rgb.psd"):
        path = os.path.join(args.samples, sample)
        if os.path.exists(path):
            files.append((sample, path))
    for name, path in files:
        report.guard(name, lambda n=name, p=path: check_file(report, tool, args.work, n, p))
    # The example the white matte is about: half-transparent red, stored as psd-tools wrote it.
    pt = dict(files)["psd-tools RGBA"]
    ours, _, _ = tool.export_png(pt, os.path.join(args.work, "red.png"), as_stored=False)
    report.expect("half-transparent red", ours[0, 4].tolist() == [255, 0, 0, 128], f"psdtool gives {ours[0, 4].tolist()}")
    report.finish()


if __name__ == "__main__":
    main()
