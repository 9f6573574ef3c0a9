"""Files written by `psdtool create`: ImageMagick and psd-tools must open each one and see its
colour mode, size, resolution and pixels; psdtool must read it back to the same pixels.
ImageMagick 6 refuses single-channel indexed files, so psd-tools alone checks those."""

import os

from interop_common import (Image, PsdTool, Report, as_hwc, composite_data_end, export_from_planes,
                            magick_identify, magick_pixels, np, parse_args, psd_header,
                            psdtools_open_noting_complaints, psdtools_planes, psdtools_resolution,
                            write_pnm)


def pattern(width, height, channels, seed):
    """Samples that vary by pixel and channel; every third row is constant (repeat runs)."""
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    values = (x * 29 + y * 71 + c * 113 + (x * y) % 7 * 13 + seed) % 256
    return np.where(y % 3 == 1, (c * 70 + y * 11 + seed) % 256, values)


def bilevel(width, height):
    y, x = np.mgrid[0:height, 0:width]
    return ((x * 3 + y * 5) % 7 < 3) | (y % 4 == 2)  # True = black


# resolution a PNG input carries, which create takes when --dpi is left out (else 72)
PNG_DPI = {"pngRGB300dpi": 300}

PALETTE5 = np.array([[200, 30, 40], [10, 220, 90], [0, 0, 255], [250, 250, 10], [90, 60, 30]])


def make_input(directory, name, source, width, height):
    """Writes an input image; returns (path, its pixels in export terms: grey 0..255 or RGB)."""
    y, x = np.mgrid[0:height, 0:width]
    if source == "pbm":
        black = bilevel(width, height)
        path = os.path.join(directory, name + ".pbm")
        write_pnm(path, black)
        return path, as_hwc(np.where(black, 0, 255))
    if source == "png1":
        black = bilevel(width, height)
        path = os.path.join(directory, name + ".png")
        Image.fromarray(~black).convert("1").save(path)
        return path, as_hwc(np.where(black, 0, 255))
    if source in ("pgm", "pngL"):
        grey = pattern(width, height, 1, 7)[..., 0]
        path = os.path.join(directory, name + (".pgm" if source == "pgm" else ".png"))
        if source == "pgm":
            write_pnm(path, grey)
        else:
            Image.fromarray(grey.astype(np.uint8), "L").save(path)
        return path, as_hwc(grey)
    if source in ("ppm", "pngRGB", "pngRGB300dpi"):
        rgb = pattern(width, height, 3, 11)
        path = os.path.join(directory, name + (".ppm" if source == "ppm" else ".png"))
        if source == "ppm":
            write_pnm(path, rgb)
        else:  # 300 dpi is stored as 11811 pixels per metre
            dpi = (PNG_DPI[source],) * 2 if source in PNG_DPI else None
            Image.fromarray(rgb.astype(np.uint8), "RGB").save(path, dpi=dpi)
        return path, rgb
    if source in ("pngP5", "pngP256", "pngPgrey"):
        if source == "pngP5":
            palette = PALETTE5
            indices = (x * 2 + y) % len(palette)
        elif source == "pngPgrey":
            i = np.arange(256)
            palette = np.stack([i, i, i], axis=-1)
            indices = (x * 37 + y * 101) % 256
        else:
            i = np.arange(256)
            palette = np.stack([i, (i * 7) % 256, 255 - i], axis=-1)
            indices = (x * 37 + y * 101) % 256
        img = Image.fromarray(indices.astype(np.uint8), "P")
        img.putpalette(palette.astype(np.uint8).reshape(-1).tolist())
        path = os.path.join(directory, name + ".png")
        img.save(path)
        return path, palette[indices][..., :1] if source == "pngPgrey" else palette[indices]
    if source == "pngRGBA":
        rgba = pattern(width, height, 4, 13)
        path = os.path.join(directory, name + ".png")
        Image.fromarray(rgba.astype(np.uint8), "RGBA").save(path)
        return path, rgba[..., :3]
    if source == "png16":
        grey = (x * 4099 + y * 977) % 65536
        path = os.path.join(directory, name + ".png")
        Image.fromarray(grey.astype(np.uint16)).save(path)
        return path, as_hwc(grey >> 8)
    raise ValueError(source)


