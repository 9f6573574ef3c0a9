"""PSD files written by ImageMagick and by psd-tools: psdtool must export the pixels both peers
see in them and describe them as the peers do. ImageMagick always adds a layer, and its
run-length rows end with a no-op byte 128 after the row is complete; one-pixel-wide images
consist of little else. psd-tools writes files without layers."""

import math
import os

from interop_common import (Image, PsdTool, Report, check_layer_geometry, cmyk_to_rgb,
                            export_from_planes, export_kind, first_packed_row, layer_section_length,
                            magick_identify, magick_layer_count, magick_pixels, np, parse_args, pattern,
                            png_mode_matches, psd_header, psdtools_open, psdtools_planes,
                            psdtools_resolution, run, write_pnm)
from psd_tools import PSDImage
from psd_tools.constants import Compression


def make_source(directory, name, source, width, height):
    """Writes the input image ImageMagick converts; returns its path."""
    if source == "grey":
        path = os.path.join(directory, name + ".pgm")
        write_pnm(path, pattern(width, height, 1, 5)[..., 0])
    elif source == "grey16":
        path = os.path.join(directory, name + ".pgm")
        y, x = np.mgrid[0:height, 0:width]
        write_pnm(path, (x * 4099 + y * 977 + (x * y) % 5 * 8191) % 65536, maxval=65535)
    elif source == "rgb":
        path = os.path.join(directory, name + ".ppm")
        write_pnm(path, pattern(width, height, 3, 9))
    elif source == "greya":
        path = os.path.join(directory, name + ".png")
        Image.fromarray(pattern(width, height, 2, 17).astype(np.uint8), "LA").save(path)
    elif source == "rgba":
        path = os.path.join(directory, name + ".png")
        Image.fromarray(pattern(width, height, 4, 3).astype(np.uint8), "RGBA").save(path)
    elif source == "bilevel":
        path = os.path.join(directory, name + ".pbm")
        y, x = np.mgrid[0:height, 0:width]
        write_pnm(path, (x * 3 + y * 5) % 7 < 3)
    elif source == "palette":
        path = os.path.join(directory, name + ".ppm")
        colours = np.array([[200, 30, 40], [10, 220, 90], [0, 0, 255], [250, 250, 10], [90, 60, 30]])
        y, x = np.mgrid[0:height, 0:width]
        write_pnm(path, colours[(x * 2 + y) % len(colours)])
    else:
        raise ValueError(source)
    return path


