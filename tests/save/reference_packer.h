// The packer the save driver's must match byte for byte, written the plain
// way: one byte at a time, up to 127 pending literals, a run wherever three
// equal bytes begin.
#pragma once

#include "support/psd_writer.h"

namespace savetest {

psdtest::Bytes referencePack(const psdtest::Bytes &row);

// Expands packed rows again; stops at `expected` bytes.
psdtest::Bytes unpack(const psdtest::Bytes &packed, size_t expected);

}  // namespace savetest
