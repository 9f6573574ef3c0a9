// The meaning of each status is written three times for three readers: beside
// its code in psdfilter.h, in the README's table and in what psdtool prints.
// These tests hold the three to one wording, read from the source tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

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
    const std::regex row(R"(^\|([^|]+)\|\s*`(FLT_\w+)`\s*\|(.+)\|\s*$)");
    Meanings table;
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, match, row)) continue;
        const int32_t code = codeValue(trimmed(match[1]));
        EXPECT_TRUE(table.emplace(code, Meaning{match[2], trimmed(match[3])}).second) << "code " << code << " twice";
    }
    return table;
}

// Status codes of psdfilter.h: its FLT_ macros of value 1 or below 0, each with
// its meaning in a comment on the same line (other FLT_ values are positive).
Meanings headerCodes() {
    std::istringstream lines(sourceFile("include/psdfilter.h"));
    const std::regex define(R"(^#define (FLT_\w+) \(?(-?\d+)\)?\s*(/\*\s*(.*\S)\s*\*/)?\s*$)");
    Meanings codes;
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, match, define)) continue;
        const int32_t code = static_cast<int32_t>(std::stol(match[2]));
        if (code != 1 && code >= 0) continue;
        EXPECT_TRUE(match[3].matched) << match[1] << " has no meaning beside it";
        EXPECT_TRUE(codes.emplace(code, Meaning{match[1], match[4]}).second) << "code " << code << " twice";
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
