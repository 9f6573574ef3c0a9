"""Layered files written by `psdtool create --layer` and `--manifest`: psd-tools must see every
layer's rectangle, opacity, clipping, blend key and channel pixels; ImageMagick the composite and
each layer it reads; psdtool's own layer path the same layers."""

import json
import os

from interop_common import (Image, PsdTool, Report, as_hwc, magick_layer_count, magick_layer_geometry,
                            magick_pixels, np, parse_args, psdtools_open_noting_complaints, run)


def pattern(width, height, channels, seed):
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    values = (x * 31 + y * 67 + c * 101 + (x * y) % 5 * 17 + seed) % 256
    return np.where(y % 4 == 2, (c * 60 + seed) % 256, values)


class LayerInput:
    """One layer as given to psdtool: its file, place, look, and the planes it must become."""

    def __init__(self, directory, name, kind, width, height, left=0, top=0, seed=0,
                 opacity=255, clipping=0, blend="norm"):
        self.left, self.top, self.opacity, self.clipping, self.blend = left, top, opacity, clipping, blend
        self.width, self.height = (0, 0) if kind == "empty" else (width, height)
        self.path = None
        if kind == "empty":
            self.colour, self.alpha = np.zeros((0, 0, 1), np.int64), np.zeros((0, 0), np.int64)
            return
        alpha = pattern(width, height, 1, seed + 5)[..., 0]
        alpha[0, :] = 0  # wholly transparent pixels survive too
        if kind == "grey":
            colour, alpha, mode, ext = pattern(width, height, 1, seed), None, "L", ".pgm"
        elif kind == "greyA":
            colour, mode, ext = pattern(width, height, 1, seed), "LA", ".png"
        elif kind == "rgb":
            colour, alpha, mode, ext = pattern(width, height, 3, seed), None, "RGB", ".ppm"
        elif kind in ("rgbA", "rgbA_interlaced"):
            colour, mode, ext = pattern(width, height, 3, seed), "RGBA", ".png"
        elif kind in ("greyA_pam", "rgbA_pam"):
            colour, mode, ext = pattern(width, height, 1 if kind == "greyA_pam" else 3, seed), None, ".pam"
        else:
            raise ValueError(kind)
        self.path = os.path.join(directory, name + ext)
        stacked = colour if alpha is None else np.concatenate([colour, alpha[..., None]], axis=-1)
        if mode is None:  # PAM with alpha, written by hand
            tuple_type = "GRAYSCALE_ALPHA" if stacked.shape[-1] == 2 else "RGB_ALPHA"
            with open(self.path, "wb") as out:
                out.write(f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {stacked.shape[-1]}\nMAXVAL 255\n"
                          f"TUPLTYPE {tuple_type}\nENDHDR\n".encode())
                out.write(stacked.astype(np.uint8).tobytes())
        else:
            Image.fromarray(stacked.astype(np.uint8).squeeze(), mode).save(self.path)
        if kind == "rgbA_interlaced":  # rows filled in passes: read whole, then taken apart
            run(["convert", self.path, "-interlace", "PNG", f"PNG32:{self.path}"])
        self.colour = colour
        self.alpha = np.full((height, width), 255, np.int64) if alpha is None else alpha

    def as_argument(self):
        return f"{self.path}@{self.left},{self.top}"


def blend_on_white(width, height, channels, layers):
    """Normal blending, bottom first, on white: weight = alpha x opacity / 255, each step rounded."""
    canvas = np.full((height, width, channels), 255, np.int64)
    for layer in layers:
        if layer.width == 0:
            continue
        colour = layer.colour if layer.colour.shape[-1] == channels else np.repeat(layer.colour, channels, axis=-1)
        weight = (layer.alpha * layer.opacity + 127) // 255
        for y in range(max(0, layer.top), min(height, layer.top + layer.height)):
            for x in range(max(0, layer.left), min(width, layer.left + layer.width)):
                w = weight[y - layer.top, x - layer.left]
                if w:
                    c = colour[y - layer.top, x - layer.left]
                    canvas[y, x] = (c * w + canvas[y, x] * (255 - w) + 127) // 255
    return canvas


