"""Shared helpers of the interop tests: running psdtool and the peer readers
(ImageMagick, psd-tools), reading their pixels into arrays, and collecting
mismatches so that one run reports all of them."""

import argparse
import json
import logging
import os
import shutil
import struct
import subprocess
import sys
import warnings

MISSING_PEER_HINT = "install it with: apt-get install -y imagemagick python3-psd-tools python3-numpy python3-pil"

try:
    import numpy as np
    from PIL import Image
    from psd_tools import PSDImage
    from psd_tools.compression import decode_rle
except ImportError as error:  # the interpreter is not the one that carries the peers
    sys.exit(f"interop: {sys.executable} cannot import {error.name}; {MISSING_PEER_HINT}")

# psd-tools warns about every file without layers and logs what it dislikes in peers' layer
# sections; the tests read composites and report mismatches themselves.
warnings.filterwarnings("ignore")
logging.getLogger("psd_tools").setLevel(logging.CRITICAL)


def parse_args(extra=()):
    parser = argparse.ArgumentParser()
    parser.add_argument("--psdtool", required=True)
    parser.add_argument("--work", required=True, help="scratch directory, emptied first")
    for name in extra:
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    for option in ("psdtool", "fixtures"):
        path = getattr(args, option, None)
        if path is not None and not os.access(path, os.X_OK):
            sys.exit(f"interop: --{option} {path} is not an executable; build it first")
    for tool in ("convert", "identify"):
        if shutil.which(tool) is None:
            sys.exit(f"interop: ImageMagick's `{tool}` is not on PATH; {MISSING_PEER_HINT}")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    return args


def run(cmd):
    """Runs a command and returns its stdout bytes; a failure raises with stderr."""
    proc = subprocess.run([str(c) for c in cmd], capture_output=True, timeout=60)
    if proc.returncode != 0:
        raise CommandFailed(f"`{' '.join(map(str, cmd))}` exited {proc.returncode}: "
                            f"{proc.stderr.decode(errors='replace').strip()}")
    return proc.stdout


class CommandFailed(Exception):
    pass


def read_pam(data):
    """P7 bytes -> (array height x width x depth, tuple type)."""
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    lines = data[:end].decode("ascii").split("\n")
    if lines[0] != "P7":
        raise ValueError("not a PAM file")
    fields = dict(line.split(" ", 1) for line in lines[1:] if " " in line)
    width, height = int(fields["WIDTH"]), int(fields["HEIGHT"])
    depth, maxval = int(fields["DEPTH"]), int(fields["MAXVAL"])
    dtype = ">u2" if maxval > 255 else "u1"
    samples = np.frombuffer(data[end:], dtype=dtype)
    expected = width * height * depth
    if samples.size != expected:
        raise ValueError(f"PAM holds {samples.size} samples, its header promises {expected}")
    return samples.reshape(height, width, depth).astype(np.int64), fields.get("TUPLTYPE", "")


def write_pnm(path, array, maxval=255):
    """Writes a 2-D grey array as PGM, 3-channel as PPM, a boolean array as PBM (True = black)."""
    height, width = array.shape[:2]
    dtype = ">u2" if maxval > 255 else "u1"
    if array.dtype == bool:
        rows = np.packbits(array, axis=1)
        head, body = f"P4\n{width} {height}\n", rows.tobytes()
    elif array.ndim == 2:
        head, body = f"P5\n{width} {height}\n{maxval}\n", array.astype(dtype).tobytes()
    else:
        head, body = f"P6\n{width} {height}\n{maxval}\n", array.astype(dtype).tobytes()
    with open(path, "wb") as out:
        out.write(head.encode("ascii") + body)


def psd_header(path):
    """(channels, height, width, depth, mode) from a PSD file's header."""
    with open(path, "rb") as f:
        head = f.read(26)
    if len(head) < 26 or head[:4] != b"8BPS":
        raise ValueError(f"{path} is not a PSD file")
    return struct.unpack(">hIIhh", head[12:26])


