#include "formats/manifest.h"

#include <nlohmann/json.hpp>

#include "files/confined_path.h"
#include "files/file_stream.h"
#include "files/replacing_file.h"
#include "formats/manifest_json.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

using Json = nlohmann::ordered_json;  // written: keys in the order set
using ReadJson = nlohmann::json;      // read: what parseManifestJson gives

namespace key {
constexpr const char *kSource = "source";
constexpr const char *kWidth = "width";
constexpr const char *kHeight = "height";
constexpr const char *kBitsPerPixel = "bitsPerPixel";
constexpr const char *kComposite = "composite";
constexpr const char *kLayers = "layers";
constexpr const char *kIndex = "index";
constexpr const char *kFile = "file";
constexpr const char *kLeft = "left";
constexpr const char *kTop = "top";
constexpr const char *kOpacity = "opacity";
constexpr const char *kClipping = "clipping";
constexpr const char *kBlendMode = "blendMode";
}  // namespace key

class FieldReader {
public:
    FieldReader(std::string path, bool allowOutside) : path_(std::move(path)), folder_(path_, allowOutside) {}

    [[noreturn]] void fail(const std::string &what) const { throw fileError(path_, "bad manifest: " + what); }

    int64_t integer(const ReadJson &object, const char *name, int64_t fallback, int64_t low, int64_t high,
                    const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return fallback;
        if (!it->is_number_integer()) fail(where + std::string(name) + " is not an integer");
        // Numbers from 2^63 up come as unsigned; as int64_t they would wrap.
        const bool inRange = it->is_number_unsigned() ? it->get<uint64_t>() <= static_cast<uint64_t>(high)
                                                      : it->get<int64_t>() >= low && it->get<int64_t>() <= high;
        if (!inRange)
            fail(where + name + " " + it->dump() + " is outside " + std::to_string(low) + " .. " + std::to_string(high));
        return it->get<int64_t>();
    }

    std::optional<std::string> path(const ReadJson &object, const char *name, const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string() || it->get<std::string>().empty()) fail(where + name + " is not a file name");
        return folder_.resolve(it->get<std::string>(), where + name);
    }

private:
    std::string path_;
    ConfinedFolder folder_;
};

// `item` is one element of layers, `entry` its name ("layers[2]"); its fields are "layers[2].left" and so on.
ManifestLayer readLayer(const FieldReader &fields, const ReadJson &item, const std::string &entry) {
    if (!item.is_object()) fields.fail(entry + " is not an object");
    const std::string where = entry + ".";
    const LayerLook defaults;
    ManifestLayer layer;
    layer.file = fields.path(item, key::kFile, where);
    LayerLook &look = layer.look;
    look.left = static_cast<int32_t>(fields.integer(item, key::kLeft, defaults.left, INT32_MIN, INT32_MAX, where));
    look.top = static_cast<int32_t>(fields.integer(item, key::kTop, defaults.top, INT32_MIN, INT32_MAX, where));
    look.opacity = static_cast<uint8_t>(fields.integer(item, key::kOpacity, defaults.opacity, 0, 255, where));
    look.clipping = static_cast<uint8_t>(fields.integer(item, key::kClipping, defaults.clipping, 0, 255, where));
    if (const auto blend = item.find(key::kBlendMode); blend != item.end() && !blend->is_null()) {
        if (!blend->is_string() || blend->get<std::string>().size() != look.blendMode.size())
            fields.fail(where + key::kBlendMode + " is not four characters");
        const std::string text = blend->get<std::string>();
        std::copy(text.begin(), text.end(), look.blendMode.begin());
    }
    return layer;
}

Json layerEntry(size_t index, const ManifestLayer &layer) {
    Json entry;
    entry[key::kIndex] = index;
    entry[key::kFile] = layer.file ? Json(*layer.file) : Json(nullptr);
    entry[key::kLeft] = layer.look.left;
    entry[key::kTop] = layer.look.top;
    entry[key::kWidth] = layer.width;
    entry[key::kHeight] = layer.height;
    if (!layer.file) {
        entry[key::kOpacity] = nullptr;
        entry[key::kClipping] = nullptr;
        entry[key::kBlendMode] = nullptr;
    } else {
        entry[key::kOpacity] = layer.look.opacity;
        entry[key::kClipping] = layer.look.clipping;
        entry[key::kBlendMode] = std::string(layer.look.blendMode.data(), layer.look.blendMode.size());
    }
    return entry;
}

}  // namespace

Manifest readManifest(const std::string &path, bool allowOutside) {
    const ReadJson root = parseManifestJson(path);
    const FieldReader fields(path, allowOutside);
    if (!root.is_object()) fields.fail("not a JSON object");
    Manifest manifest;
    manifest.width = static_cast<int32_t>(fields.integer(root, key::kWidth, 0, 0, INT32_MAX, ""));
    manifest.height = static_cast<int32_t>(fields.integer(root, key::kHeight, 0, 0, INT32_MAX, ""));
    manifest.composite = fields.path(root, key::kComposite, "");
    const auto layers = root.find(key::kLayers);
    if (layers == root.end() || !layers->is_array()) fields.fail("no layers array");
    for (size_t i = 0; i < layers->size(); ++i)
        manifest.layers.push_back(readLayer(fields, (*layers)[i], "layers[" + std::to_string(i) + "]"));
    return manifest;
}

void writeManifest(const std::string &path, const Manifest &manifest) {
    Json layers = Json::array();
    for (size_t i = 0; i < manifest.layers.size(); ++i) layers.push_back(layerEntry(i, manifest.layers[i]));
    Json root;
    root[key::kSource] = manifest.source;
    root[key::kWidth] = manifest.width;
    root[key::kHeight] = manifest.height;
    root[key::kBitsPerPixel] = manifest.bitsPerPixel;
    root[key::kComposite] = manifest.composite ? Json(*manifest.composite) : Json(nullptr);
    root[key::kLayers] = std::move(layers);

    // Its name is one `layers` made up: nothing but a regular file there is written through.
    ReplacingFile replacing(path, OutputName::MadeUp);
    {
        FileStream out(replacing.takeStream(), path);
        // Names and blend keys need not be UTF-8; such bytes become U+FFFD.
        const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
        out.write(text.data(), text.size());
        out.close();
    }
    replacing.commit();
}

}  // namespace psdtool