def psdtools_layer_planes(peer, index, record):
    """Channel id -> height x width plane of layer index as psd-tools decodes it."""
    data = peer._record.layer_and_mask_information.layer_info.channel_image_data[index]
    planes = {}
    for info, channel in zip(record.channel_info, data):
        raw = channel.get_data(record.width, record.height, 8)
        planes[int(info.id)] = np.frombuffer(raw, np.uint8).astype(np.int64).reshape(record.height, record.width)
    return planes


def check_file(report, tool, name, psd, layers, composite, channels, tolerance=0):
    peer, complaints = psdtools_open_noting_complaints(psd)
    report.expect(name, not complaints, f"psd-tools complains: {complaints}")
    records = peer._record.layer_and_mask_information.layer_info.layer_records
    report.expect(name, len(records) == len(layers), f"psd-tools finds {len(records)} layers of {len(layers)}")
    ids = [-1, 0] if channels == 1 else [-1, 0, 1, 2]
    for i, (layer, record) in enumerate(zip(layers, records)):
        subject = f"{name} layer {i}"
        rect = (record.left, record.top, record.right, record.bottom)
        wanted = (layer.left, layer.top, layer.left + layer.width, layer.top + layer.height)
        report.expect(subject, rect == wanted, f"psd-tools bbox {rect}, expected {wanted}")
        look = (record.opacity, int(record.clipping), record.blend_mode.value)
        report.expect(subject, look == (layer.opacity, layer.clipping, layer.blend.encode()),
                      f"psd-tools (opacity, clipping, blend) {look}")
        planes = psdtools_layer_planes(peer, i, record)
        report.expect(subject, sorted(planes) == ids, f"channel ids {sorted(planes)}")
        if layer.width == 0:
            continue
        colour = layer.colour if layer.colour.shape[-1] == channels else np.repeat(layer.colour, channels, axis=-1)
        theirs = as_hwc(np.stack([planes[k] for k in ids[1:]], axis=-1))
        report.same_pixels(subject, "psd-tools channels", theirs, "input", colour)
        report.same_pixels(subject, "psd-tools transparency", as_hwc(planes[-1]), "input alpha", as_hwc(layer.alpha))
        # our own layer path
        out = psd + f".layer{i}.png"
        run([tool.path, "export", psd, out, "--layer", str(i)])
        with Image.open(out) as img:
            ours = as_hwc(np.array(img))
        report.same_pixels(subject, "psdtool export --layer", ours, "input",
                           np.concatenate([colour, as_hwc(layer.alpha)], axis=-1))

    height, width = composite.shape[:2]
    layout = "gray" if channels == 1 else "rgb"
    report.same_pixels(name, "ImageMagick composite", magick_pixels(psd, width, height, layout), "expected", composite,
                       tolerance=tolerance)
    # ImageMagick lists only the layers that have pixels.
    shown = [layer for layer in layers if layer.width > 0]
    count = magick_layer_count(psd)
    if report.expect(name, count == len(shown), f"ImageMagick reads {count} layers of {len(shown)}"):
        for k, layer in enumerate(shown):
            subject = f"{name} ImageMagick layer {k}"
            geometry = magick_layer_geometry(psd, k)
            report.expect(subject, geometry == (layer.width, layer.height, layer.left, layer.top),
                          f"ImageMagick geometry {geometry}")
            colour = layer.colour if layer.colour.shape[-1] == channels else np.repeat(layer.colour, channels, axis=-1)
            pixels = magick_pixels(psd, layer.width, layer.height, "rgba", frame=k + 1)
            report.same_pixels(subject, "ImageMagick layer colour", pixels[..., :channels], "input", colour)
            # ImageMagick folds the layer's opacity into the alpha it hands out.
            alpha = layer.alpha * layer.opacity / 255
            off = np.abs(pixels[..., 3] - alpha) > 1
            report.expect(subject, not off.any(), f"ImageMagick alpha differs from alpha x opacity at "
                          f"{np.argwhere(off)[:3].tolist()}")


