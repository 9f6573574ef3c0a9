"""Names, hidden flags and groups written through fltSaveLayers: psd-tools must see the whole
names (from the Unicode name blocks), the visibility and the two nested groups; ImageMagick the
record's own names (Mac Roman, as stored) and the hidden layer as not composed."""

import os

from interop_common import Report, parse_args, psdtools_open_noting_complaints, run

# Top of the stack first, as psd-tools lists a group's members bottom first.
EXPECTED_TREE = [
    ("Outer", True, False, [
        ("Hintergrund \u00e9t\u00e9", False, True, None),
        ("Inner", True, True, [
            ("\u65e5\u672c \U0001F3A8", False, False, None),
            ("plain", False, True, None),
        ]),
    ]),
]

# Pixel layers as ImageMagick lists them after the composite: the stored name bytes, and whether
# the layer is composed (a hidden one is not).
EXPECTED_MAGICK = [(b"Hintergrund \x8et\x8e", True), (b"?? ?", False), (b"plain", True)]


def joined(name):
    """psd-tools hands UTF-16 surrogate pairs over as two characters; join them."""
    return name.encode("utf-16-be", "surrogatepass").decode("utf-16-be")


def check_tree(report, subject, layers, expected):
    names = [joined(layer.name) for layer in layers]
    if not report.expect(subject, names == [e[0] for e in expected], f"psd-tools names {names}"):
        return
    for layer, (name, is_group, visible, members) in zip(layers, expected):
        report.checked += 1
        report.expect(f"{subject}/{name}", layer.is_group() == is_group, f"is_group {layer.is_group()}")
        report.expect(f"{subject}/{name}", layer.visible == visible, f"visible {layer.visible}")
        if is_group and layer.is_group():
            report.expect(f"{subject}/{name}", layer.blend_mode.name == "PASS_THROUGH",
                          f"group blend mode {layer.blend_mode}")
            check_tree(report, f"{subject}/{name}", list(layer), members)


def check(report, writer, work):
    path = os.path.join(work, "named.psd")
    run([writer, path])
    psd, complaints = psdtools_open_noting_complaints(path)
    report.expect("psd-tools", not complaints, f"complaints {complaints}")
    check_tree(report, "psd-tools", list(psd), EXPECTED_TREE)

    out = run(["identify", "-format", "%l\x1f%[compose]\x1e", path]).split(b"\x1e")[1:-1]
    seen = [(label, compose != b"None") for label, compose in (entry.split(b"\x1f") for entry in out)]
    report.checked += 1
    report.expect("ImageMagick", seen == EXPECTED_MAGICK, f"layers (name, composed) {seen}")


def main():
    args = parse_args(extra=("--writer",))
    report = Report("names, visibility and groups written by fltSaveLayers")
    report.guard("named layers", lambda: check(report, args.writer, args.work))
    report.finish()


if __name__ == "__main__":
    main()
