"""`layers` -> edit -> `create --manifest` read back by psd-tools: the rebuilt file's stored
composite shows the edit (psd-tools' render of its layers, within 1 per channel), an unedited
round trip keeps the composite's pixels exactly, a GIMP file's names, hidden layers and
groups come back as psd-tools reads them, a file without a real composite exports as psd-tools
renders it, and a transparent composite comes back on white."""

import json
import os
import subprocess
import zlib

import numpy as np
from PIL import Image

from interop_common import Report, parse_args, psdtools_open, run

# Bottom first: (name, kind, blend key, opacity, hidden); groups by their markers.
STACK = [
    ("paper", "layer", "norm", 255, False),
    ("shade", "layer", "mul ", 160, False),
    ("group end", "groupEnd", "norm", 255, False),
    ("glow", "layer", "scrn", 255, False),
    ("ink", "layer", "over", 200, False),
    ("inner", "groupOpen", "norm", 230, False),
    ("ghost", "layer", "diff", 255, True),
]
WIDTH, HEIGHT = 24, 16


def crc(path):
    with open(path, "rb") as f:
        return f"crc32:{zlib.crc32(f.read()) & 0xffffffff:08x}"


def rgba_layer(seed, opaque):
    rng = np.random.default_rng(seed)
    pixels = rng.integers(0, 256, (HEIGHT, WIDTH, 4), dtype=np.uint8)
    if opaque:
        pixels[..., 3] = 255
    return pixels


