/*
 * Turns a manifest's parsed JSON into a Manifest, stopping at the first field that breaks a rule.
 * readManifest walks the root and then the layers array in order, and takes numbers and file names
 * through one FieldReader, which holds the manifest's path for messages and the folder that names
 * are resolved against. A missing or null optional field gets its default, while a wrong type or
 * an out-of-range number throws.
 */
#include "formats/manifest_reader.h"

#include <nlohmann/json.hpp>

#include "files/confined_path.h"
#include "formats/manifest_json.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

using nlohmann::json;

class FieldReader {
public:
    FieldReader(std::string path, bool allowOutside) : path_(std::move(path)), folder_(path_, allowOutside) {}

    [[noreturn]] void fail(const std::string &what) const { throw fileError(path_, "bad manifest: " + what); }

    // Passes `fallback` through unchecked when the key is missing or null. `low` must not be above
    // zero, because a number parsed as unsigned is compared with `high` alone. A value such as 3.0
    // is refused, since JSON reads it as floating point.
    int64_t integer(const json &object, const char *key, int64_t fallback, int64_t low, int64_t high,
                    const std::string &where) const {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) return fallback;
        if (!it->is_number_integer()) fail(where + std::string(key) + " is not an integer");
        // Numbers from 2^63 up come as unsigned; as int64_t they would wrap.
        const bool inRange = it->is_number_unsigned() ? it->get<uint64_t>() <= static_cast<uint64_t>(high)
                                                      : it->get<int64_t>() >= low && it->get<int64_t>() <= high;
        if (!inRange)
            fail(where + key + " " + it->dump() + " is outside " + std::to_string(low) + " .. " + std::to_string(high));
        return it->get<int64_t>();
    }

    // None means the key is missing or null; an empty string is an error instead, so a layer
    // without an image has to omit the name or write null.
    std::optional<std::string> path(const json &object, const char *key, const std::string &where) const {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string() || it->get<std::string>().empty()) fail(where + key + " is not a file name");
        return folder_.resolve(it->get<std::string>(), where + key);
    }

private:
    // Must stay declared before folder_, whose initialiser reads path_ after the constructor's
    // argument has been moved from.
    std::string path_;
    ConfinedFolder folder_;
};

}  // namespace

Manifest readManifest(const std::string &path, bool allowOutside) {
    const json root = parseManifestJson(path);
    const FieldReader fields(path, allowOutside);
    if (!root.is_object()) fields.fail("not a JSON object");
    Manifest manifest;
    manifest.width = static_cast<int32_t>(fields.integer(root, "width", 0, 0, INT32_MAX, ""));
    manifest.height = static_cast<int32_t>(fields.integer(root, "height", 0, 0, INT32_MAX, ""));
    manifest.composite = fields.path(root, "composite", "");
    const auto layers = root.find("layers");
    if (layers == root.end() || !layers->is_array()) fields.fail("no layers array");
    for (size_t i = 0; i < layers->size(); ++i) {
        const json &entry = (*layers)[i];
        const std::string where = "layers[" + std::to_string(i) + "].";
        if (!entry.is_object()) fields.fail(where + " is not an object");
        ManifestLayer layer;
        layer.file = fields.path(entry, "file", where);
        layer.left = static_cast<int32_t>(fields.integer(entry, "left", 0, INT32_MIN, INT32_MAX, where));
        layer.top = static_cast<int32_t>(fields.integer(entry, "top", 0, INT32_MIN, INT32_MAX, where));
        layer.opacity = static_cast<uint8_t>(fields.integer(entry, "opacity", 255, 0, 255, where));
        layer.clipping = static_cast<uint8_t>(fields.integer(entry, "clipping", 0, 0, 255, where));
        // The length is counted in bytes and must be exactly four, as the copy below fills a
        // four-byte array without a further check. Without the key the layer keeps "norm".
        if (const auto key = entry.find("blendMode"); key != entry.end() && !key->is_null()) {
            if (!key->is_string() || key->get<std::string>().size() != 4)
                fields.fail(where + "blendMode is not four characters");
            const std::string text = key->get<std::string>();
            std::copy(text.begin(), text.end(), layer.blendMode.begin());
        }
        manifest.layers.push_back(std::move(layer));
    }
    return manifest;
}

}  // namespace psdtool
