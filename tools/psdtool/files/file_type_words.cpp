/*
 * Turns a file type into a noun phrase with its article, ready to follow "is " in an error
 * message; types without a case, such as not_found, share the default wording.
 */
#include "files/file_type_words.h"

namespace psdtool {

std::string fileTypeInWords(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
    case file_type::regular: return "a regular file";
    case file_type::directory: return "a folder";
    case file_type::symlink: return "a symbolic link";
    case file_type::block: return "a block device";
    case file_type::character: return "a character device";
    case file_type::fifo: return "a FIFO";
    case file_type::socket: return "a socket";
    default: return "an entry of unknown kind";
    }
}

}  // namespace psdtool
