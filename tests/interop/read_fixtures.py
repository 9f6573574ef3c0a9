"""Files of every mode, depth and compression the loader reads, written by the tests' own PSD
writer: psdtool's export must give the pixels the writer meant, and the same pixels as
ImageMagick and psd-tools decode from the file. psdtool's info must agree on size and
resolution."""

import json
import math
import os

from interop_common import (PsdTool, Report, cmyk_to_rgb, export_from_planes, export_kind,
                            check_layer_geometry, magick_identify, magick_pixels, np, parse_args,
                            png_mode_matches, psdtools_open_noting_complaints, psdtools_planes,
                            psdtools_resolution, read_pam, run)

# Debian's ImageMagick policy refuses images wider than 16000 pixels.
MAGICK_WIDTH_LIMIT = 16000


def magick_view(path, fixture):
    """ImageMagick's decoding turned into export pixels, or None where it cannot read the file.
    It ignores extra channels of these files, so only the colour channels are compared."""
    mode, width, height = fixture["mode"], fixture["width"], fixture["height"]
    if mode == 2:
        return None  # ImageMagick 6 refuses single-channel indexed files, even its own
    if width > MAGICK_WIDTH_LIMIT:
        return None
    if mode in (0, 1):
        grey = magick_pixels(path, width, height, "gray", 16 if fixture["depth"] == 16 else 8)
        return grey
    if mode == 3:
        return magick_pixels(path, width, height, "rgb")
    ink = magick_pixels(path, width, height, "cmyk")
    return cmyk_to_rgb(255 - ink)  # ImageMagick gives ink amounts; the file stores 255 - ink


def check_fixture(report, tool, work, directory, fixture):
    name = fixture["name"]
    psd = os.path.join(directory, name + ".psd")
    truth, truth_type = read_pam(open(os.path.join(directory, name + ".pam"), "rb").read())
    png_mode, bpp = export_kind(fixture["mode"], fixture["channels"], fixture["depth"])

    ours, mode, palette = tool.export_png(psd, os.path.join(work, name + ".png"))
    report.expect(name, png_mode_matches(mode, png_mode, fixture["mode"]),
                  f"psdtool wrote a PNG of mode {mode}, expected {png_mode}")
    report.same_pixels(name + " (PNG)", "psdtool", ours, "writer", truth)

    pam, tuple_type = tool.export_pam(psd)
    report.expect(name, tuple_type == truth_type, f"psdtool's PAM has tuple type {tuple_type}, expected {truth_type}")
    report.same_pixels(name + " (PAM)", "psdtool", pam, "writer", truth)  # indexed: the palette applied

    peer, complaints = psdtools_open_noting_complaints(psd)
    report.expect(name, not complaints, f"psd-tools complains about the fixture: {complaints}")
    planes = psdtools_planes(peer)
    table = np.frombuffer(peer._record.color_mode_data.value, dtype=np.uint8).astype(np.int64)
    table = table.reshape(3, -1).T if table.size == 768 else None
    report.same_pixels(name, "psdtool", ours, "psd-tools", export_from_planes(fixture["mode"], planes, table))
    if fixture["mode"] == 2:
        composite = np.array(peer.topil().convert("RGB")).astype(np.int64)
        report.same_pixels(name + " (palette)", "psdtool", ours, "psd-tools composite", composite)

    magick = magick_view(psd, fixture)
    if magick is not None:
        colours = ours[..., :magick.shape[-1]]
        report.same_pixels(name, "psdtool", colours, "ImageMagick", magick)

    check_info(report, tool, psd, fixture, bpp, peer)


def check_info(report, tool, psd, fixture, bpp, peer):
    name = fixture["name"]
    info = tool.info(psd)
    width, height = fixture["width"], fixture["height"]
    expected = {
        "code": 1,
        "Format": 76,
        "Width": width,
        "Height": height,
        "BitsPerPixel": bpp,
        "SizeInMemory": ((width * bpp + 31) >> 3 & ~3) * height,
        "LayerCount": len(fixture.get("layers", [])),
    }
    for field, value in expected.items():
        report.expect(name, info.get(field) == value, f"psdtool info {field} = {info.get(field)!r}, expected {value!r}")
    rle = info.get("Compression") == "Run Length"
    report.expect(name, rle == (fixture["compression"] != 0),
                  f"psdtool info Compression = {info.get('Compression')!r} for compression {fixture['compression']}")
    report.expect(name, (peer.width, peer.height) == (width, height), f"psd-tools sees {peer.width}x{peer.height}")
    if fixture["mode"] != 2 and width <= MAGICK_WIDTH_LIMIT:
        seen = magick_identify(psd)
        report.expect(name, seen[:2] == (width, height), f"ImageMagick sees {seen[0]}x{seen[1]}")

    check_layers(report, tool, psd, fixture, peer)
    if "xdpi" not in fixture:
        return
    report.expect(name, (info.get("XResolution"), info.get("YResolution")) == (fixture["xdpi"], fixture["ydpi"]),
                  f"psdtool info resolution {info.get('XResolution')}x{info.get('YResolution')}, "
                  f"expected {fixture['xdpi']}x{fixture['ydpi']}")
    stored = psdtools_resolution(peer)
    if fixture["xunit"] == 1:
        report.expect(name, stored[:2] == (info.get("XResolution"), info.get("YResolution")),
                      f"psd-tools reads resolution {stored[:2]}, psdtool {info.get('XResolution')}x{info.get('YResolution')}")
        if fixture["mode"] != 2:
            seen = magick_identify(psd)
            report.expect(name, (seen[3], seen[4]) == (info.get("XResolution"), info.get("YResolution")),
                          f"ImageMagick reads resolution {seen[3]}x{seen[4]} {seen[5]}")
    else:
        # Per-centimetre values are scaled by the single-precision 2.54 and truncated.
        scaled = tuple(math.trunc(v * float(np.float32(2.54))) for v in stored[:2])
        report.expect(name, scaled == (info.get("XResolution"), info.get("YResolution")),
                      f"psd-tools reads {stored[:2]} per cm, psdtool reports "
                      f"{info.get('XResolution')}x{info.get('YResolution')} dpi, expected {scaled}")


def check_layers(report, tool, psd, fixture, peer):
    name = fixture["name"]
    sizes = fixture.get("layers", [])
    report.expect(name, len(list(peer)) == len(sizes), f"psd-tools finds {len(list(peer))} layers, expected {len(sizes)}")
    for index, size in enumerate(sizes):
        info = tool.info(psd, index)
        report.expect(name, (info.get("Width"), info.get("Height")) == tuple(size),
                      f"psdtool info --layer {index} size {info.get('Width')}x{info.get('Height')}, expected {size}")
    check_layer_geometry(report, tool, psd, name, peer)


def main():
    args = parse_args(extra=("--fixtures",))
    tool = PsdTool(args.psdtool)
    directory = os.path.join(args.work, "fixtures")
    run([args.fixtures, directory])
    fixtures = json.load(open(os.path.join(directory, "fixtures.json")))
    report = Report("PSD files of the tests' writer")
    for fixture in fixtures:
        report.guard(fixture["name"], lambda f=fixture: check_fixture(report, tool, args.work, directory, f))
    report.finish()


if __name__ == "__main__":
    main()
