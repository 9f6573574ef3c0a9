// The meaning of each status is written three times for three readers: beside
// its code in psdfilter.h, in the README's table and in what psdtool prints.
// These tests hold the three to one wording, read from the source tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/status_text.h"

namespace {

struct Meaning {
    std::string name;
    std::string sentence;
};

using Meanings = std::map<int32_t, Meaning>;

std::string sourceFile(const std::string &relative) {
    std::ifstream in(std::string(PSD_SOURCE_ROOT) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The pieces of `line` between `separator`s.
std::vector<std::string> split(const std::string &line, char separator) {
    std::vector<std::string> pieces;
    std::istringstream in(line);
    std::string piece;
    while (std::getline(in, piece, separator)) pieces.push_back(piece);
    return pieces;
}

// The README writes negative codes with a typographic minus.
int32_t codeValue(const std::string &text) {
    const std::string minus = "\u2212";
    if (text.rfind(minus, 0) == 0) return -static_cast<int32_t>(std::stol(text.substr(minus.size())));
    return static_cast<int32_t>(std::stol(text));
}

// Rows "| code | `NAME` | meaning |" of the table under "## Status codes".
Meanings readmeTable() {
    const std::string readme = sourceFile("README.md");
    const size_t section = readme.find("\n## Status codes\n");
    EXPECT_NE(section, std::string::npos) << "README.md has no Status codes section";
    if (section == std::string::npos) return {};
    const size_t end = readme.find("\n## ", section + 1);
    std::istringstream lines(readme.substr(section, end == std::string::npos ? std::string::npos : end - section));
    Meanings table;
    std::string line;
    while (std::getline(lines, line)) {
        // "", " code ", " `NAME` ", " meaning ": a row names a status in backquotes.
        const std::vector<std::string> cells = split(line, '|');
        if (cells.size() != 4 || !trimmed(cells[0]).empty()) continue;
        const std::string name = trimmed(cells[2]);
        if (name.size() < 3 || name.front() != '`' || name.back() != '`') continue;
        const int32_t code = codeValue(trimmed(cells[1]));
        EXPECT_TRUE(table.emplace(code, Meaning{name.substr(1, name.size() - 2), trimmed(cells[3])}).second)
            << "code " << code << " twice";
    }
    return table;
}

// Status codes of psdfilter.h: the block of FLT_ macros that starts with
// FLT_SUCCESS and ends at the next blank line, each with its meaning in a
// comment on the same line (other FLT_ macros, some of value 1, follow later).
Meanings headerCodes() {
    std::istringstream lines(sourceFile("include/psdfilter.h"));
    const std::string prefix = "#define FLT_";
    Meanings codes;
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        if (line.rfind("#define FLT_SUCCESS ", 0) == 0) inBlock = true;
        if (inBlock && trimmed(line).empty()) break;
        if (!inBlock || line.rfind(prefix, 0) != 0) continue;
        // "#define NAME VALUE /* meaning */", VALUE as 1 or (-N).
        std::istringstream words(line);
        std::string directive, name, value;
        words >> directive >> name >> value;
        if (value.size() > 2 && value.front() == '(' && value.back() == ')') value = value.substr(1, value.size() - 2);
        if (value.empty() || value.find_first_not_of("-0123456789") != std::string::npos) continue;
        const int32_t code = static_cast<int32_t>(std::stol(value));
        if (code != 1 && code >= 0) continue;
        const size_t open = line.find("/*"), close = line.rfind("*/");
        const bool commented = open != std::string::npos && close != std::string::npos && close > open;
        EXPECT_TRUE(commented) << name << " has no meaning beside it";
        const std::string meaning = commented ? trimmed(line.substr(open + 2, close - open - 2)) : "";
        EXPECT_TRUE(codes.emplace(code, Meaning{name, meaning}).second) << "code " << code << " twice";
    }
    return codes;
}

void expectSameAsStatusText(const Meanings &meanings, const char *where) {
    for (const auto &[code, meaning] : meanings) {
        const psdtool::StatusText text = psdtool::statusText(code);
        EXPECT_EQ(meaning.name, text.name) << where << ", code " << code;
        EXPECT_EQ(meaning.sentence, text.sentence) << where << ", " << meaning.name;
    }
}

TEST(StatusMeanings, HeaderAndReadmeListTheSameCodes) {
    const Meanings header = headerCodes();
    const Meanings readme = readmeTable();
    ASSERT_FALSE(header.empty());
    for (const auto &[code, meaning] : header) EXPECT_EQ(readme.count(code), 1u) << meaning.name << " not in README.md";
    for (const auto &[code, meaning] : readme)
        EXPECT_EQ(header.count(code), 1u) << meaning.name << " in README.md but not in psdfilter.h";
}

TEST(StatusMeanings, HeaderCommentsAreWhatPsdtoolPrints) { expectSameAsStatusText(headerCodes(), "psdfilter.h"); }

TEST(StatusMeanings, ReadmeTableIsWhatPsdtoolPrints) { expectSameAsStatusText(readmeTable(), "README.md"); }

}  // namespace
