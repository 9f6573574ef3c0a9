// psdtool's names are UTF-8 on every system (on Windows they come from the wide
// command line), so paths are built from them as UTF-8, never in the ANSI code
// page a narrow string means to Windows.
#pragma once

#include <filesystem>
#include <string>

namespace psdtool {

inline std::filesystem::path utf8Path(const std::string &name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string utf8Name(const std::filesystem::path &path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace psdtool
