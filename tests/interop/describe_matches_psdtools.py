"""fltDescribeLayers against psd-tools on files others wrote: a file ImageMagick writes with
layer labels (stored as it stores them: UTF-8 bytes in the record's own name, no Unicode name),
and the shared samples when they are present. Names (the Unicode name, else the record's own
read as Mac Roman), visibility, group kinds and fill opacity must agree for every record."""

import glob
import json
import os
import sys

from interop_common import Report, parse_args, psdtools_open, run
from psd_tools.constants import Tag


def described(describe, path):
    lines = [json.loads(line) for line in run([describe, path]).decode().splitlines()]
    return lines[-1]["status"], lines[:-1]


def psdtools_records(path):
    """(name, hidden, kind, fill opacity) of every layer record, in file order."""
    info = psdtools_open(path)._record.layer_and_mask_information.layer_info
    records = []
    for record in (info.layer_records if info is not None else None) or []:
        blocks = record.tagged_blocks
        get = (lambda key: blocks.get_data(key)) if blocks is not None else (lambda key: None)
        name = get(Tag.UNICODE_LAYER_NAME)
        name = record.name if name is None else name
        # psd-tools hands surrogate pairs over as two characters, and keeps a terminating zero.
        name = name.encode("utf-16-be", "surrogatepass").decode("utf-16-be", "replace").rstrip("\0")
        divider = get(Tag.SECTION_DIVIDER_SETTING) or get(Tag.NESTED_SECTION_DIVIDER_SETTING)
        kind = int(divider.kind) if divider is not None and int(divider.kind) <= 3 else 0
        fill = get(Tag.BLEND_FILL_OPACITY)
        records.append((name, int(record.flags.visible is False), kind, 255 if fill is None else int(fill)))
    return records


def compare(report, describe, path):
    status, ours = described(describe, path)
    if status == -12:  # a colour mode the probe refuses: nothing to compare
        return
    report.checked += 1
    subject = os.path.basename(path)
    if not report.expect(subject, status == 1, f"fltDescribeLayers status {status}"):
        return
    mine = [(layer["name"], layer["hidden"], layer["kind"], layer["fillOpacity"]) for layer in ours]
    theirs = psdtools_records(path)
    report.expect(subject, mine == theirs, f"ours {mine}, psd-tools {theirs}")


def magick_named(work):
    red, blue = os.path.join(work, "red.png"), os.path.join(work, "blue.png")
    run(["convert", "-size", "4x3", "xc:red", red])
    run(["convert", "-size", "2x2", "xc:blue", blue])
    path = os.path.join(work, "magick_named.psd")
    run(["convert", "(", red, "-set", "label", "K\u00e4se \u20ac 1", ")", "(", blue, "-set", "label", "plain", ")",
         "(", "-clone", "0", ")", "-insert", "0", path])
    return path


def main():
    args = parse_args(extra=("--describe", "--samples"))
    report = Report("fltDescribeLayers beside psd-tools")
    report.guard("ImageMagick labels", lambda: compare(report, args.describe, magick_named(args.work)))
    for path in sorted(glob.glob(os.path.join(args.samples, "*.psd"))):
        report.guard(os.path.basename(path), lambda p=path: compare(report, args.describe, p))
    report.finish()


if __name__ == "__main__":
    sys.exit(main())
