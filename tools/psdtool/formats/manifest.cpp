#include "formats/manifest.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "files/file_stream.h"
#include "files/replacing_file.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

using Json = nlohmann::ordered_json;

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
    explicit FieldReader(std::string path) : path_(std::move(path)) {}

    [[noreturn]] void fail(const std::string &what) const { throw fileError(path_, "bad manifest: " + what); }

    int64_t integer(const Json &object, const char *name, int64_t fallback, int64_t low, int64_t high,
                    const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return fallback;
        if (!it->is_number_integer()) fail(where + std::string(name) + " is not an integer");
        const auto value = it->get<int64_t>();
        if (value < low || value > high)
            fail(where + name + " " + std::to_string(value) + " is outside " + std::to_string(low) + " .. " +
                 std::to_string(high));
        return value;
    }

    std::optional<std::string> path(const Json &object, const char *name, const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string() || it->get<std::string>().empty()) fail(where + name + " is not a file name");
        const std::filesystem::path file(it->get<std::string>());
        if (file.is_absolute()) return file.string();
        return (std::filesystem::path(path_).parent_path() / file).string();
    }

private:
    std::string path_;
};

ManifestLayer readLayer(const FieldReader &fields, const Json &entry, const std::string &where) {
    if (!entry.is_object()) fields.fail(where + " is not an object");
    const LayerLook defaults;
    ManifestLayer layer;
    layer.file = fields.path(entry, key::kFile, where);
    LayerLook &look = layer.look;
    look.left = static_cast<int32_t>(fields.integer(entry, key::kLeft, defaults.left, INT32_MIN, INT32_MAX, where));
    look.top = static_cast<int32_t>(fields.integer(entry, key::kTop, defaults.top, INT32_MIN, INT32_MAX, where));
    look.opacity = static_cast<uint8_t>(fields.integer(entry, key::kOpacity, defaults.opacity, 0, 255, where));
    look.clipping = static_cast<uint8_t>(fields.integer(entry, key::kClipping, defaults.clipping, 0, 255, where));
    if (const auto blend = entry.find(key::kBlendMode); blend != entry.end() && !blend->is_null()) {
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

Manifest readManifest(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fileError(path, "cannot open file");
    const FieldReader fields(path);
    Json root;
    try {
        root = Json::parse(in);
    } catch (const Json::exception &error) {
        fields.fail(error.what());
    }
    if (!root.is_object()) fields.fail("not a JSON object");
    Manifest manifest;
    manifest.width = static_cast<int32_t>(fields.integer(root, key::kWidth, 0, 0, INT32_MAX, ""));
    manifest.height = static_cast<int32_t>(fields.integer(root, key::kHeight, 0, 0, INT32_MAX, ""));
    manifest.composite = fields.path(root, key::kComposite, "");
    const auto layers = root.find(key::kLayers);
    if (layers == root.end() || !layers->is_array()) fields.fail("no layers array");
    for (size_t i = 0; i < layers->size(); ++i)
        manifest.layers.push_back(readLayer(fields, (*layers)[i], "layers[" + std::to_string(i) + "]."));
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

    ReplacingFile replacing(path);
    {
        FileStream out(replacing.temporaryName(), FileStream::Mode::Write, path);
        // Names and blend keys need not be UTF-8; such bytes become U+FFFD.
        const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
        out.write(text.data(), text.size());
        out.close();
    }
    replacing.commit();
}

}  // namespace psdtool
