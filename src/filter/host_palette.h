// The host's palette entries, as hostBitmapPutColors takes them and the save
// callbacks hand them out: four bytes each, blue, green, red, then a reserved 0.
#pragma once

#include <cstdint>

inline constexpr uint32_t PALETTE_ENTRY_SIZE = 4;
inline constexpr uint32_t PALETTE_BLUE = 0;
inline constexpr uint32_t PALETTE_GREEN = 1;
inline constexpr uint32_t PALETTE_RED = 2;
