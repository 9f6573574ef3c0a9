"""Layered files written by ImageMagick, by psd-tools' own writer, by GIMP (16-bit RGB) and by
the tests' writer: psd-tools decodes every channel of every layer, and `psdtool export --layer N`
must deliver those pixels (16-bit: the high byte) with the transparency channel as alpha (255
without one). Where ImageMagick reads the file, its decoding of the layer must give the same
pixels."""

import json
import os
import shutil
import subprocess

from interop_common import (CommandFailed, Image, Report, cmyk_to_rgb, magick_layer_count, np, parse_args,
                            pattern, psd_header, psdtools_open, read_pam, run)
from psd_tools import PSDImage
from psd_tools.constants import Compression
from psd_tools.psd.layer_and_mask import (ChannelData, ChannelDataList, ChannelImageData, ChannelInfo,
                                          LayerInfo, LayerRecord, LayerRecords)


# ImageMagick: the first image is the composite, each further one a layer at its page offset.
MAGICK_CASES = [
    ("magick_rgb_rle", "RGB", ["-compress", "RLE"]),
    ("magick_rgb_raw", "RGB", ["-compress", "none"]),
    ("magick_rgba_rle", "RGBA", ["-compress", "RLE"]),
    ("magick_grey_rle", "L", ["-compress", "RLE"]),
    ("magick_grey_alpha_raw", "LA", ["-compress", "none"]),
    ("magick_grey16_rle", "I;16", ["-compress", "RLE", "-depth", "16"]),
    ("magick_rgb16_rle", "RGB;16", ["-compress", "RLE", "-depth", "16"]),
    ("magick_cmyk_rle", "RGB", ["-colorspace", "CMYK", "-compress", "RLE"]),
]

# psd-tools: layer records and channel data made with its own record types and written by it.
PSDTOOLS_CASES = [
    ("pt_rgb_rle", "RGB", 1, 8),
    ("pt_rgb_raw", "RGB", 0, 8),
    ("pt_grey_rle", "L", 1, 8),
    ("pt_cmyk_raw", "CMYK", 0, 8),
    ("pt_cmyk_rle", "CMYK", 1, 8),
    ("pt_cmyk16_raw", "CMYK", 0, 16),  # its composite is refused; its layers come by the high byte
    ("pt_cmyk16_rle", "CMYK", 1, 16),
]

# (left, top, width, height) of each layer; the second reaches past the document's edges.
LAYER_PLACES = [(2, 1, 5, 3), (9, -1, 6, 4), (0, 0, 13, 5)]


def save_source(path, mode, width, height, seed):
    if mode in ("I;16", "RGB;16"):
        y, x = np.mgrid[0:height, 0:width]
        channels = 3 if mode == "RGB;16" else 1
        planes = [(x * 4099 + y * 977 + (x * y) % 5 * 8191 + seed + 12345 * c) % 65536 for c in range(channels)]
        samples = np.stack(planes, axis=-1).astype(">u2")
        magic = "P6" if channels == 3 else "P5"
        with open(path, "wb") as out:  # a 16-bit PGM or PPM: ImageMagick keeps 16 bits from it
            out.write(f"{magic}\n{width} {height}\n65535\n".encode("ascii") + samples.tobytes())
        return
    channels = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4}[mode]
    samples = pattern(width, height, channels, seed).astype(np.uint8)
    Image.fromarray(samples[..., 0] if channels == 1 else samples, mode).save(path)


def write_with_magick(work, name, mode, options):
    suffix = {"I;16": ".pgm", "RGB;16": ".ppm"}.get(mode, ".png")
    sources = []
    for i, (width, height) in enumerate([(13, 5)] + [(w, h) for _, _, w, h in LAYER_PLACES[:2]]):
        path = os.path.join(work, f"{name}.{i}{suffix}")
        save_source(path, mode, width, height, 17 * i + 5)
        sources.append(path)
    args = [sources[0]]
    for path, (left, top, _, _) in zip(sources[1:], LAYER_PLACES):
        args += ["(", path, "-repage", f"{left:+d}{top:+d}", ")"]
    psd = os.path.join(work, name + ".psd")
    run(["convert"] + args + options + [psd])
    return psd


