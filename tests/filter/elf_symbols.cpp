/*
 * Lists the symbols a shared object defines for others by parsing its ELF tables from a copy held
 * in memory. exportedElfSymbols loads the file, checks its identification bytes and picks the
 * 32-bit or 64-bit form of dynamicSymbols, which goes from the header to the section table and on
 * to the dynamic symbols and their names. The error string is written only on failure, so callers
 * pass in an empty one and test it afterwards.
 */
#include "elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace psdtest {
namespace {

using Image = std::vector<char>;

template <typename T>
bool readAt(const Image &image, uint64_t offset, T *out) {
    // Comparing the remaining size avoids adding to offset, which could wrap around for a huge
    // value taken from the file.
    if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
    // Copying also avoids reading through a pointer that may not be aligned for T.
    std::memcpy(out, image.data() + offset, sizeof(T));
    return true;
}

// The 32-bit and 64-bit structures differ in field sizes and order, so the types and the binding
// function are all parameters.
template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*Bind)(unsigned char)>
std::set<std::string> dynamicSymbols(const Image &image, std::string *error) {
    Ehdr header{};
    if (!readAt(image, 0, &header)) {
        *error = "truncated ELF header";
        return {};
    }
    std::vector<Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        // Steps by the entry size the file declares, not by sizeof(Shdr).
        if (!readAt(image, header.e_shoff + i * header.e_shentsize, &sections[i])) {
            *error = "truncated section table";
            return {};
        }
    }
    std::set<std::string> names;
    bool found = false;
    for (const Shdr &table : sections) {
        if (table.sh_type != SHT_DYNSYM) continue;
        found = true;
        // The link is the index of the string table's section, and a zero entry size would keep
        // the loop below from ever advancing.
        if (table.sh_link >= sections.size() || table.sh_entsize == 0) {
            *error = "bad dynamic symbol table";
            return {};
        }
        const Shdr &strings = sections[table.sh_link];
        // A trailing partial entry is ignored: with entries of 24 bytes, a 50-byte table is read
        // at 0 and 24 only.
        for (uint64_t at = 0; at + table.sh_entsize <= table.sh_size; at += table.sh_entsize) {
            Sym symbol{};
            if (!readAt(image, table.sh_offset + at, &symbol)) {
                *error = "truncated dynamic symbol table";
                return {};
            }
            unsigned char binding = Bind(symbol.st_info);
            // Undefined entries are names the library imports, and local ones are not visible to
            // other objects.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            if (symbol.st_name >= strings.sh_size) {
                *error = "symbol name outside its string table";
                return {};
            }
            const char *name = image.data() + strings.sh_offset + symbol.st_name;
            size_t room = strings.sh_size - symbol.st_name;
            names.insert(std::string(name, strnlen(name, room)));
        }
    }
    // A table that exists but exports nothing is no error: the set is empty and the message stays
    // empty.
    if (!found) *error = "no dynamic symbol table";
    return names;
}

// The binding macros cannot be template arguments, so each gets a function.
unsigned char bind32(unsigned char info) { return ELF32_ST_BIND(info); }
unsigned char bind64(unsigned char info) { return ELF64_ST_BIND(info); }

}  // namespace

std::set<std::string> exportedElfSymbols(const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    Image image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first so that the identification bytes read here and below lie inside
    // the image.
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
        *error = "not an ELF file: " + path;
        return {};
    }
    // Fields are read in the host's byte order, so only a native object is understood.
    bool little = image[EI_DATA] == ELFDATA2LSB;
    uint16_t probe = 1;
    // On a little-endian machine the low byte of 1 comes first in memory.
    bool hostLittle = *reinterpret_cast<uint8_t *>(&probe) == 1;
    if (little != hostLittle) {
        *error = "ELF byte order differs from this machine's";
        return {};
    }
    if (image[EI_CLASS] == ELFCLASS64) return dynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, bind64>(image, error);
    if (image[EI_CLASS] == ELFCLASS32) return dynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, bind32>(image, error);
    *error = "unknown ELF class";
    return {};
}

}  // namespace psdtest