def section_offsets(data):
    """Offsets of a PSD file's colour mode data, image resources, layer and mask information
    and image data (each section's length field; the image data's compression word)."""
    offsets = [26]
    for _ in range(3):
        at = offsets[-1]
        offsets.append(at + 4 + struct.unpack(">I", data[at:at + 4])[0])
    return offsets


def packed_row_counts(data):
    """(offset of the first packed row, byte counts of all rows) of a run-length composite,
    or None when it is raw."""
    at = section_offsets(data)[3]
    if struct.unpack(">H", data[at:at + 2])[0] == 0:
        return None
    channels, height = struct.unpack(">hI", data[12:18])
    rows = channels * height
    return at + 2 + 2 * rows, struct.unpack(f">{rows}H", data[at + 2:at + 2 + 2 * rows])


def first_packed_row(path):
    """The first run-length coded row of a PSD file's composite, or None when it is raw."""
    data = open(path, "rb").read()
    packed = packed_row_counts(data)
    return None if packed is None else data[packed[0]:packed[0] + packed[1][0]]


def composite_data_end(path):
    """Where a run-length composite's last packed row ends, from the byte-count table."""
    start, counts = packed_row_counts(open(path, "rb").read())
    return start + sum(counts)


def layer_section_length(path):
    data = open(path, "rb").read()
    at = section_offsets(data)[2]
    return struct.unpack(">I", data[at:at + 4])[0]


def pattern(width, height, channels, seed):
    """Samples that vary by pixel and channel; every third row is constant (repeat runs)."""
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    values = (x * 29 + y * 71 + c * 113 + (x * y) % 7 * 13 + seed) % 256
    constant = (c * 70 + y * 11 + seed) % 256
    return np.where(y % 3 == 1, constant, values)


def as_hwc(array):
    """Any image array -> int64 height x width x channels."""
    array = np.asarray(array).astype(np.int64)
    return array[:, :, None] if array.ndim == 2 else array


class PsdTool:
    def __init__(self, path):
        self.path = path

    def info(self, psd, layer=None):
        cmd = [self.path, "info", psd, "--json"]
        if layer is not None:
            cmd += ["--layer", layer]
        return json.loads(run(cmd))

    def export_png(self, psd, png, as_stored=True):
        """Exports to PNG (the samples as stored unless as_stored is False) and returns
        (pixels, PIL mode, palette as RGB rows or None)."""
        run([self.path, "export", psd, png, "--format", "png"] + (["--as-stored"] if as_stored else []))
        with Image.open(png) as img:
            img.load()
            palette = None
            if img.mode == "P":
                palette = np.array(img.getpalette()[:768], dtype=np.int64).reshape(-1, 3)
                pixels = as_hwc(np.array(img.convert("RGB")))
            elif img.mode == "1":  # compared as grey 0/255; the mode is checked on its own
                pixels = as_hwc(np.array(img.convert("L")))
            else:
                pixels = as_hwc(np.array(img))
            return pixels, img.mode, palette

    def export_pam(self, psd):
        """Exports the samples as stored as PAM to stdout; returns (pixels, tuple type)."""
        return read_pam(run([self.path, "export", psd, "-", "--as-stored"]))

    def create(self, out, image, bpp=None, dpi=None):
        cmd = [self.path, "create", out, image]
        if bpp is not None:
            cmd += ["--bpp", bpp]
        if dpi is not None:
            cmd += ["--dpi", dpi]
        run(cmd)


def magick_identify(path):
    """(width, height, colorspace, x resolution, y resolution, units) of the composite."""
    out = run(["identify", "-format", "%w %h %[colorspace] %x %y %U\n", f"{path}[0]"]).decode()
    w, h, space, x, y, units = out.split("\n")[0].split(" ")
    return int(w), int(h), space, float(x), float(y), units


def magick_layer_count(path):
    """ImageMagick reads a layered file as the composite followed by one image per layer."""
    return len(run(["identify", "-format", "%p\n", path]).split()) - 1


