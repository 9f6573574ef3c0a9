#include "formats/manifest_json.h"

#include <exception>
#include <set>
#include <string_view>
#include <vector>

#include "files/file_stream.h"
#include "files/utf8_path.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

using nlohmann::json;

std::string readBounded(const std::string &path) {
    // "-" is a file of that name here, not standard input.
    FileStream in(path == "-" ? "./-" : path, FileStream::Mode::Read, path);
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const size_t got = in.readSome(buffer, sizeof buffer);
        if (got == 0) break;
        text.append(buffer, got);
        if (text.size() > kManifestMaxBytes)
            throw fileError(path, "bad manifest: larger than " + std::to_string(kManifestMaxBytes >> 20) + " MiB");
    }
    return text;
}

// Sees every event of the parse: refuses depth and layer count as they grow,
// and keeps only what the manifest's reader walks (the root object, its layers
// array, their entries) with the fields it reads; a container where a field
// belongs is kept empty, so that it is still refused as the wrong type.
class BoundedTree {
public:
    explicit BoundedTree(std::string path) : path_(std::move(path)) {}

    // `depth`: the number of containers open around the event, the parser's count.
    bool operator()(int depth, json::parse_event_t event, json &parsed) {
        using Event = json::parse_event_t;
        const bool opens = event == Event::object_start || event == Event::array_start;
        if (event == Event::object_end || event == Event::array_end) return true;
        // Containers dropped earlier report no end: the depth says where the event is.
        levels_.resize(static_cast<size_t>(depth));
        if (opens && depth + 1 > kManifestMaxDepth)
            fail("nested deeper than " + std::to_string(kManifestMaxDepth) + " levels");
        if (levels_.empty()) {
            if (opens) levels_.push_back(Level{event == Event::object_start ? Role::Root : Role::Field, {}, false});
            return true;
        }
        Level &parent = levels_.back();
        if (parent.role == Role::LayersArray && (opens || event == Event::value) && ++layers_ > kManifestMaxLayers)
            fail("more than " + std::to_string(kManifestMaxLayers) + " layers");
        if (event == Event::key) return keepKey(parent, parsed.get_ref<const std::string &>());
        if (!opens) return parent.role != Role::Field && parent.role != Role::Dropped;
        const Role role = childRole(parent, event == Event::object_start);
        levels_.push_back(Level{role, {}, false});
        return role != Role::Dropped;
    }

private:
    enum class Role { Root, LayersArray, Entry, Record, Field, Dropped };
    struct Level {
        Role role;
        std::string key;  // the key being read, in an object the reader walks
        bool keyKept = false;
    };

    [[noreturn]] void fail(const std::string &what) const { throw fileError(path_, "bad manifest: " + what); }

    // Every key of the root, a layer entry or a record is kept, so that the
    // reader can name keys it does not know; a container under such a key is kept empty.
    static bool keepKey(Level &parent, const std::string &key) {
        static const std::set<std::string_view> rootKeys = {
            "source", "width", "height", "bitsPerPixel", "composite", "compositeChecksum", "compositeStored",
            "compositeError", "layers"};
        static const std::set<std::string_view> layerKeys = {
            "index", "file", "checksum", "error", "name", "hidden", "flags", "kind", "sectionBlendMode", "left",
            "top", "width", "height", "opacity", "fillOpacity", "clipping", "blendMode", "mask", "effects", "type",
            "vectorMask"};
        if (parent.role != Role::Root && parent.role != Role::Entry && parent.role != Role::Record) return false;
        parent.key = key;
        parent.keyKept = parent.role == Role::Record || (parent.role == Role::Root ? rootKeys : layerKeys).count(key) != 0;
        return true;
    }

    // The fields whose value is an object of plain fields of its own.
    static bool isRecordKey(Role role, const std::string &key) {
        return role == Role::Root ? key == "compositeError" : key == "error" || key == "mask";
    }

    static Role childRole(const Level &parent, bool object) {
        switch (parent.role) {
        case Role::Root:
            if (!parent.keyKept) return Role::Field;
            if (parent.key == "layers" && !object) return Role::LayersArray;
            return object && isRecordKey(parent.role, parent.key) ? Role::Record : Role::Field;
        case Role::LayersArray: return object ? Role::Entry : Role::Field;
        case Role::Entry:
            if (!parent.keyKept) return Role::Field;
            return object && isRecordKey(parent.role, parent.key) ? Role::Record : Role::Field;
        case Role::Record: return Role::Field;
        default: return Role::Dropped;
        }
    }

    std::string path_;
    std::vector<Level> levels_;  // the containers open, outermost first
    size_t layers_ = 0;
};

}  // namespace

json parseManifestJson(const std::string &path) {
    const std::string text = readBounded(path);
    BoundedTree bounds(path);
    try {
        return json::parse(text, [&bounds](int depth, json::parse_event_t event, json &parsed) {
            return bounds(depth, event, parsed);
        });
    } catch (const json::exception &error) {
        throw fileError(path, std::string("bad manifest: ") + error.what());
    }
}

bool isLayersManifest(const std::filesystem::path &path) {
    try {
        const json root = parseManifestJson(utf8Name(path));
        if (!root.is_object()) return false;
        const auto source = root.find("source");
        const auto layers = root.find("layers");
        return source != root.end() && source->is_string() && layers != root.end() && layers->is_array();
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace psdtool
