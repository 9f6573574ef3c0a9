/*
 * Reads and resets the kernel's memory figures for this process through its /proc files.
 */
#include "support/peak_memory.h"

#include <fstream>
#include <string>

namespace psdbench {

uint64_t statusBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    uint64_t kb = 0;
    while (status >> key) {
        // The key includes the colon, so field must too.
        if (key == field) {
            status >> kb;
            return kb * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace psdbench
