// This process's resident memory (Linux), for benchmarks that report what a
// step added: the high-water mark can be reset, so that one step's peak is
// seen apart from the making of its inputs.
#pragma once

#include <cstdint>

namespace psdbench {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 when absent.
uint64_t statusBytes(const char *field);

// Resets the high-water mark to the present resident size.
void resetPeak();

}  // namespace psdbench
