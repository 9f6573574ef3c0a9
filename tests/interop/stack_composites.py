"""psdtool's layer-stack renderer against psd-tools' composite(): every blend mode it draws,
with opacity, fill opacity, clipping, hidden layers and groups, on stacks of a few layers, and
the real-world samples whose layers it can draw. The same records go to both: psd-tools reads
them from a PSD file this test writes, the renderer (through the small render_stack program)
from a JSON description and raw samples. Each sample of the result, on white and with its
alpha, agrees within one step with psd-tools' floats as its composite_pil() turns them into
bytes (times 255, truncated)."""

import json
import os
import struct
import subprocess
import sys

from interop_common import Report, np, parse_args, psdtools_open
from psd_tools.api.layers import AdjustmentLayer, Group
from psd_tools.composite import composite, has_fill
from psd_tools.constants import SectionDivider, Tag

SEPARABLE = ["norm", "mul ", "scrn", "over", "dark", "lite", "diff", "smud", "div ", "idiv", "lddg", "lbrn",
             "hLit", "sLit", "vLit", "lLit", "pLit", "hMix", "fsub", "fdiv"]
WHOLE_PIXEL = ["dkCl", "lgCl"]
SECTION_KINDS = {"open": 1, "closed": 2, "end": 3}


# --- a minimal layered PSD writer (raw channels; groups and fill opacity as tagged blocks) ---

def pascal4(name):
    data = bytes([len(name)]) + name
    return data + b"\0" * (-len(data) % 4)


def tagged(key, data):
    return b"8BIM" + key + struct.pack(">I", len(data)) + data


def layer_record(record, grey):
    pixels = record.get("samples")
    height, width = (pixels.shape[0], pixels.shape[1]) if pixels is not None else (0, 0)
    top, left = record.get("top", 0), record.get("left", 0)
    ids = [-1, 0] if grey else [-1, 0, 1, 2]
    planes = []
    for channel in ids:
        if pixels is None:
            planes.append(b"")
        else:
            planes.append(np.ascontiguousarray(pixels[:, :, channel if channel >= 0 else -1]).tobytes())
    head = struct.pack(">iiiiH", top, left, top + height, left + width, len(ids))
    head += b"".join(struct.pack(">hI", channel, 2 + len(plane)) for channel, plane in zip(ids, planes))
    key = record.get("key", "norm").encode("ascii")
    flags = 0x02 if record.get("hidden") else 0
    head += b"8BIM" + key + bytes([record.get("opacity", 255), 1 if record.get("clipping") else 0, flags, 0])
    kind = record.get("kind", "layer")
    extra = struct.pack(">II", 0, 0) + pascal4(b"</Layer group>" if kind == "end" else b"layer")
    if kind != "layer":
        divider = struct.pack(">I", SECTION_KINDS[kind])
        if kind != "end":
            divider += b"8BIM" + key
        extra += tagged(b"lsct", divider)
    if record.get("fill", 255) != 255:
        extra += tagged(b"iOpa", bytes([record["fill"], 0, 0, 0]))
    head += struct.pack(">I", len(extra)) + extra
    data = b"".join(struct.pack(">H", 0) + plane for plane in planes)
    return head, data


def write_psd(path, width, height, records, grey=False):
    heads, datas = zip(*(layer_record(r, grey) for r in records))
    info = struct.pack(">h", len(records)) + b"".join(heads) + b"".join(datas)
    info += b"\0" * (len(info) % 2)
    layer_section = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    channels = 1 if grey else 3
    header = b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, height, width, 8, 1 if grey else 3)
    image = struct.pack(">H", 0) + b"\xff" * (width * height * channels)
    with open(path, "wb") as out:
        out.write(header + struct.pack(">II", 0, 0) + struct.pack(">I", len(layer_section)) + layer_section + image)


# --- the two renderings ---

