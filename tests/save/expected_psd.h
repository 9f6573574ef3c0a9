// The file a flat save of a FakeImage must produce, built here from the
// layout of a PSD file and the reference packer, independently of the driver.
#pragma once

#include "conversion_fake.h"

namespace savetest {

// The rows of plane `plane` in file order, as they are packed: rows taken
// bottom up for orientation 2, 1-bit rows inverted when palette entry 0 is
// not white, plane bytes gathered at 24 bits.
std::vector<Bytes> fileRows(const FakeImage &image, int plane);

// Header, colour table (indexed), resources, empty layer section, compression
// word, byte-count table and packed rows.
Bytes expectedFile(const FakeImage &image);

// Only the header, colour mode data and resources (what a refused layer
// section leaves).
Bytes expectedHead(const FakeImage &image);

}  // namespace savetest
