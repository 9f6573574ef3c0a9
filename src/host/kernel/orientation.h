// Where a stored pixel sits in the displayed image, for each orientation.
//
//   0  row 0 is the top row, pixels left to right
//   2  row 0 is the bottom row, pixels left to right
//   4  row 0 is the left column, pixels top to bottom (a plain transpose)
//   5  row 0 is the left column, pixels bottom to top
//   7  row 0 is the right column, pixels top to bottom
//   8  row 0 is the right column, pixels bottom to top
// For 4, 5, 7 and 8 the stored width is the displayed height.
#pragma once

#include <cstdint>

namespace host {

inline bool isOrientation(int32_t orientation) {
    switch (orientation) {
    case 0: case 2: case 4: case 5: case 7: case 8: return true;
    default: return false;
    }
}

inline bool isTransposed(int32_t orientation) { return orientation >= 4; }

struct Point {
    int32_t x;
    int32_t y;
};

// Displayed (x, y) of stored (column, row) in a displayed image width x height.
inline Point displayedAt(int32_t orientation, int32_t width, int32_t height, int32_t column, int32_t row) {
    switch (orientation) {
    case 2: return {column, height - 1 - row};
    case 4: return {row, column};
    case 5: return {row, height - 1 - column};
    case 7: return {width - 1 - row, column};
    case 8: return {width - 1 - row, height - 1 - column};
    default: return {column, row};
    }
}

// Stored (column in x, row in y) of displayed (x, y): the inverse of displayedAt.
inline Point storedAt(int32_t orientation, int32_t width, int32_t height, int32_t x, int32_t y) {
    switch (orientation) {
    case 2: return {x, height - 1 - y};
    case 4: return {y, x};
    case 5: return {height - 1 - y, x};
    case 7: return {y, width - 1 - x};
    case 8: return {height - 1 - y, width - 1 - x};
    default: return {x, y};
    }
}

}  // namespace host
