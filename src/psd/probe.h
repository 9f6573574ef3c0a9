// The probe: decides whether an open file is a PSD document the filter can
// read and describes it, or the layer the coming load asks for.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Fills info from the file; with a load request naming an existing layer
// (and a LayerInfo record), describes that layer and writes its left and top.
// Fields already written stay written when a later check fails.
int32_t psdProbe(int32_t file, ImageFileInfo *info, const LoadRequest *load);

// psdProbe for a host after the layers alone: a 16-bit CMYK document, whose
// composite is refused, passes and is described at its layers' depth (8 bits a
// channel). Every other file gets psdProbe's result.
int32_t psdProbeLayerDocument(int32_t file, ImageFileInfo *info, const LoadRequest *load);

// Bits per pixel of the bitmap a load of this header delivers, or
// FLT_UNSUPPORTED_MODE for CMYK that is not 8-bit with at least four channels.
int32_t psdProbeBitsPerPixel(int16_t colorMode, int16_t depth, int16_t channels, int32_t *bitsPerPixel);

// Bytes of a bitmap whose rows are padded to 4 bytes, in 32-bit unsigned
// arithmetic as the host computes it (so it wraps for huge images).
uint32_t psdSizeInMemory(int32_t width, int32_t bitsPerPixel, int32_t height);