# mode written -> (header colour mode, depth, channels, ImageMagick colorspace, raw layout)
WRITTEN = {
    "bitmap": (0, 1, 1, "Gray", "gray"),
    "grey": (1, 8, 1, "Gray", "gray"),
    "indexed": (2, 8, 1, None, None),
    "rgb": (3, 8, 3, "sRGB", "rgb"),
}

# name, input, size, --bpp (None: left out), --dpi, mode written, whether the input's pixels survive exactly
CASES = [
    ("pbm_13x3_1", "pbm", (13, 3), 1, 72, "bitmap", True),
    ("pbm_1x9_1", "pbm", (1, 9), 1, None, "bitmap", True),
    ("png1_7x5_1", "png1", (7, 5), 1, 300, "bitmap", True),
    ("pbm_64x4_1", "pbm", (64, 4), 1, 96, "bitmap", True),
    ("pgm_7x5_8", "pgm", (7, 5), 8, 150, "grey", True),
    ("pngL_13x3_8", "pngL", (13, 3), 8, None, "grey", True),
    ("pgm_1x9_8", "pgm", (1, 9), 8, 600, "grey", True),
    ("pngP5_7x5_8", "pngP5", (7, 5), 8, 72, "indexed", True),
    ("pngP256_13x3_8", "pngP256", (13, 3), 8, 200, "indexed", True),
    ("pngP5_1x9_8", "pngP5", (1, 9), 8, None, "indexed", True),
    ("ppm_13x3_24", "ppm", (13, 3), 24, 72, "rgb", True),
    ("pngRGB_7x5_24", "pngRGB", (7, 5), 24, 1200, "rgb", True),
    ("pngRGB300dpi_7x5_24", "pngRGB300dpi", (7, 5), 24, None, "rgb", True),
    ("ppm_1x9_24", "ppm", (1, 9), 24, None, "rgb", True),
    ("ppm_300x20_24", "ppm", (300, 20), 24, 300, "rgb", True),
    ("ppm_1200x800_24", "ppm", (1200, 800), 24, 300, "rgb", True),
    ("pgm_7x5_24", "pgm", (7, 5), 24, 72, "rgb", True),
    ("pngP5_13x3_24", "pngP5", (13, 3), 24, 72, "rgb", True),
    ("pngPgrey_13x3_8", "pngPgrey", (13, 3), 8, 72, "grey", True),  # a grey palette saves as grey
    ("ppm_7x5_24_max_dpi", "ppm", (7, 5), 24, 65535, "rgb", True),
    ("pgm_7x5_8_1dpi", "pgm", (7, 5), 8, 1, "grey", True),
    # without --bpp the depth follows the image
    ("pbm_13x3_auto", "pbm", (13, 3), None, 72, "bitmap", True),
    ("pgm_7x5_auto", "pgm", (7, 5), None, 72, "grey", True),
    ("pngP5_7x5_auto", "pngP5", (7, 5), None, 72, "indexed", True),
    ("ppm_7x5_auto", "ppm", (7, 5), None, 72, "rgb", True),
    # the host decides how colour becomes 256 colours or two: the peers and psdtool must agree
    ("ppm_13x3_8", "ppm", (13, 3), 8, 72, "indexed", False),
    ("pgm_13x3_1", "pgm", (13, 3), 1, 72, "bitmap", False),
    ("pngRGBA_7x5_24", "pngRGBA", (7, 5), 24, 72, "rgb", False),
    ("png16_7x5_8", "png16", (7, 5), 8, 72, "grey", False),
]