# name, writer, input, size, options (convert's, or psd-tools' compression 0 raw / 1 run-length)
CASES = [
    ("grey_7x5_rle", "magick", "grey", (7, 5), ["-compress", "RLE"]),
    ("grey_7x5_raw_72dpi", "magick", "grey", (7, 5), ["-compress", "none", "-units", "PixelsPerInch", "-density", "72"]),
    ("grey_1x9_rle", "magick", "grey", (1, 9), ["-compress", "RLE"]),
    ("grey_7x5_rle_50dpcm", "magick", "grey", (7, 5),
     ["-compress", "RLE", "-units", "PixelsPerCentimeter", "-density", "50"]),
    ("grey_alpha_7x5_rle", "magick", "greya", (7, 5), ["-compress", "RLE"]),
    ("grey16_13x3_rle", "magick", "grey16", (13, 3), ["-compress", "RLE", "-depth", "16"]),
    ("grey16_13x3_raw", "magick", "grey16", (13, 3), ["-compress", "none", "-depth", "16"]),
    ("rgb_13x3_rle", "magick", "rgb", (13, 3), ["-compress", "RLE"]),
    ("rgb_13x3_raw", "magick", "rgb", (13, 3), ["-compress", "none"]),
    ("rgb_1x9_rle", "magick", "rgb", (1, 9), ["-compress", "RLE"]),
    ("rgb_300x20_rle_300dpi", "magick", "rgb", (300, 20), ["-compress", "RLE", "-units", "PixelsPerInch", "-density", "300"]),
    ("rgba_7x5_rle", "magick", "rgba", (7, 5), ["-compress", "RLE"]),
    ("rgba_1x9_raw", "magick", "rgba", (1, 9), ["-compress", "none"]),
    ("cmyk_7x5_rle", "magick", "rgb", (7, 5), ["-colorspace", "CMYK", "-compress", "RLE"]),
    ("cmyk_13x3_raw", "magick", "rgb", (13, 3), ["-colorspace", "CMYK", "-compress", "none"]),
    ("cmyk_1x9_rle", "magick", "rgb", (1, 9), ["-colorspace", "CMYK", "-compress", "RLE"]),
    ("cmyk_alpha_7x5_rle", "magick", "rgba", (7, 5), ["-colorspace", "CMYK", "-compress", "RLE"]),
    ("bilevel_13x3_rle", "magick", "bilevel", (13, 3), ["-compress", "RLE"]),
    ("bilevel_13x3_raw", "magick", "bilevel", (13, 3), ["-compress", "none"]),
    ("bilevel_1x9_rle", "magick", "bilevel", (1, 9), ["-compress", "RLE"]),
    ("palette_7x5_rle", "magick", "palette", (7, 5), ["-type", "Palette", "-compress", "RLE"]),
    ("palette_1x9_raw", "magick", "palette", (1, 9), ["-type", "Palette", "-compress", "none"]),
    # further images become layers at their page offsets; the first is the composite
    ("rgb_layers_13x3_rle", "magick", "rgb", (13, 3),
     ["(", "{src}[3x2+0+0]", "-repage", "+2+1", ")", "(", "{src}[4x3+5+0]", "-repage", "+9+0", ")",
      "-compress", "RLE"]),
    # psd-tools 1.9 writes its bilevel and palette images as files it cannot read back itself
    ("pt_grey_7x5_rle", "psd-tools", "L", (7, 5), 1),
    ("pt_grey_1x9_raw", "psd-tools", "L", (1, 9), 0),
    ("pt_grey_alpha_13x3_rle", "psd-tools", "LA", (13, 3), 1),
    ("pt_rgb_13x3_rle", "psd-tools", "RGB", (13, 3), 1),
    ("pt_rgb_300x20_raw", "psd-tools", "RGB", (300, 20), 0),
    ("pt_rgba_7x5_rle", "psd-tools", "RGBA", (7, 5), 1),
    ("pt_cmyk_7x5_rle", "psd-tools", "CMYK", (7, 5), 1),
    ("pt_cmyk_1x9_raw", "psd-tools", "CMYK", (1, 9), 0),
]


def write_with_psdtools(psd, mode, width, height, compression):
    channels = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4, "CMYK": 4}[mode]
    samples = pattern(width, height, channels, 21).astype(np.uint8)
    image = Image.fromarray(samples[..., 0] if channels == 1 else samples, mode)
    PSDImage.frompil(image, compression=Compression(compression)).save(psd)


def magick_reference(psd, mode, channels, depth, width, height, layered):
    """ImageMagick's pixels for the file in export terms (only the channels it takes as
    colour or alpha); None for indexed files."""
    if mode == 2:
        return None  # ImageMagick 6 cannot read single-channel indexed files back, even its own
    if mode in (0, 1):
        return magick_pixels(psd, width, height, "gray", 16 if depth == 16 else 8)
    if mode == 3 and channels >= 4 and layered:
        # With layers present ImageMagick takes the fourth channel as alpha and un-mattes the
        # composite against white on reading, though it stored it unmatted; its layer holds
        # the pixels as it wrote them.
        return magick_pixels(psd, width, height, "rgba", frame=1)
    if mode == 3:
        return magick_pixels(psd, width, height, "rgb")  # without layers a fourth channel is ignored
    layout = "cmyka" if channels >= 5 else "cmyk"
    ink = magick_pixels(psd, width, height, layout)
    stored = np.concatenate([255 - ink[..., :4], ink[..., 4:]], axis=-1)  # the file stores 255 - ink
    rgb = cmyk_to_rgb(stored)
    return np.concatenate([rgb, stored[..., 4:5]], axis=-1) if channels >= 5 else rgb


