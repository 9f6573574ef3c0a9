// Runs fltSave on a FakeImage into a temporary file and keeps what came of it.
#pragma once

#include <functional>
#include <optional>

#include "conversion_fake.h"

namespace savetest {

inline constexpr uint32_t HOST_FLAGS = 0x21;  // what the fake's request starts with

struct SaveOutcome {
    int32_t status = 0;
    uint32_t flags = 0;                 // the request's Flags afterwards
    std::optional<Bytes> file;          // nullopt when no file was created
    int begins = 0;
    int ends = 0;
    int wrongArguments = 0;
    bool endedWithFileOpen = false;     // EndConversion came before the file was closed
    uint32_t flagsAtBegin = 0;
    std::vector<int32_t> rowsAsked;
    std::vector<uint32_t> flagsSeen;
};

// `adjust` may change the request before the call (depth, layer count, ...).
// With `extras` set the save is fltSaveLayers with that array (null included).
SaveOutcome saveImage(const FakeImage &image, const FakeBehaviour &behaviour = {},
                      const std::function<void(SaveRequest &)> &adjust = nullptr,
                      std::optional<const LayerExtra *> extras = std::nullopt);

// The rows a save asks for: every row once per plane, bottom up for orientation 2.
std::vector<int32_t> expectedRowOrder(const FakeImage &image);

// Expects the callbacks were called with what was handed out, the conversion
// begun and ended once, and ended after the file was closed.
void expectOneConversion(const SaveOutcome &outcome, const std::string &context);

}  // namespace savetest