def check_case(report, tool, work, case):
    name, source, (width, height), bpp, dpi, written, exact = case
    src, pixels = make_input(work, name, source, width, height)
    psd = os.path.join(work, name + ".psd")
    tool.create(psd, src, bpp, dpi)
    mode, depth, channels, space, layout = WRITTEN[written]
    if pixels.shape[-1] == 1 and written == "rgb":
        pixels = np.repeat(pixels, 3, axis=-1)

    header = psd_header(psd)
    report.expect(name, header == (channels, height, width, depth, mode),
                  f"header (channels, height, width, depth, mode) = {header}, "
                  f"expected {(channels, height, width, depth, mode)}")

    ours, _, _ = tool.export_png(psd, os.path.join(work, name + ".out.png"))
    if exact:
        report.same_pixels(name, "psdtool read-back", ours, "input", pixels)
    expected = pixels if exact else ours

    end, size = composite_data_end(psd), os.path.getsize(psd)
    report.expect(name, end == size, f"the packed rows end at byte {end} of a {size}-byte file")
    peer, complaints = psdtools_open_noting_complaints(psd)
    report.expect(name, not complaints, f"psd-tools complains: {complaints}")
    report.expect(name, (peer.width, peer.height, int(peer.color_mode), peer.depth) == (width, height, mode, depth),
                  f"psd-tools sees {peer.width}x{peer.height} mode {int(peer.color_mode)} depth {peer.depth}")
    report.expect(name, len(list(peer.descendants())) == 0, "psd-tools finds layers")
    table = np.frombuffer(peer._record.color_mode_data.value, dtype=np.uint8).astype(np.int64)
    table = table.reshape(3, -1).T if table.size == 768 else None
    report.same_pixels(name, "psd-tools", export_from_planes(mode, psdtools_planes(peer), table), "expected", expected)
    if mode != 0:  # psd-tools 1.9 cannot composite run-length bitmap rows that end inside a byte
        composite = as_hwc(np.array(peer.topil().convert("L" if mode == 1 else "RGB")))
        report.same_pixels(name, "psd-tools composite", composite, "expected", expected)

    info = tool.info(psd)
    described = (info.get("Width"), info.get("Height"), info.get("BitsPerPixel"), info.get("Compression"),
                 info.get("LayerCount"))
    wanted = (width, height, depth * channels, "Run Length", 0)
    report.expect(name, described == wanted, f"psdtool info (width, height, bpp, compression, layers) = "
                  f"{described}, expected {wanted}")
    resolution = psdtools_resolution(peer)
    report.expect(name, resolution is not None, "psd-tools finds no resolution resource")
    if resolution is not None:
        report.expect(name, resolution[2:] == (1, 1), f"psd-tools reads resolution units {resolution[2:]}")
        wanted_dpi = dpi if dpi is not None else PNG_DPI.get(source, 72)  # psdtool's default
        report.expect(name, resolution[:2] == (wanted_dpi, wanted_dpi),
                      f"psd-tools reads resolution {resolution[:2]}, expected {wanted_dpi}")
        report.expect(name, resolution[:2] == (info.get("XResolution"), info.get("YResolution")),
                      f"psd-tools reads resolution {resolution[:2]}, psdtool info "
                      f"{info.get('XResolution')}x{info.get('YResolution')}")

    if space is None:
        return  # ImageMagick 6 refuses single-channel indexed files
    seen = magick_identify(psd)
    report.expect(name, seen[:3] == (width, height, space), f"ImageMagick sees {seen[:3]}, expected {space}")
    if resolution is not None:
        report.expect(name, (seen[3], seen[4], seen[5]) == (resolution[0], resolution[1], "PixelsPerInch"),
                      f"ImageMagick reads resolution {seen[3]}x{seen[4]} {seen[5]}, psd-tools {resolution[:2]}")
    report.same_pixels(name, "ImageMagick", magick_pixels(psd, width, height, layout), "expected", expected)


def main():
    args = parse_args()
    tool = PsdTool(args.psdtool)
    report = Report("PSD files written by psdtool create")
    for case in CASES:
        report.guard(case[0], lambda c=case: check_case(report, tool, args.work, c))
    report.finish()


if __name__ == "__main__":
    main()
