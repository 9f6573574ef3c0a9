// Small PSD files of every colour mode psdtool exports, built with the tests'
// own writer, with the pixels an export must give back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_bitmap.h"
#include "support/psd_writer.h"

namespace tooltest {

struct ModeFixture {
    std::string name;
    psdtest::PsdSpec spec;
    std::string pngKind;             // what `export x.png` writes
    int channels = 0;                // samples per pixel of `expected`
    std::vector<uint16_t> expected;  // the exported pixels, palette expanded to RGB
    std::string pamTuple;            // TUPLTYPE of `export x.pam`
};

// Bitmap, grey 8 and 16, indexed, RGB, RGB with alpha, CMYK with 4 and 5
// channels; 5 x 3 pixels, raw or run-length coded.
std::vector<ModeFixture> modeFixtures(bool runLength);

// An 8-bit RGB document with three layers; the second spans top 10, left 20,
// bottom 110, right 70. Every layer is red 200, green 201, blue 202 with
// transparency 77.
psdtest::PsdSpec threeLayerSpec();

// Makes `plane` an 8-bit bitmap whose pixel (x, y) is 100 + 10 y + x, as a
// loaded layer's transparency plane (a failed host call fails the test).
void fillPlane(HostBitmap &plane, int32_t width, int32_t height);

}  // namespace tooltest
