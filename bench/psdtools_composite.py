"""Times psd-tools' composite() of a layered PSD file (all its layers, the stored
composite ignored), for the layer-stack renderer's benchmark: run it on the file
stack_render_bench keeps with PSDBENCH_STACK_FILE=FILE.
Usage: psdtools_composite.py FILE [RUNS]. Prints the best time and the peak memory."""

import resource
import sys
import time
import warnings

from psd_tools import PSDImage

warnings.filterwarnings("ignore")
path = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
best = None
for _ in range(runs):
    document = PSDImage.open(path)
    start = time.perf_counter()
    image = document.composite(ignore_preview=True)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
    del image, document
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(f"psd-tools composite(): {best * 1000:.0f} ms (best of {runs}), peak RSS {peak / 1e6:.0f} MB")
