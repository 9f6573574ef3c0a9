/*
 * Checks and converts option values for the command line before a command sees them. The two
 * validators follow CLI11's convention that an empty returned string accepts the value and any
 * other string is the error shown to the user; byteSize also rewrites its text through
 * parseByteSize. parseLayerArgument and unknownCommand are called directly by runCommandLine, the
 * first after parsing and the second before it.
 */
#include "cli/option_checks.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "report/usage_error.h"

namespace psdtool {

// "64K" has two digits and one letter, so shift is 10 and 64 becomes 65536. Signs, spaces and
// fractions are refused because only digits may come before the optional letter.
std::optional<uint64_t> parseByteSize(const std::string &text) {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // Refuses text that does not start with a digit, such as "" or "K", and text with more than
    // one character after the digits, such as "64KB".
    if (digits == 0 || text.size() > digits + 1) return std::nullopt;
    int shift = 0;
    if (text.size() == digits + 1) {
        switch (std::toupper(static_cast<unsigned char>(text.back()))) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        default: return std::nullopt;
        }
    }
    uint64_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tested before the multiplication, since unsigned overflow would wrap unnoticed. At
        // 1844674407370955161 a further 5 still fits and gives the largest uint64_t, while a 6 is
        // refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // The shift must not push bits out at the top: 17179869183G is the largest size accepted with
    // G, and 17179869184G is refused.
    if (value > (std::numeric_limits<uint64_t>::max() >> shift)) return std::nullopt;
    return value << shift;
}

CLI::Validator byteSize() {
    return CLI::Validator(
        [](std::string &text) -> std::string {
            const std::optional<uint64_t> bytes = parseByteSize(text);
            if (!bytes) return "'" + text + "' is not a whole number of bytes (K, M or G may follow: 64M)";
            text = std::to_string(*bytes);
            return {};
        },
        "BYTES", "byte size");
}

CLI::Validator psdOutputName() {
    return CLI::Validator(
        [](std::string &name) -> std::string {
            if (name == "-") return "a PSD file is written with seeks, so it cannot go to standard output";
            // A name shorter than four characters is compared whole, because size() - 4 would wrap
            // around. Only this copy is lowercased; the name keeps its case.
            std::string end = name.size() >= 4 ? name.substr(name.size() - 4) : name;
            std::transform(end.begin(), end.end(), end.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (end != ".psd") return "'" + name + "' does not end in .psd: OUT.psd comes first, then the image";
            return {};
        },
        "OUT.psd", "PSD output name");
}

namespace {

// The whole text must be one int32_t. "-5" passes, while "+5", " 5", "5px" and "3000000000" give
// no value.
std::optional<int32_t> parseInt(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

LayerArgument parseLayerArgument(const std::string &text) {
    LayerArgument argument{text, {}};
    const size_t at = text.rfind('@');
    if (at == std::string::npos) return argument;
    const std::string_view place = std::string_view(text).substr(at + 1);
    const size_t comma = place.find(',');
    // "icon@2x.png" is a name; after an '@', a comma says a place was meant.
    if (comma == std::string_view::npos) return argument;
    const auto left = parseInt(place.substr(0, comma));
    const auto top = parseInt(place.substr(comma + 1));
    if (!left || !top)
        throw UsageError("bad position '" + std::string(place) + "' in '" + text + "' (expected @LEFT,TOP)");
    argument.file = text.substr(0, at);
    argument.look.left = *left;
    argument.look.top = *top;
    return argument;
}

std::optional<std::string> unknownCommand(CLI::App &app, int argc, const char *const *argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.empty()) return word;
        if (word[0] == '-') {
            // A global option that takes a value in the next word.
            const CLI::Option *option = app.get_option_no_throw(word);
            // Steps over the value as well, or the 1G in `--max-memory 1G info` would be taken for
            // the command. The form `--max-memory=1G` matches no option name here, and skipping
            // that single word is enough.
            if (option != nullptr && option->get_items_expected_min() > 0) ++i;
            continue;
        }
        // Only the first word that is not an option is judged; the words after it belong to the
        // command.
        const auto known = app.get_subcommands([&](CLI::App *command) { return command->check_name(word); });
        if (known.empty()) return word;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace psdtool