def create(tool, out, manifest, *extra):
    proc = subprocess.run([tool, "create", out, "--manifest", manifest, *extra], capture_output=True, timeout=60)
    if proc.returncode != 0:
        raise ValueError(f"create {out} exited {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    return proc.stderr.decode(errors="replace")


def stored_and_rendered(path):
    """The file's stored composite and psd-tools' render of its layers, as RGB arrays."""
    psd = psdtools_open(path)
    stored = np.array(psd.topil().convert("RGB")).astype(np.int64)
    rendered = np.array(psd.composite(force=True).convert("RGB")).astype(np.int64)
    return stored, rendered


def complete_manifest(path, source):
    """Adds what an older `layers` leaves out (names, kinds, hidden, masks, checksums, and the
    look of group markers, which its loads do not read) from `source`."""
    with open(path) as f:
        manifest = json.load(f)
    folder = os.path.dirname(path)
    if manifest.get("compositeChecksum") is None:
        manifest["compositeChecksum"] = crc(os.path.join(folder, manifest["composite"]))
    for entry, given in zip(manifest["layers"], source["layers"]):
        for key in ("name", "kind", "hidden", "sectionBlendMode", "mask"):
            if key in given:
                entry[key] = given[key]
        if entry.get("file") is None:
            for key in ("blendMode", "opacity", "clipping"):
                if key in given:
                    entry[key] = given[key]
        if entry.get("file") and entry.get("checksum") is None:
            entry["checksum"] = crc(os.path.join(folder, entry["file"]))
    with open(path, "w") as f:
        json.dump(manifest, f)
    return manifest


def check_edit(report, tool, work):
    layers = []
    for i, (name, kind, blend, opacity, hidden) in enumerate(STACK):
        entry = {"name": name, "kind": kind, "blendMode": blend, "opacity": opacity, "hidden": hidden,
                 "left": 0, "top": 0}
        if kind == "layer":
            entry["file"] = f"in-{i}.png"
            Image.fromarray(rgba_layer(i, i == 0), "RGBA").save(os.path.join(work, entry["file"]))
        else:
            entry["file"] = None
            entry["sectionBlendMode"] = blend
        layers.append(entry)
    source = {"width": WIDTH, "height": HEIGHT, "composite": None, "layers": layers}
    with open(os.path.join(work, "source.json"), "w") as f:
        json.dump(source, f)
    first = os.path.join(work, "first.psd")
    create(tool, first, os.path.join(work, "source.json"))
    stored, rendered = stored_and_rendered(first)
    report.same_pixels("rendered without a composite", "stored composite", stored, "psd-tools render", rendered,
                       tolerance=1)

    apart = os.path.join(work, "apart")
    run([tool, "layers", first, apart])
    manifest_path = os.path.join(apart, "manifest.json")
    complete_manifest(manifest_path, source)

    same = os.path.join(work, "same.psd")
    note = create(tool, same, manifest_path)
    report.expect("unedited", "changed" not in note, f"a note on an unedited round trip: {note}")
    report.same_pixels("unedited", "rebuilt composite", stored_and_rendered(same)[0], "first composite", stored)

    edited = os.path.join(apart, "layer-001.png")
    Image.fromarray(255 - np.array(Image.open(edited)), "RGBA").save(edited)
    changed = os.path.join(work, "changed.psd")
    note = create(tool, changed, manifest_path)
    report.expect("edited", "layer-001.png changed: the composite was rendered from the layers" in note,
                  f"stderr: {note}")
    stored, rendered = stored_and_rendered(changed)
    report.same_pixels("edited", "stored composite", stored, "psd-tools render", rendered, tolerance=1)
    report.expect("edited", np.abs(stored - stored_and_rendered(same)[0]).max() > 8, "the edit does not show")


def tree(layers):
    return [(layer.name, layer.visible, layer.is_group(), tree(list(layer)) if layer.is_group() else None)
            for layer in layers]


def check_names(report, tool, work, sample):
    apart = os.path.join(work, "gimp")
    run([tool, "layers", sample, apart])
    manifest_path = os.path.join(apart, "manifest.json")
    original = psdtools_open(sample)
    records = original._record.layer_and_mask_information.layer_info.layer_records
    kinds = {0: "layer", 1: "groupOpen", 2: "groupClosed", 3: "groupEnd"}
    given = []
    for record in records:
        divider = record.tagged_blocks.get_data(b"lsct") if record.tagged_blocks else None
        entry = {"name": record.tagged_blocks.get_data(b"luni") or record.name,
                 "blendMode": record.blend_mode.value.decode("latin-1"), "opacity": record.opacity,
                 "clipping": int(record.clipping),
                 "hidden": not record.flags.visible,  # psd-tools' flag is "shown"
                 "kind": kinds.get(int(divider.kind), "layer") if divider is not None else "layer"}
        if record.mask_data is not None:
            m = record.mask_data
            entry["mask"] = {"left": m.left, "top": m.top, "width": m.right - m.left, "height": m.bottom - m.top,
                             "defaultColor": m.background_color}
        if divider is not None and divider.blend_mode is not None:
            entry["sectionBlendMode"] = divider.blend_mode.value.decode("latin-1")
        given.append(entry)
    complete_manifest(manifest_path, {"layers": given})
    rebuilt = os.path.join(work, "gimp-rebuilt.psd")
    note = create(tool, rebuilt, manifest_path)
    report.expect("gimp", "its mask is not kept" in note, f"no note of the mask: {note}")
    theirs, ours = tree(list(original)), tree(list(psdtools_open(rebuilt)))
    report.checked += 1
    report.expect("gimp", ours == theirs, f"psd-tools reads {ours}, the original {theirs}")


def check_no_real_composite(report, tool, work, sample):
    out = os.path.join(work, "no-real.png")
    proc = subprocess.run([tool, "export", sample, out], capture_output=True, timeout=60)
    note = proc.stderr.decode(errors="replace")
    report.expect("no real composite", proc.returncode == 0 and "rendered from its layers" in note, f"stderr: {note}")
    ours = np.array(Image.open(out).convert("RGB")).astype(np.int64)
    theirs = np.array(psdtools_open(sample).composite(force=True).convert("RGB")).astype(np.int64)
    report.same_pixels("no real composite", "psdtool export", ours, "psd-tools render", theirs, tolerance=1)


def check_transparent_composite(report, tool, work, sample):
    """A transparent composite through layers and create: its colours come back on white."""
    apart = os.path.join(work, "transparent")
    run([tool, "layers", sample, apart])
    rebuilt = os.path.join(work, "transparent.psd")
    create(tool, rebuilt, os.path.join(apart, "manifest.json"))
    rgba = np.array(psdtools_open(sample).topil().convert("RGBA")).astype(np.int64)
    alpha = rgba[..., 3:] / 255.0
    on_white = np.floor(rgba[..., :3] * alpha + 255 * (1 - alpha) + 0.5).astype(np.int64)
    ours = np.array(psdtools_open(rebuilt).topil().convert("RGB")).astype(np.int64)
    report.same_pixels("transparent composite", "rebuilt composite", ours, "original on white", on_white, tolerance=1)


def main():
    args = parse_args(extra=("--sample", "--no-real-composite", "--transparent-composite"))
    report = Report("layers -> edit -> create --manifest, read back by psd-tools")
    report.guard("edited stack", lambda: check_edit(report, args.psdtool, args.work))
    report.guard("gimp names", lambda: check_names(report, args.psdtool, args.work, args.sample))
    report.guard("no real composite",
                 lambda: check_no_real_composite(report, args.psdtool, args.work, args.no_real_composite))
    report.guard("transparent composite",
                 lambda: check_transparent_composite(report, args.psdtool, args.work, args.transparent_composite))
    report.finish()


if __name__ == "__main__":
    main()
