/*
 * Vets a destination folder in stages and throws at the first obstacle. A missing folder is
 * created and accepted at once; in an existing one the planned names are checked first, and the
 * callback is asked only when the folder is not empty.
 */
#include "files/output_folder.h"

#include <system_error>

#include "files/file_type_words.h"
#include "files/utf8_path.h"
#include "report/tool_error.h"

namespace psdtool {

namespace fs = std::filesystem;

void prepareOutputFolder(const fs::path &dir, const std::vector<std::string> &names,
                         const std::function<bool(const fs::path &)> &holdsEarlierOutput) {
    const std::string dirName = utf8Name(dir);
    std::error_code error;
    // Looks at the entry itself, so a dangling link counts as present and is refused below as not
    // a folder, while a link to a folder passes.
    if (!fs::exists(fs::symlink_status(dir, error))) {
        fs::create_directories(dir, error);
        if (error || !fs::is_directory(dir, error)) throw fileError(dirName, "cannot create the folder");
        return;
    }
    if (!fs::is_directory(fs::status(dir, error))) throw fileError(dirName, "is not a folder");
    for (const std::string &name : names) {
        const fs::path path = dir / utf8Path(name);
        const fs::file_status status = fs::symlink_status(path, error);
        if (fs::exists(status) && !fs::is_regular_file(status))
            throw fileError(utf8Name(path), "is " + fileTypeInWords(status.type()) + ", not a file psdtool may replace");
    }
    const bool empty = fs::is_empty(dir, error);
    if (error) throw fileError(dirName, "cannot read the folder: " + error.message());
    if (!empty && !holdsEarlierOutput(dir))
        throw fileError(dirName, "holds other files and no earlier output of this command: give a new or empty folder");
}

}  // namespace psdtool