def check_case(report, tool, work, case):
    name, writer, source, (width, height), options = case
    psd = os.path.join(work, name + ".psd")
    if writer == "magick":
        src = make_source(work, name, source, width, height)
        run(["convert", src] + [option.format(src=src) for option in options] + [psd])
    else:
        write_with_psdtools(psd, source, width, height, options)
    channels, file_height, file_width, depth, mode = psd_header(psd)
    report.expect(name, (file_width, file_height) == (width, height), f"{writer} wrote a {file_width}x{file_height} file")
    if writer == "magick" and width == 1 and mode != 0 and "RLE" in options:
        row = first_packed_row(psd)
        report.expect(name, row is not None and row[-1] == 0x80,
                      f"ImageMagick's one-pixel row is {row!r}, not ended by the byte 128 this case is about")
    kept = min(channels, 5 if mode == 4 else 4)
    png_mode, bpp = export_kind(mode, channels, depth)

    ours, our_mode, _ = tool.export_png(psd, os.path.join(work, name + ".out.png"))
    report.expect(name, png_mode_matches(our_mode, png_mode, mode),
                  f"psdtool wrote a PNG of mode {our_mode}, expected {png_mode} "
                  f"(file mode {mode}, {channels} channels, depth {depth})")
    pam, _ = tool.export_pam(psd)
    if mode != 2:
        report.same_pixels(name, "psdtool PAM", pam, "psdtool PNG", ours)

    reference = magick_reference(psd, mode, channels, depth, width, height, layer_section_length(psd) != 0)
    if reference is not None:
        report.same_pixels(name, "psdtool", ours[..., :reference.shape[-1]], "ImageMagick", reference)

    peer = None
    if mode != 0:  # psd-tools 1.9 refuses the layer section ImageMagick writes for bitmap files
        peer = psdtools_open(psd)
        table = np.frombuffer(peer._record.color_mode_data.value, dtype=np.uint8).astype(np.int64)
        table = table.reshape(3, -1).T if table.size == 768 else None
        planes = psdtools_planes(peer)[:kept]
        report.same_pixels(name, "psdtool", ours, "psd-tools", export_from_planes(mode, planes, table))
        if mode == 2:
            composite = np.array(peer.topil().convert("RGB")).astype(np.int64)
            report.same_pixels(name + " (palette)", "psdtool", ours, "psd-tools composite", composite)

    info = tool.info(psd)
    expected = {"code": 1, "Width": width, "Height": height, "BitsPerPixel": bpp}
    if mode != 2:
        expected["LayerCount"] = magick_layer_count(psd)
    if peer is not None:
        report.expect(name, len(list(peer.descendants())) == info.get("LayerCount"),
                      f"psd-tools finds {len(list(peer.descendants()))} layers, psdtool {info.get('LayerCount')}")
        check_layer_geometry(report, tool, psd, name, peer, with_magick=mode != 2)
    for field, value in expected.items():
        report.expect(name, info.get(field) == value, f"psdtool info {field} = {info.get(field)!r}, expected {value!r}")
    if writer == "magick" and mode != 2 and "-density" in options:
        stored = psdtools_resolution(peer) if peer is not None else None
        check_resolution(report, name, info, magick_identify(psd), stored)


def check_resolution(report, name, info, seen, stored):
    ours = (info.get("XResolution"), info.get("YResolution"))
    if seen[5] == "PixelsPerInch":
        report.expect(name, ours == (int(seen[3]), int(seen[4])),
                      f"psdtool info resolution {ours}, ImageMagick {seen[3]}x{seen[4]} {seen[5]}")
        return
    # ImageMagick stores pixels per inch whatever the unit and divides by 2.54 for a
    # per-centimetre unit when it reads; the probe instead scales the stored value by the
    # single-precision 2.54, so the two differ by that factor.
    report.expect(name, stored is not None and stored[2:] == (2, 2) and
                  abs(stored[0] / 2.54 - seen[3]) < 0.5 and abs(stored[1] / 2.54 - seen[4]) < 0.5,
                  f"ImageMagick reads {seen[3]}x{seen[4]} {seen[5]} from stored {stored}")
    scaled = tuple(math.trunc(v * float(np.float32(2.54))) for v in stored[:2])
    report.expect(name, ours == scaled, f"psdtool info resolution {ours}, expected {scaled} from stored {stored}")


def main():
    args = parse_args()
    tool = PsdTool(args.psdtool)
    report = Report("PSD files written by ImageMagick and psd-tools")
    for case in CASES:
        report.guard(case[0], lambda c=case: check_case(report, tool, args.work, c))
    report.finish()


if __name__ == "__main__":
    main()
