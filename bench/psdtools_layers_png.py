"""Writes the composite and every layer of a PSD file as PNG with psd-tools and PIL
(PIL's default zlib level), the job `psdtool layers` does, as bench/compare.sh times it.
Usage: psdtools_layers_png.py FILE OUTDIR"""

import os
import sys
import warnings

from psd_tools import PSDImage

warnings.filterwarnings("ignore")
document = PSDImage.open(sys.argv[1])
out = sys.argv[2]
os.makedirs(out, exist_ok=True)
document.topil().save(os.path.join(out, "composite.png"))
for index, layer in enumerate(document.descendants()):
    layer.topil().save(os.path.join(out, f"layer-{index:03d}.png"))
