// Where an output really goes, decided before anything is written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace psdtool {

enum class OutputName {
    // A name the user gave (export OUT, create OUT): a symbolic link is followed,
    // unless it was planted in a shared folder (see shared_folder_links.h), and a
    // device, FIFO or socket is written in place.
    Typed,
    // A name psdtool chose inside a folder (what `layers` writes): anything
    // there but a regular file is refused, never followed or written through.
    MadeUp,
};

struct OutputTarget {
    std::filesystem::path file;  // the name to replace, links followed; or to open in place
    bool inPlace = false;        // an existing device, FIFO or socket, written into directly
    std::optional<std::filesystem::perms> keptPermissions;  // of the regular file it replaces
};

// Throws ToolError naming `name` when the output must not go there.
OutputTarget resolveOutputTarget(const std::string &name, OutputName kind);

}  // namespace psdtool
