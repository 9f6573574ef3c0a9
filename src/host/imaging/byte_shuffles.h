// Byte shuffles (SSSE3) for the row kernels, where the compiler can target them
// and the processor has them: chosen at run time, so every build runs anywhere.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HOST_BYTE_SHUFFLES 1

namespace host {

inline bool hasByteShuffles() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

}  // namespace host
#endif
