// The names a shared object exports: the defined global and weak entries of
// its dynamic symbol table, read straight from the ELF file.
#pragma once

#include <set>
#include <string>

namespace psdtest {

// On failure returns an empty set and says why in *error.
std::set<std::string> exportedElfSymbols(const std::string &path, std::string *error);

}  // namespace psdtest