def case_layers(work):
    """name -> (layers, explicit composite kind or None, channels, canvas for a manifest or None)."""
    d = work
    dozen = [LayerInput(d, f"dozen{k}", "rgbA" if k % 2 else "rgb", 5 + k, 4 + (k * 3) % 7,
                        left=k * 3 - 4, top=(k * 5) % 11 - 2, seed=k * 9) for k in range(12)]
    return {
        "grey_offsets_alpha": ([LayerInput(d, "g0", "grey", 23, 17, seed=1),
                                LayerInput(d, "g1", "greyA", 9, 6, left=-3, top=12, seed=2),
                                LayerInput(d, "g2", "greyA", 12, 12, left=15, top=-4, seed=3)], None, 1, None),
        "rgb_offsets_alpha": ([LayerInput(d, "c0", "rgb", 31, 19, seed=4),
                               LayerInput(d, "c1", "rgbA", 14, 9, left=20, top=13, seed=5),
                               LayerInput(d, "c2", "greyA", 6, 7, left=-2, top=-3, seed=6)], None, 3, None),
        "rgb_dozen_layers": (dozen, None, 3, None),
        "alpha_from_interlaced_png_and_pam": ([LayerInput(d, "i0", "rgbA_interlaced", 13, 11, seed=11),
                                               LayerInput(d, "i1", "rgbA_pam", 7, 5, left=4, top=3, seed=12),
                                               LayerInput(d, "i2", "greyA_pam", 5, 6, left=-1, top=6, seed=13)],
                                              None, 3, None),
        "manifest_with_empty_layer": ([LayerInput(d, "m0", "rgbA", 16, 12, seed=7),
                                       LayerInput(d, "m1", "empty", 0, 0, left=3, top=4),
                                       LayerInput(d, "m2", "rgb", 5, 5, left=8, top=6, seed=8, opacity=128,
                                                  clipping=1, blend="mul ")], "rgb", 3, (20, 15)),
        "grey_manifest_composite_from_layers": ([LayerInput(d, "n0", "grey", 10, 10, seed=9),
                                                 LayerInput(d, "n1", "empty", 0, 0),
                                                 LayerInput(d, "n2", "greyA", 6, 4, left=5, top=7, seed=10,
                                                            opacity=77)], None, 1, (12, 12)),
    }


def check_case(report, tool, work, name, spec):
    layers, explicit, channels, canvas = spec
    psd = os.path.join(work, name + ".psd")
    composite = None
    image_arg = []
    if explicit:
        w, h = canvas
        composite = pattern(w, h, 3, 42)
        image = os.path.join(work, name + ".composite.ppm")
        Image.fromarray(composite.astype(np.uint8), "RGB").save(image)
        image_arg = [image]
    if canvas is None:
        width = max(l.left + l.width for l in layers if l.width)
        height = max(l.top + l.height for l in layers if l.width)
        run([tool.path, "create", psd, *image_arg] + sum((["--layer", l.as_argument()] for l in layers), []))
    else:
        width, height = canvas
        manifest = {"source": "test", "width": width, "height": height, "bitsPerPixel": 8 * channels,
                    "composite": os.path.basename(image_arg[0]) if image_arg else None,
                    "layers": [{"index": k, "file": os.path.basename(l.path) if l.path else None, "left": l.left,
                                "top": l.top, "width": l.width, "height": l.height, "opacity": l.opacity,
                                "clipping": l.clipping, "blendMode": l.blend} for k, l in enumerate(layers)]}
        path = os.path.join(work, name + ".manifest.json")
        with open(path, "w") as out:
            json.dump(manifest, out)
        run([tool.path, "create", psd, "--manifest", path])
    # psdtool renders the stack in floating point and rounds once; the
    # reference rounds after every layer.
    tolerance = 0
    if composite is None:
        composite = blend_on_white(width, height, channels, layers)
        tolerance = 1
    check_file(report, tool, name, psd, layers, composite, channels, tolerance)


def main():
    args = parse_args()
    tool = PsdTool(args.psdtool)
    report = Report("layered PSD files written by psdtool create")
    for name, spec in case_layers(args.work).items():
        report.guard(name, lambda n=name, s=spec: check_case(report, tool, args.work, n, s))
    report.finish()


if __name__ == "__main__":
    main()
