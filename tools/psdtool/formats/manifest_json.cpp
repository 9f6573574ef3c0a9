#include "formats/manifest_json.h"

#include <exception>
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
// array, their entries and the objects among their fields) with the fields it
// reads; a container where a plain field belongs is kept empty, so that it is
// still refused as the wrong type.
class BoundedTree {
public:
    BoundedTree(std::string path, const ManifestKeys &keys, std::vector<std::string> *unknown)
        : path_(std::move(path)), keys_(keys), unknown_(unknown) {}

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
            if (opens) levels_.push_back(Level{event == Event::object_start ? Role::Root : Role::Field, "", {}, false, nullptr});
            return true;
        }
        Level &parent = levels_.back();
        if (parent.role == Role::LayersArray && (opens || event == Event::value) && ++layers_ > kManifestMaxLayers)
            fail("more than " + std::to_string(kManifestMaxLayers) + " layers");
        if (event == Event::key) return keepKey(parent, parsed.get_ref<const std::string &>());
        if (!opens) return parent.role != Role::Field && parent.role != Role::Dropped;
        levels_.push_back(child(parent, event == Event::object_start));
        return levels_.back().role != Role::Dropped;
    }

private:
    enum class Role { Root, LayersArray, Entry, Object, Field, Dropped };
    struct Level {
        Role role;
        std::string where;  // the path its keys are named by: "", "layers[2].", "layers[2].mask."
        std::string key;    // the key being read, in an object the reader walks
        bool keyKept = false;
        const std::vector<std::string_view> *keys;  // those an Object takes
    };

    [[noreturn]] void fail(const std::string &what) const { throw fileError(path_, "bad manifest: " + what); }

    static bool among(const std::vector<std::string_view> &keys, const std::string &key) {
        for (const std::string_view k : keys)
            if (k == key) return true;
        return false;
    }

    bool keepKey(Level &parent, const std::string &key) {
        const std::vector<std::string_view> *known = parent.role == Role::Root    ? &keys_.document
                                                     : parent.role == Role::Entry ? &keys_.layer
                                                     : parent.role == Role::Object ? parent.keys
                                                                                   : nullptr;
        if (known == nullptr) return false;
        parent.key = key;
        parent.keyKept = among(*known, key);
        if (!parent.keyKept && unknown_ != nullptr && unknown_->size() < kManifestMaxLayers)
            unknown_->push_back(parent.where + key);
        return parent.keyKept;
    }

    const std::vector<std::string_view> *objectKeys(const std::string &field) const {
        for (const ManifestKeys::Object &object : keys_.objects)
            if (object.field == field) return &object.keys;
        return nullptr;
    }

    Level child(const Level &parent, bool object) const {
        const auto plain = [](Role role) { return Level{role, "", {}, false, nullptr}; };
        switch (parent.role) {
        case Role::Root:
        case Role::Entry: {
            if (!parent.keyKept) return plain(Role::Dropped);
            if (parent.role == Role::Root && parent.key == "layers" && !object) return plain(Role::LayersArray);
            const std::vector<std::string_view> *keys = object ? objectKeys(parent.key) : nullptr;
            if (keys != nullptr) return Level{Role::Object, parent.where + parent.key + ".", {}, false, keys};
            return plain(Role::Field);
        }
        case Role::LayersArray:
            if (!object) return plain(Role::Field);
            return Level{Role::Entry, "layers[" + std::to_string(layers_ - 1) + "].", {}, false, nullptr};
        case Role::Object: return plain(parent.keyKept ? Role::Field : Role::Dropped);
        default: return plain(Role::Dropped);
        }
    }

    std::string path_;
    const ManifestKeys &keys_;
    std::vector<std::string> *unknown_;
    std::vector<Level> levels_;  // the containers open, outermost first
    size_t layers_ = 0;
};

}  // namespace

json parseManifestJson(const std::string &path, const ManifestKeys &keys, std::vector<std::string> *unknown) {
    const std::string text = readBounded(path);
    BoundedTree bounds(path, keys, unknown);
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
        static const ManifestKeys kEnough{{"source", "layers"}, {}, {}};
        const json root = parseManifestJson(utf8Name(path), kEnough);
        if (!root.is_object()) return false;
        const auto source = root.find("source");
        const auto layers = root.find("layers");
        return source != root.end() && source->is_string() && layers != root.end() && layers->is_array();
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace psdtool
