#include "files/output_target.h"

#include <system_error>

#include "files/file_type_words.h"
#include "files/shared_folder_links.h"
#include "files/utf8_path.h"
#include "report/tool_error.h"

namespace psdtool {

namespace fs = std::filesystem;

namespace {

// The file a chain of symbolic links ends at, even when it does not exist yet.
// Each link is judged as the kernel would judge it, since the kernel never sees
// a link resolved here.
fs::path followLinks(fs::path target, const std::string &displayName) {
    std::error_code error;
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hop) {
        if (const auto refusal = sharedFolderLinkRefusal(target)) throw fileError(displayName, *refusal);
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

OutputTarget madeUpTarget(const fs::path &name, const std::string &displayName) {
    std::error_code error;
    const fs::file_status own = fs::symlink_status(name, error);
    if (fs::exists(own) && !fs::is_regular_file(own))
        throw fileError(displayName, "is " + fileTypeInWords(own.type()) + ", not a file psdtool may replace");
    OutputTarget target;
    target.file = name;
    if (fs::is_regular_file(own)) target.keptPermissions = own.permissions();
    return target;
}

}  // namespace

OutputTarget resolveOutputTarget(const std::string &name, OutputName kind) {
    const fs::path given = utf8Path(name);
    if (kind == OutputName::MadeUp) return madeUpTarget(given, name);
    const fs::path followed = followLinks(given, name);
    // The system follows the links, magic ones such as /dev/stdout included;
    // the name as given reaches a device or FIFO again when it is opened.
    std::error_code error;
    const fs::file_status status = fs::status(given, error);
    OutputTarget target;
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        target.file = given;
        target.inPlace = true;
        return target;
    }
    if (fs::is_regular_file(status)) target.keptPermissions = status.permissions();
    target.file = followed;
    return target;
}

}  // namespace psdtool
