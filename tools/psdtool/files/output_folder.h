// The folder a command fills with files whose names it makes up (`layers`):
// such a folder may be shared or unpacked from an archive, so nothing already
// in it is written through, and a folder holding other work is not touched.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace psdtool {

// Makes `dir` when it is missing. An existing folder is taken only when it is
// empty or `holdsEarlierOutput(dir)` says it holds this command's earlier
// output; and at each of `names` there may be nothing or a regular file, never
// a link, FIFO, device or folder. Throws ToolError naming the folder or the
// name, before anything is written into it.
void prepareOutputFolder(const std::filesystem::path &dir, const std::vector<std::string> &names,
                         const std::function<bool(const std::filesystem::path &)> &holdsEarlierOutput);

}  // namespace psdtool
