// What sits at a name, in words for a refusal: "a symbolic link", "a FIFO", ...
#pragma once

#include <filesystem>
#include <string>

namespace psdtool {

std::string fileTypeInWords(std::filesystem::file_type type);

}  // namespace psdtool
