"""Touches N MiB of anonymous memory in huge pages, then exits and frees it.

Run just before a timed command, it leaves that much memory resident in the
kernel's free lists, so the command does not pay for pages its virtual machine
had handed back to the host.
"""
import mmap
import sys

size = int(sys.argv[1]) << 20
block = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
if hasattr(mmap, "MADV_HUGEPAGE"):
    block.madvise(mmap.MADV_HUGEPAGE)
for offset in range(0, size, mmap.PAGESIZE):
    block[offset] = 1