def magick_layer_geometry(path, index):
    """(width, height, left, top) of layer index (from 0) as ImageMagick reads it."""
    out = run(["identify", "-format", "%w %h %X %Y\n", f"{path}[{index + 1}]"]).decode()
    w, h, x, y = out.split("\n")[0].split(" ")
    return int(w), int(h), int(x), int(y)


def magick_pixels(path, width, height, layout, depth=8, frame=0):
    """The composite (frame 0) or a layer (1 and up) as ImageMagick decodes it, in a raw layout
    (gray, rgb, rgba, cmyk, cmyka)."""
    data = run(["convert", f"{path}[{frame}]", "-endian", "MSB", "-depth", str(depth), f"{layout}:-"])
    dtype = ">u2" if depth == 16 else "u1"
    samples = np.frombuffer(data, dtype=dtype).astype(np.int64)
    per_pixel = {"gray": 1, "rgb": 3, "rgba": 4, "cmyk": 4, "cmyka": 5}[layout]
    if samples.size != width * height * per_pixel:
        raise CommandFailed(f"ImageMagick gave {samples.size} {layout} samples for {width}x{height}")
    return samples.reshape(height, width, per_pixel)


class _Complaints(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self.messages = []

    def emit(self, record):
        self.messages.append(record.getMessage())


def psdtools_open(path):
    return PSDImage.open(path)


def psdtools_open_noting_complaints(path):
    """Opens a file with psd-tools; returns (document, the warnings it logged while parsing)."""
    handler = _Complaints()
    logger = logging.getLogger("psd_tools")
    level, logger.level = logger.level, logging.WARNING
    logger.addHandler(handler)
    try:
        return PSDImage.open(path), handler.messages
    finally:
        logger.removeHandler(handler)
        logger.setLevel(level)


def psdtools_planes(psd):
    """The composite's stored channel planes as psd-tools decodes them: list of height x width
    arrays of samples (bitmap planes hold the file's bits, 1 = black)."""
    header = psd._record.header
    width, height, depth = header.width, header.height, header.depth
    image_data = psd._record.image_data
    if depth == 1 and image_data.compression == 1:
        # psd-tools 1.9 sizes a packed 1-bit row as width / 8 rounded down and refuses rows
        # that end inside a byte; its own row decoder, given whole bytes, reads them.
        data = decode_rle(image_data.data, (width + 7) // 8 * 8, height * header.channels, 1, 1)
        size = len(data) // header.channels
        planes = [data[i * size:(i + 1) * size] for i in range(header.channels)]
    else:
        planes = image_data.get_data(header)
    result = []
    for plane in planes:
        if depth == 1:
            bits = np.unpackbits(np.frombuffer(plane, dtype=np.uint8).reshape(height, -1), axis=1)
            result.append(bits[:, :width].astype(np.int64))
        elif depth == 16:
            result.append(np.frombuffer(plane, dtype=">u2").reshape(height, width).astype(np.int64))
        else:
            result.append(np.frombuffer(plane, dtype=np.uint8).reshape(height, width).astype(np.int64))
    return result


def psdtools_resolution(psd):
    """(x, y) integer parts and units of resource 1005, or None."""
    resources = psd.image_resources
    if 1005 not in resources:
        return None
    info = resources.get_data(1005)
    return (info.horizontal >> 16, info.vertical >> 16, int(info.horizontal_unit), int(info.vertical_unit))


def check_layer_geometry(report, tool, psd, name, peer, with_magick=True):
    """Each layer's size and place as psdtool's probe, psd-tools and ImageMagick see it."""
    for index, layer in enumerate(peer):
        info = tool.info(psd, index)
        place = info.get("Layer", {})
        ours = (info.get("Width"), info.get("Height"), place.get("left"), place.get("top"))
        theirs = (layer.width, layer.height, layer.left, layer.top)
        report.expect(name, ours == theirs, f"layer {index}: psdtool info (w, h, left, top) = {ours}, psd-tools {theirs}")
        if not with_magick:
            continue
        magick = magick_layer_geometry(psd, index)
        report.expect(name, ours == magick, f"layer {index}: psdtool info (w, h, left, top) = {ours}, ImageMagick {magick}")


def cmyk_to_rgb(stored):
    """Stored (inverted) CMYK samples, last axis c, m, y, k -> red, green, blue: each colour
    darkened by the stored black, clamped to 0..255."""
    k = stored[..., 3:4]
    return np.clip(stored[..., 0:3] + k - 255, 0, 255)


def export_kind(mode, channels, depth):
    """(PNG mode of psdtool's export, bits per pixel its info reports) for a file's header."""
    if mode == 0:
        return "L", 1
    if mode == 1:
        return ("I;16", 16) if depth == 16 else ("L", 8)
    if mode == 2:
        return "P", 8 * min(channels, 4)
    if mode == 3:
        return ("RGBA", 32) if channels >= 4 else ("RGB", 24)
    if mode == 4:
        return ("RGBA", 32) if channels >= 5 else ("RGB", 24)
    raise ValueError(f"mode {mode}")


def png_mode_matches(actual, expected, mode):
    """Pillow names a 16-bit grey PNG I;16, I;16B or I depending on its version. A bitmap-mode
    file may also come out as a 1-bit grey PNG, which holds the same black and white."""
    if mode == 0 and actual == "1":
        return True
    return actual == expected or (expected == "I;16" and actual in ("I;16B", "I"))


def export_from_planes(mode, planes, palette=None):
    """The pixels an export yields from a file's stored planes (mode from the header)."""
    if mode == 0:
        return as_hwc(np.where(planes[0] == 1, 0, 255))
    if mode == 1:
        return as_hwc(planes[0])
    if mode == 2:
        return palette[planes[0]]
    stack = np.stack(planes, axis=-1)
    if mode == 3:
        return stack[..., :4] if len(planes) >= 4 else stack[..., :3]
    if mode == 4:
        rgb = cmyk_to_rgb(stack)
        return np.concatenate([rgb, stack[..., 4:5]], axis=-1) if len(planes) >= 5 else rgb
    raise ValueError(f"mode {mode}")


class Report:
    """Collects mismatches; the test fails at the end if there is any."""

    def __init__(self, title):
        self.title = title
        self.failures = []
        self.checked = 0

    def fail(self, subject, message):
        self.failures.append(f"{subject}: {message}")

    def expect(self, subject, condition, message):
        if not condition:
            self.fail(subject, message)
        return condition

    def same_pixels(self, subject, ours_name, ours, theirs_name, theirs, limit=5, tolerance=0):
        """Compares two height x width x channels arrays, each sample within `tolerance`;
        reports the first differing pixels."""
        self.checked += 1
        if ours.shape != theirs.shape:
            self.fail(subject, f"{ours_name} has shape {ours.shape}, {theirs_name} {theirs.shape}")
            return False
        gap = np.abs(ours.astype(np.int64) - theirs.astype(np.int64))
        diff = np.argwhere(np.any(gap > tolerance, axis=-1))
        if diff.size == 0:
            return True
        shown = ", ".join(f"(x={x}, y={y}) {ours_name}={ours[y, x].tolist()} {theirs_name}={theirs[y, x].tolist()}"
                          for y, x in diff[:limit])
        self.fail(subject, f"{len(diff)} of {ours.shape[0] * ours.shape[1]} pixels differ: {shown}")
        return False

    def guard(self, subject, action):
        """Runs one case; a failing command or unreadable output is a mismatch, not a crash."""
        try:
            action()
        except (CommandFailed, ValueError, KeyError, OSError) as error:
            self.fail(subject, str(error))
        except Exception as error:  # a peer refusing the file lands here too
            self.fail(subject, f"{type(error).__name__}: {error}")

    def finish(self):
        print(f"{self.title}: {self.checked} pixel comparisons, {len(self.failures)} mismatches")
        for failure in self.failures:
            print("  MISMATCH", failure)
        sys.exit(1 if self.failures else 0)
