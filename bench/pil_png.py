"""Saves raw 8-bit RGB as PNG with PIL at a zlib level, as bench/compare.sh times it.
Usage: pil_png.py FILE.rgb WIDTH HEIGHT LEVEL OUT.png"""

import sys

import numpy as np
from PIL import Image

path, width, height, level, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
rgb = np.fromfile(path, np.uint8).reshape(height, width, 3)
Image.fromarray(rgb, "RGB").save(out, compress_level=level)
