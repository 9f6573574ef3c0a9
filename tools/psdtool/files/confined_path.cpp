/*
 * Resolves a listed name in two passes: first on the path's text, then on the real path with links
 * followed. The first catches absolute names and "..", the second a link inside the folder that
 * points out of it. allowOutside_ skips both confinement tests, but the file must still exist and
 * be regular.
 */
#include "files/confined_path.h"

#include <system_error>

#include "files/file_type_words.h"
#include "files/utf8_path.h"
#include "report/tool_error.h"

namespace psdtool {

namespace fs = std::filesystem;

namespace {

// Whether `path` (no "." or ".." left in either) lies strictly inside `folder`.
bool inside(const fs::path &path, const fs::path &folder) {
    // Compares whole components, not characters: "/a/bc" seen from "/a/b" is "../bc" and is
    // refused. The folder itself gives ".", and paths with different roots give an empty result.
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

ConfinedFolder::ConfinedFolder(const std::string &listing, bool allowOutside)
    : listing_(listing), folder_(utf8Path(listing).parent_path()), allowOutside_(allowOutside) {
    // A bare listing name has no parent path, so the current directory stands for it.
    if (folder_.empty()) folder_ = ".";
}

std::string ConfinedFolder::resolve(const std::string &entry, const std::string &field) const {
    const auto refusal = [&](const std::string &why) { return fileError(listing_, field + " \"" + entry + "\" " + why); };
    const fs::path name = utf8Path(entry);
    // A root name alone ("C:x") or a root alone ("\x") leaves the folder on Windows too.
    const bool rooted = name.has_root_name() || name.has_root_directory();
    if (rooted && !allowOutside_)
        throw refusal("is an absolute path; names are seen from the manifest's folder (--allow-outside takes it)");
    const fs::path joined = rooted ? name : folder_ / name;
    std::error_code error;
    const fs::path folder = fs::absolute(folder_, error).lexically_normal();
    if (!allowOutside_ && !inside(fs::absolute(joined, error).lexically_normal(), folder))
        throw refusal("leads out of the manifest's folder (--allow-outside takes it)");

    const fs::path real = fs::canonical(joined, error);
    if (error) throw fileError(utf8Name(joined), "cannot open file: " + error.message());
    if (!allowOutside_) {
        // The folder may itself be reached through a link, so it is resolved too before it is
        // compared with the resolved file.
        const fs::path realFolder = fs::canonical(folder, error);
        if (error || !inside(real, realFolder))
            throw refusal("leads out of the manifest's folder through a link (--allow-outside takes it)");
    }
    const fs::file_status status = fs::status(real, error);
    if (!fs::is_regular_file(status)) throw refusal("is " + fileTypeInWords(status.type()) + ", not a regular file");
    return utf8Name(real);
}

}  // namespace psdtool