def write_with_psdtools(work, name, mode, compression, depth):
    """A document with three layers: transparency and colour; colour only; an empty one. At 16
    bits each sample's low byte differs from its high byte."""
    channels = {"L": 1, "RGB": 3, "CMYK": 4}[mode]
    if depth == 16:
        psd = PSDImage.new(mode, (13, 5), depth=16)
    else:
        composite = pattern(13, 5, channels, 3).astype(np.uint8)
        psd = PSDImage.frompil(Image.fromarray(composite[..., 0] if channels == 1 else composite, mode),
                               compression=Compression(compression))
    records, data = [], []
    places = LAYER_PLACES[:2] + [(4, 2, 0, 0)]
    for index, (left, top, width, height) in enumerate(places):
        ids = ([-1] if index == 0 else []) + list(range(channels))
        infos, planes = [], []
        for channel in ids:
            plane = pattern(width, height, 1, 40 * index + 7 * channel + 11).astype(np.uint8)
            if depth == 16:
                plane = (plane.astype(np.int64) * 256 + (plane.astype(np.int64) * 7 + 3) % 256).astype(">u2")
            stored = ChannelData(compression=Compression(compression))
            length = stored.set_data(plane.tobytes(), width, height, depth)
            infos.append(ChannelInfo(id=channel, length=length + 2))
            planes.append(stored)
        records.append(LayerRecord(top=top, left=left, bottom=top + height, right=left + width,
                                   channel_info=infos, opacity=180 + index, name=f"layer {index}"))
        data.append(ChannelDataList(planes))
    psd._record.layer_and_mask_information.layer_info = LayerInfo(
        layer_count=len(records), layer_records=LayerRecords(records), channel_image_data=ChannelImageData(data))
    path = os.path.join(work, name + ".psd")
    psd.save(path)
    return path


def peer_layers(psd_path):
    """Every layer as psd-tools decodes its channels: (width, height, left, top, pixels as
    export --layer must give them, whether its alpha is the transparency channel as it stands),
    with pixels None for an empty layer."""
    peer = psdtools_open(psd_path)
    channels, _, _, depth, mode = psd_header(psd_path)
    info = peer._record.layer_and_mask_information.layer_info
    layers = []
    if info is None:
        return layers
    for record, stored in zip(info.layer_records, info.channel_image_data):
        width, height = record.right - record.left, record.bottom - record.top
        if width <= 0 or height <= 0:
            layers.append((width, height, record.left, record.top, None, False))
            continue
        planes = {}
        for channel, data in zip(record.channel_info, stored):
            if int(channel.id) < -1:
                continue  # masks keep their own rectangle and are not delivered
            raw = data.get_data(width, height, depth)
            samples = np.frombuffer(raw, dtype=">u2" if depth == 16 else np.uint8).astype(np.int64)
            if depth == 16:
                samples >>= 8
            planes[int(channel.id)] = samples.reshape(height, width)
        full = np.full((height, width), 255, dtype=np.int64)
        alpha = planes.get(-1, full)
        if mode == 1:
            colour = [planes.get(0, full)]
        elif mode == 3:
            colour = [planes.get(c, full) for c in range(3)]
        else:
            colour = list(np.moveaxis(cmyk_to_rgb(np.stack([planes.get(c, full) for c in range(4)], axis=-1)), -1, 0))
        plain = record.opacity == 255 and not record.mask_data  # nothing else shapes its alpha
        layers.append((width, height, record.left, record.top, np.stack(colour + [alpha], axis=-1), plain))
    return layers


def magick_layer(psd_path, frame, width, height, mode, depth):
    """ImageMagick's decoding of one layer (frame 0 is the composite) in export terms; 16-bit
    samples by their high byte (its own 8-bit output rounds instead)."""
    layout = {1: "graya", 3: "rgba", 4: "cmyk"}[mode]
    data = run(["convert", f"{psd_path}[{frame}]", "-endian", "MSB", "-depth", str(depth), f"{layout}:-"])
    per_pixel = {"graya": 2, "rgba": 4, "cmyk": 4}[layout]
    samples = np.frombuffer(data, dtype=">u2" if depth == 16 else np.uint8).astype(np.int64)
    if depth == 16:
        samples >>= 8
    if samples.size != width * height * per_pixel:
        raise CommandFailed(f"ImageMagick gave {samples.size} {layout} samples for {width}x{height}")
    samples = samples.reshape(height, width, per_pixel)
    if mode == 4:
        return cmyk_to_rgb(255 - samples)  # ink amounts; the file stores 255 - ink
    return samples


