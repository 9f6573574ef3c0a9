// Manifests read within bounds: size, nesting and layer count refused while
// parsing, only the fields read kept, and integers outside a field's range
// refused naming the field (unsigned ones from 2^63 up included).
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/manifest_json.h"
#include "formats/manifest.h"
#include "report/tool_error.h"
#include "temp_files.h"

namespace psdtool {
namespace {

using tooltest::TempDir;
using tooltest::writeFile;

// What reading `text` as a manifest threw, or empty.
std::string refusalOf(const TempDir &dir, const std::string &text) {
    // Each call writes to the same path, so the cases of one test share a folder and have to run
    // one after another.
    writeFile(dir.path("manifest.json"), text);
    try {
        // The parsed manifest is dropped, since only the throw matters here. Only ToolError is
        // caught, so an exception of another type, such as one from the JSON library, escapes and
        // fails the test.
        readManifest(dir.path("manifest.json"));
        return "";
    } catch (const ToolError &error) {
        return error.what();
    }
}

// Gives valid JSON whose layers name no image, so no file besides the manifest has to exist. A
// count of 2 gives {"width":10,"height":10,"layers":[{"file":null},{"file":null}]}.
std::string nullLayers(size_t count) {
    std::string text = "{\"width\":10,\"height\":10,\"layers\":[";
    for (size_t i = 0; i < count; ++i) text += i == 0 ? "{\"file\":null}" : ",{\"file\":null}";
    return text + "]}";
}

// The first null is part of the opening text, so the loop starts at 1 and a count of 0 would still
// give one entry. These entries are not objects, so the layer limit has to count array elements of
// any kind.
std::string bareNulls(size_t count) {
    std::string text = "{\"layers\":[null";
    for (size_t i = 1; i < count; ++i) text += ",null";
    return text + "]}";
}

TEST(ManifestBounds, SizeNestingAndLayerCountAreRefusedAtTheirLimit) {
    TempDir dir;
    // Objects and arrays count alike: 63 arrays inside the root object make 64 levels, and the
    // extra pair in `deeper` makes 65. The nest hangs from a key beside "layers", so the limit has
    // to hold for the whole document.
    const std::string deep = std::string(63, '[') + std::string(63, ']');  // with the root object: 64 levels
    const std::string deeper = "[" + deep + "]";
    std::string padded = nullLayers(1);
    // Inserting before the last character puts the key inside the closing brace, so the text stays
    // valid JSON. The string value alone is kManifestMaxBytes long, and the text around it carries
    // the file over the limit.
    padded.insert(padded.size() - 1, ",\"pad\":\"" + std::string(kManifestMaxBytes, ' ') + "\"");
    const struct {
        const char *name;
        std::string text;
        std::string says;  // empty: accepted
    } cases[] = {
        {"32767 layers", nullLayers(32767), ""},
        {"32768 layers", nullLayers(32768), "bad manifest: more than 32767 layers"},
        {"a million layers", nullLayers(1000000), "bad manifest: more than 32767 layers"},
        {"a million bare nulls", bareNulls(1000000), "bad manifest: more than 32767 layers"},
        {"64 levels", "{\"layers\":[],\"x\":" + deep + "}", ""},
        {"65 levels", "{\"layers\":[],\"x\":" + deeper + "}", "bad manifest: nested deeper than 64 levels"},
        {"65 levels inside a layer", "{\"layers\":[{\"file\":null,\"x\":" + deep + "}]}",
         "bad manifest: nested deeper than 64 levels"},
        {"just over 16 MiB", padded, "bad manifest: larger than 16 MiB"},
        {"not JSON", "{\"layers\": [", "bad manifest: "},
    };
    for (const auto &c : cases) {
        const std::string refusal = refusalOf(dir, c.text);
        // An accepted case must give exactly no message. A refused one is searched for its words,
        // so a path in front or the parser's own detail behind does not matter.
        if (c.says.empty())
            EXPECT_EQ(refusal, "") << c.name;
        else
            EXPECT_NE(refusal.find(c.says), std::string::npos) << c.name << ": " << refusal;
    }
}

// The upper bound has to be checked before a value is narrowed to a signed type.
// 18446744073709551615 is 2^64-1 and would turn into -1 as a signed 64-bit number, which is a
// valid "left"; 9223372036854775808 is 2^63, the first value that signed type cannot hold.
TEST(ManifestBounds, IntegersOutsideAFieldAreRefusedNamingIt) {
    TempDir dir;
    const struct {
        const char *field;
        const char *value;
        // Chooses where the field goes, and with it the name in the message: "layers[0].left"
        // inside a layer, plain "width" at the root.
        bool inLayer;
        const char *says;  // empty: accepted
    } cases[] = {
        {"left", "18446744073709551615", true, "layers[0].left 18446744073709551615 is outside -2147483648 .. 2147483647"},
        {"left", "9223372036854775808", true, "layers[0].left 9223372036854775808 is outside"},
        {"top", "-2147483649", true, "layers[0].top -2147483649 is outside"},
        {"top", "2147483648", true, "layers[0].top 2147483648 is outside"},
        {"left", "-2147483648", true, ""},
        {"opacity", "256", true, "layers[0].opacity 256 is outside 0 .. 255"},
        {"opacity", "18446744073709551615", true, "layers[0].opacity 18446744073709551615 is outside 0 .. 255"},
        {"clipping", "-1", true, "layers[0].clipping -1 is outside 0 .. 255"},
        {"width", "18446744073709551615", false, "width 18446744073709551615 is outside 0 .. 2147483647"},
        {"height", "-1", false, "height -1 is outside 0 .. 2147483647"},
        {"left", "1e3", true, "layers[0].left is not an integer"},
        {"left", "[]", true, "layers[0].left is not an integer"},
        {"file", "{\"a\": 1}", true, "layers[0].file is not a file name"},
    };
    for (const auto &c : cases) {
        // The value goes in unquoted, so a row can also hold 1e3, an array or an object. In the
        // "file" row the layer has that key twice, null first, and the refusal is expected for the
        // second one.
        const std::string field = std::string("\"") + c.field + "\":" + c.value;
        const std::string text = c.inLayer ? "{\"layers\":[{\"file\":null," + field + "}]}"
                                           : "{" + field + ",\"layers\":[]}";
        const std::string refusal = refusalOf(dir, text);
        // `says` is a plain character pointer here, so its first character tells whether it is
        // empty.
        if (*c.says == '\0')
            EXPECT_EQ(refusal, "") << text;
        else
            EXPECT_NE(refusal.find(c.says), std::string::npos) << text << ": " << refusal;
    }
}

TEST(ManifestBounds, OnlyTheFieldsReadAreKeptAndOursIsRecognised) {
    TempDir dir;
    writeFile(dir.path("manifest.json"),
              std::string(R"({"source": "a.psd", "bitsPerPixel": 24, "extra": [1, {"b": 2}], "width": 3,
                  "layers": [{"index": 0, "file": null, "left": -1, "junk": {"c": [3]}}, null]})"));
    // Collects the path of each dropped key. What lies inside a dropped value is not reported
    // separately: "junk" is listed, the "c" within it is not.
    std::vector<std::string> unknown;
    const nlohmann::json tree = parseManifestJson(dir.path("manifest.json"), manifestKeys(), &unknown);
    // The null layer stays in the array, so the indexes of the entries keep their meaning. Object
    // keys compare without regard to their order.
    EXPECT_EQ(tree, nlohmann::json::parse(R"({"source": "a.psd", "bitsPerPixel": 24, "width": 3,
                  "layers": [{"index": 0, "file": null, "left": -1}, null]})"));
    EXPECT_EQ(unknown, (std::vector<std::string>{"extra", "layers[0].junk"}));
    EXPECT_TRUE(isLayersManifest(dir.path("manifest.json")));

    // In turn: no source, layers that are not an array, JSON that breaks off, an empty file, and a
    // source that is not a string. Each has to give false and not an exception.
    for (const std::string text : {R"({"layers": []})", R"({"source": "a.psd", "layers": {}})", "[", "",
                                   R"({"source": 1, "layers": []})"}) {
        writeFile(dir.path("other.json"), text);
        EXPECT_FALSE(isLayersManifest(dir.path("other.json"))) << text;
    }
    // Nothing was written at this path: a file that is not there is also answered with false.
    EXPECT_FALSE(isLayersManifest(dir.path("absent.json")));
}

}  // namespace
}  // namespace psdtool