def render_ours(renderer, work, name, width, height, records, grey, transparent):
    """The renderer's rows as height x width x channels, or the list of what it cannot draw."""
    layers = []
    for index, record in enumerate(records):
        entry = {k: v for k, v in record.items() if k != "samples"}
        if record.get("samples") is not None:
            raw = os.path.join(work, f"{name}-{index}.raw")
            record["samples"].astype(np.uint8).tofile(raw)
            entry.update(pixels=raw, height=record["samples"].shape[0], width=record["samples"].shape[1], grey=grey)
        layers.append(entry)
    description = os.path.join(work, f"{name}.json")
    with open(description, "w") as out:
        json.dump({"width": width, "height": height, "colour": not grey, "transparent": transparent,
                   "layers": layers}, out)
    result = os.path.join(work, f"{name}.out")
    proc = subprocess.run([renderer, description, result], capture_output=True, timeout=60)
    if proc.returncode == 3:
        return proc.stdout.decode().strip().splitlines()
    if proc.returncode != 0:
        raise ValueError(f"render_stack exited {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    channels = (1 if grey else 3) + (1 if transparent else 0)
    return np.fromfile(result, dtype=np.uint8).astype(np.int64).reshape(height, width, channels)


def theirs(psd):
    """psd-tools' composite as bytes: (on white, with alpha), truncated as composite_pil() does."""
    colour, _, alpha = composite(psd)
    on_white = colour * alpha + (1.0 - alpha)
    to_bytes = lambda x: (255 * np.asarray(x, dtype=np.float32)).astype(np.uint8).astype(np.int64)
    return to_bytes(on_white), to_bytes(np.concatenate([colour, alpha], axis=2))


def compare(report, renderer, work, name, width, height, records, grey=False):
    path = os.path.join(work, f"{name}.psd")
    write_psd(path, width, height, records, grey)
    compare_file(report, renderer, work, name, path, width, height, records, grey)


def compare_file(report, renderer, work, name, path, width, height, records, grey):
    white, with_alpha = theirs(psdtools_open(path))
    for transparent, expected in ((False, white), (True, with_alpha)):
        ours = render_ours(renderer, work, name, width, height, records, grey, transparent)
        if isinstance(ours, list):
            report.fail(name, "the renderer refused: " + "; ".join(ours))
            return
        if transparent:  # colour without alpha is anything: compare where there is some
            seen = expected[:, :, -1:] > 0
            ours = np.where(seen, ours, expected)
        report.checked += 1
        diff = np.abs(ours - expected)
        if diff.max(initial=0) > 1:
            where = np.argwhere(diff.max(axis=2) > 1)
            shown = ", ".join(f"(x={x}, y={y}) ours={ours[y, x].tolist()} psd-tools={expected[y, x].tolist()}"
                              for y, x in where[:4])
            kind = "with alpha" if transparent else "on white"
            report.fail(name, f"{kind}: {len(where)} pixels differ by more than 1: {shown}")


# --- the stacks ---

def gradient(width, height, channels, seed):
    """Samples over the whole range, 0 and 255 included, differing by channel."""
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    ramp = (x * 255 // max(width - 1, 1) + c * seed) % 256
    ramp = np.where((y + c) % 5 == 0, 255 - ramp, ramp)
    ramp = np.where((x + y + c) % 7 == 3, (c * 127 + seed) % 256 // 127 * 127, ramp)  # 0, 127, 254 steps
    return ramp


def with_alpha(colour, alpha):
    return np.concatenate([colour, alpha[:, :, None]], axis=2).astype(np.uint8)


def base_layer(width, height, channels):
    """Opaque above, alpha falling to nothing in the lowest rows."""
    y, x = np.mgrid[0:height, 0:width]
    alpha = np.where(y < height - 6, 255, np.clip(255 - (y - (height - 7)) * 42 - x, 0, 255))
    colour = np.transpose(gradient(height, width, channels, 61), (1, 0, 2))
    return with_alpha(colour, alpha)


def top_layer(width, height, channels):
    y, x = np.mgrid[0:height, 0:width]
    alpha = np.where(x % 9 == 0, 255, (y * 37 + x * 11) % 256)
    return with_alpha(gradient(width, height, channels, 97), alpha)


def mode_stacks(width, height, channels, modes):
    """Per mode: an opaque (partly transparent) base, the mode's layer over part of it (reaching
    past the canvas), with opacity and fill, and a small one of the mode on top."""
    for mode in modes:
        yield f"mode {mode.strip()}", [
            {"samples": base_layer(width, height, channels)},
            {"samples": top_layer(width + 4, height - 6, channels), "left": 3, "top": -2, "key": mode,
             "opacity": 230, "fill": 200},
            {"samples": top_layer(12, 10, channels)[::-1], "left": 20, "top": 5, "key": mode},
        ]


def structure_stacks(width, height, channels):
    base = base_layer(width, height, channels)
    top = top_layer(width, height, channels)
    small = top_layer(16, 12, channels)
    yield "clipping to a semi-transparent base", [
        {"samples": base},
        {"samples": small, "left": 4, "top": 8},
        {"samples": top, "key": "mul ", "clipping": True},
        {"samples": top[::-1], "key": "scrn", "clipping": True, "opacity": 128, "fill": 200},
        {"samples": small[:, ::-1], "left": 10, "top": 2, "key": "over"},
    ]
    yield "hidden layers and a clipped layer over a hidden base", [
        {"samples": base},
        {"samples": top, "key": "diff", "hidden": True},
        {"samples": small, "left": 2, "top": 2, "hidden": True},
        {"samples": top, "clipping": True},
        {"samples": small, "left": 20, "top": 10, "key": "lite"},
    ]
    for key in ("pass", "norm", "mul ", "over"):
        yield f"group {key.strip()} at opacity 170", [
            {"samples": base},
            {"kind": "end"},
            {"samples": top, "key": "mul ", "opacity": 200},
            {"samples": small, "left": 8, "top": 4, "key": "scrn", "fill": 150},
            {"kind": "open", "key": key, "opacity": 170},
        ]
    yield "nested groups, clipped group, hidden group", [
        {"samples": base},
        {"kind": "end"},
        {"samples": top, "key": "lbrn"},
        {"kind": "end"},
        {"samples": small, "left": 1, "top": 1, "key": "hLit"},
        {"samples": top[::-1], "key": "pLit", "clipping": True},
        {"kind": "closed", "key": "pass", "opacity": 200},
        {"kind": "end"},
        {"samples": small, "key": "div "},
        {"kind": "open", "key": "norm", "clipping": True},
        {"kind": "end"},
        {"samples": top, "key": "fdiv"},
        {"kind": "open", "key": "pass", "hidden": True},
        {"kind": "open", "key": "norm", "fill": 128},
        {"samples": small[::-1], "left": 12, "top": 9, "key": "sLit", "opacity": 90},
    ]


# --- the real-world samples ---

def has_real_mask(layer):
    """An enabled mask that hides something: not one of no pixels whose default colour leaves all."""
    if not layer.has_mask() or layer.mask.disabled:
        return False
    mask = layer.mask
    return mask.width * mask.height > 0 or mask.background_color != 255


def draws_vector_mask(layer):
    """A vector mask psd-tools applies: a shape layer's stored pixels already follow its path, and
    psd-tools draws those (composite's _get_mask); the renderer is told only of the others."""
    if not layer.has_vector_mask() or layer.vector_mask.disabled:
        return False
    return not layer.has_pixels() or (not has_fill(layer) and layer.has_mask() and not layer.mask._has_real())


def sample_records(psd):
    """The file's layer records, bottom first, as the renderer takes them, from psd-tools' reading."""
    layers = {id(layer._record): layer for layer in psd.descendants()}
    grey = psd.channels == 1 or psd._record.header.color_mode == 1
    records = []
    for raw in psd._record.layer_and_mask_information.layer_info.layer_records:
        divider = raw.tagged_blocks.get_data(Tag.SECTION_DIVIDER_SETTING) if raw.tagged_blocks else None
        kind = "layer"
        if divider is not None and divider.kind == SectionDivider.BOUNDING_SECTION_DIVIDER:
            records.append({"kind": "end"})
            continue
        if divider is not None and divider.kind in (SectionDivider.OPEN_FOLDER, SectionDivider.CLOSED_FOLDER):
            kind = "open" if divider.kind == SectionDivider.OPEN_FOLDER else "closed"
        layer = layers[id(raw)]
        record = {"kind": kind, "left": layer.left, "top": layer.top, "opacity": layer.opacity,
                  "fill": layer.tagged_blocks.get_data(Tag.BLEND_FILL_OPACITY, 255), "clipping": layer.clipping_layer,
                  "hidden": not layer.visible, "key": layer.blend_mode.value.decode("ascii"),
                  "mask": has_real_mask(layer), "effects": layer.has_effects(),
                  "type": layer.kind == "type", "vectorMask": draws_vector_mask(layer),
                  "adjustment": isinstance(layer, AdjustmentLayer)}
        if not isinstance(layer, Group) and layer.width > 0 and layer.height > 0:
            colour, shape = layer.numpy("color"), layer.numpy("shape")
            if colour is not None:
                if shape is None:
                    shape = np.ones(colour.shape[:2] + (1,), dtype=np.float32)
                record["samples"] = np.round(np.concatenate([colour, shape], axis=2) * 255).astype(np.uint8)
        records.append(record)
    return records, grey


def compare_samples(report, renderer, work, samples):
    if not os.path.isdir(samples):
        print(f"stack_composites: no samples at {samples}; the real-world files are left out")
        return
    for name in sorted(os.listdir(samples)):
        path = os.path.join(samples, name)
        if not name.endswith((".psd", ".psb")):
            continue
        psd = psdtools_open(path)
        if psd.depth != 8 or psd._record.header.color_mode not in (1, 3) or len(psd) == 0:
            continue
        records, grey = sample_records(psd)
        if grey and any(r.get("samples") is not None and r["samples"].shape[2] != 2 for r in records):
            continue
        ours = render_ours(renderer, work, name, psd.width, psd.height, records, grey, False)
        if isinstance(ours, list):
            print(f"stack_composites: {name}: not rendered ({'; '.join(ours)})")
            continue
        print(f"stack_composites: {name}: compared")
        compare_file(report, renderer, work, name, path, psd.width, psd.height, records, grey)


def main():
    args = parse_args(["--renderer", "--samples"])
    report = Report("psdtool's layer-stack renderer against psd-tools' composite()")
    width, height = 40, 30
    stacks = list(mode_stacks(width, height, 3, SEPARABLE + WHOLE_PIXEL)) + list(structure_stacks(width, height, 3))
    for name, records in stacks:
        report.guard(name, lambda: compare(report, args.renderer, args.work, name.replace(" ", "_"), width,
                                           height, records))
    # psd-tools cannot weigh whole pixels of one channel (darker / lighter colour), so grey has the rest
    for name, records in mode_stacks(width, height, 1, SEPARABLE):
        report.guard("grey " + name, lambda: compare(report, args.renderer, args.work,
                                                     "grey_" + name.replace(" ", "_"), width, height, records,
                                                     grey=True))
    report.guard("samples", lambda: compare_samples(report, args.renderer, args.work, args.samples))
    report.finish()


if __name__ == "__main__":
    main()