def check_file(report, tool, name, psd_path, with_magick):
    _, _, _, depth, mode = psd_header(psd_path)
    layers = peer_layers(psd_path)
    report.expect(name, len(layers) > 0, "psd-tools finds no layers")
    check_layers_command(report, tool, name, psd_path, layers)
    magick_frames = magick_layer_count(psd_path) if with_magick else 0
    frame = 0
    for index, (width, height, left, top, expected, plain) in enumerate(layers):
        subject = f"{name} layer {index}"
        proc = run_export(tool, psd_path, index)
        if expected is None:
            report.expect(subject, proc == b"", "an empty layer gave output")
            continue
        frame += 1
        ours, tuple_type = read_pam(proc)
        report.expect(subject, tuple_type == ("GRAYSCALE_ALPHA" if mode == 1 else "RGB_ALPHA"),
                      f"tuple type {tuple_type}")
        report.same_pixels(subject, "psdtool", ours, "psd-tools", expected)
        if with_magick and frame <= magick_frames:
            theirs = magick_layer(psd_path, frame, width, height, mode, depth)
            # ImageMagick folds the layer's opacity and mask into its alpha.
            compared = theirs.shape[-1] if plain else ours.shape[-1] - 1
            report.same_pixels(subject, "psdtool", ours[..., :compared], "ImageMagick", theirs[..., :compared])


def check_layers_command(report, tool, name, psd_path, layers):
    """`psdtool layers`: a manifest entry and a PNG per layer, with the same pixels. A 16-bit
    colour composite is refused (exit 1, recorded in the manifest); every layer still comes."""
    folder = psd_path + ".layers"
    proc = subprocess.run([tool, "layers", psd_path, folder], capture_output=True, timeout=60)
    with open(os.path.join(folder, "manifest.json")) as listing:
        manifest = json.load(listing)
    _, _, _, depth, mode = psd_header(psd_path)
    composite_refused = depth == 16 and mode != 1
    report.expect(name, proc.returncode == (1 if composite_refused else 0),
                  f"layers exited {proc.returncode}: {proc.stderr.decode(errors='replace').strip()}")
    report.expect(name, ("compositeError" in manifest) == composite_refused,
                  f"compositeError {manifest.get('compositeError')}")
    report.expect(name, not any("error" in entry for entry in manifest["layers"]), "a layer failed")
    report.expect(name, len(manifest["layers"]) == len(layers),
                  f"manifest lists {len(manifest['layers'])} layers, psd-tools {len(layers)}")
    for entry, (width, height, left, top, expected, _) in zip(manifest["layers"], layers):
        subject = f"{name} layers, layer {entry['index']}"
        place = (entry["width"], entry["height"], entry["left"], entry["top"])
        report.expect(subject, place == (width, height, left, top),
                      f"manifest (w, h, left, top) = {place}, psd-tools {(width, height, left, top)}")
        if expected is None:
            report.expect(subject, entry["file"] is None, f"an empty layer has the file {entry['file']}")
            continue
        with Image.open(os.path.join(folder, entry["file"])) as png:
            report.same_pixels(subject, "psdtool", np.array(png).astype(np.int64), "psd-tools", expected)


def run_export(tool, psd_path, index):
    return run([tool, "export", psd_path, "-", "--layer", index])


def main():
    args = parse_args(["--fixtures", "--real-world"])
    report = Report("layers of files written by ImageMagick, psd-tools and the tests' writer")
    work = args.work
    for name, mode, options in MAGICK_CASES:
        report.guard(name, lambda n=name, m=mode, o=options: check_file(
            report, args.psdtool, n, write_with_magick(work, n, m, o), True))
    # GIMP's 16-bit RGB document: its layers (a mask and a group among them) at 8 bits a channel.
    gimp = os.path.join(work, "gimp_rgb16.psd")  # a copy: `layers` writes beside it
    shutil.copyfile(os.path.join(args.real_world, "rgb16_layers_gimp.psd"), gimp)
    report.guard("gimp_rgb16", lambda: check_file(report, args.psdtool, "gimp_rgb16", gimp, False))
    for name, mode, compression, depth in PSDTOOLS_CASES:
        # ImageMagick 6 reads psd-tools' CMYK layers as it reads its own: compared where it can.
        report.guard(name, lambda n=name, m=mode, c=compression, d=depth: check_file(
            report, args.psdtool, n, write_with_psdtools(work, n, m, c, d), d == 8))
    fixtures = os.path.join(work, "fixtures")
    run([args.fixtures, fixtures])
    with open(os.path.join(fixtures, "fixtures.json")) as listing:
        for fixture in json.load(listing):
            if fixture.get("layers"):
                name = fixture["name"]
                report.guard(name, lambda n=name: check_file(
                    report, args.psdtool, n, os.path.join(fixtures, n + ".psd"), True))
    report.finish()


if __name__ == "__main__":
    main()
