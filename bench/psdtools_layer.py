"""Decodes one layer of a PSD file with psd-tools, as bench/compare.sh times it.
Usage: psdtools_layer.py FILE INDEX (INDEX from 0, bottom layer first)."""

import sys
import warnings

from psd_tools import PSDImage

warnings.filterwarnings("ignore")
document = PSDImage.open(sys.argv[1])
layer = list(document.descendants())[int(sys.argv[2])]
pixels = layer.numpy()
print(f"{pixels.shape[1]}x{pixels.shape[0]}x{pixels.shape[2]}", file=sys.stderr)
