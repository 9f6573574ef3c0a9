"""PNG files psdtool writes, of every kind (1-bit, 8- and 16-bit grey, grey+alpha, palette,
RGB, RGBA, with and without pHYs) at every --png-level: PIL and ImageMagick read back the
pixels the fixture writer meant, and one thread gives the same bytes as three."""

import json
import os

from interop_common import Report, magick_pixels, np, parse_args, read_pam, run
from PIL import Image

LEVELS = ("fast", "default", "small")


def as_rgba(pixels, depth):
    """Grey, grey+alpha, RGB or RGBA as RGBA, opaque where there was no alpha."""
    channels = pixels.shape[-1]
    opaque = np.full(pixels.shape[:2] + (1,), 65535 if depth == 16 else 255, dtype=np.int64)
    colour = np.repeat(pixels[..., :1], 3, axis=-1) if channels <= 2 else pixels[..., :3]
    alpha = pixels[..., -1:] if channels in (2, 4) else opaque
    return np.concatenate([colour, alpha], axis=-1)


def pil_pixels(png):
    with Image.open(png) as img:
        img.load()
        if img.mode in ("I", "I;16"):
            grey = np.array(img, dtype=np.int64)[..., None]
            return as_rgba(grey, 16), img.info.get("dpi")
        if img.mode in ("1", "P"):
            img = img.convert("RGBA")
        return as_rgba(np.array(img).astype(np.int64).reshape(img.height, img.width, -1), 8), img.info.get("dpi")


def export(psdtool, psd, out, level, threads, layer=None):
    cmd = [psdtool, "export", psd, out, "--png-level", level, "--threads", threads]
    cmd += ["--layer", layer] if layer is not None else ["--as-stored"]
    run(cmd)
    with open(out, "rb") as f:
        return f.read()


def check(report, psdtool, work, name, psd, truth, depth, dpi, layer=None):
    for level in LEVELS:
        subject = f"{name} {level}" + (f" layer {layer}" if layer is not None else "")
        one = export(psdtool, psd, os.path.join(work, f"{name}.{level}.1.png"), level, 1, layer)
        png = os.path.join(work, f"{name}.{level}.3.png")
        three = export(psdtool, psd, png, level, 3, layer)
        report.expect(subject, one == three, "one thread and three wrote different bytes")
        ours, seen_dpi = pil_pixels(png)
        report.same_pixels(subject, "PIL", ours, "writer", truth)
        height, width = truth.shape[:2]
        magick = magick_pixels(png, width, height, "rgba", depth)
        report.same_pixels(subject, "ImageMagick", magick, "writer", truth)
        if dpi is not None:
            report.expect(subject, seen_dpi is not None and round(seen_dpi[0]) == dpi[0] and round(seen_dpi[1]) == dpi[1],
                          f"PIL reads {seen_dpi} dpi, expected {dpi}")


def main():
    args = parse_args(extra=("--fixtures",))
    directory = os.path.join(args.work, "fixtures")
    run([args.fixtures, directory])
    report = Report("PNG files psdtool writes, read by PIL and ImageMagick")
    for fixture in json.load(open(os.path.join(directory, "fixtures.json"))):
        name = fixture["name"]
        if fixture["mode"] == 4 or fixture["width"] > 16000:
            continue  # CMYK comes out as RGB, which the RGB fixtures cover; ImageMagick stops at 16000 pixels
        psd = os.path.join(directory, name + ".psd")
        pixels, _ = read_pam(open(os.path.join(directory, name + ".pam"), "rb").read())
        depth = fixture["depth"] if fixture["mode"] == 1 else 8
        dpi = (fixture["xdpi"], fixture["ydpi"]) if "xdpi" in fixture else None
        report.guard(name, lambda: check(report, args.psdtool, args.work, name, psd, as_rgba(pixels, depth), depth, dpi))
    report.finish()


if __name__ == "__main__":
    main()
