/*
 * Turns a `Manifest` into JSON and back. `readManifest` parses the file, refuses one that records
 * failures, then builds the result through a `FieldReader`, whose getters share one policy: a
 * missing or null field takes a fallback or gives none, and a field of the wrong type or range
 * throws with its full name. `writeManifest` goes the other way through `manifestLayerJson` and
 * the small JSON helpers. `listedFiles` is the lenient path, which skips what it cannot use
 * instead of refusing the manifest. Both directions share the key names and the kind table.
 */
#include "formats/manifest.h"

#include <cstdio>
#include <initializer_list>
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
// The reader and the writer both use these, so a new spelling changes the file format: that field
// of an existing manifest would then look missing.
constexpr const char *kSource = "source";
constexpr const char *kWidth = "width";
constexpr const char *kHeight = "height";
constexpr const char *kBitsPerPixel = "bitsPerPixel";
constexpr const char *kComposite = "composite";
constexpr const char *kCompositeChecksum = "compositeChecksum";
constexpr const char *kCompositeStored = "compositeStored";
constexpr const char *kCompositeError = "compositeError";
constexpr const char *kLayers = "layers";
constexpr const char *kIndex = "index";
constexpr const char *kFile = "file";
constexpr const char *kChecksum = "checksum";
constexpr const char *kError = "error";
constexpr const char *kName = "name";
constexpr const char *kHidden = "hidden";
constexpr const char *kFlags = "flags";
constexpr const char *kKind = "kind";
constexpr const char *kSectionBlendMode = "sectionBlendMode";
constexpr const char *kLeft = "left";
constexpr const char *kTop = "top";
constexpr const char *kOpacity = "opacity";
constexpr const char *kFillOpacity = "fillOpacity";
constexpr const char *kClipping = "clipping";
constexpr const char *kBlendMode = "blendMode";
constexpr const char *kMask = "mask";
constexpr const char *kDefaultColor = "defaultColor";
constexpr const char *kEffects = "effects";
constexpr const char *kType = "type";
constexpr const char *kVectorMask = "vectorMask";
constexpr const char *kStatus = "status";
constexpr const char *kCode = "code";
constexpr const char *kReason = "reason";


// Every key the reader takes; parseManifestJson lists the others.
const ManifestKeys kKeys{
    {kSource, kWidth, kHeight, kBitsPerPixel, kComposite, kCompositeChecksum, kCompositeStored, kCompositeError,
     kLayers},
    {kIndex, kFile, kChecksum, kError, kName, kHidden, kFlags, kKind, kSectionBlendMode, kLeft, kTop, kWidth,
     kHeight, kOpacity, kFillOpacity, kClipping, kBlendMode, kMask, kEffects, kType, kVectorMask},
    {{kMask, {kLeft, kTop, kWidth, kHeight, kDefaultColor}},
     {kError, {kStatus, kCode, kReason}},
     {kCompositeError, {kStatus, kCode, kReason}}}};
}  // namespace key

struct KindName {
    LayerKind kind;
    const char *name;
};
// Searched in both directions, by `kindName` and by `readKind`. A new `LayerKind` needs a row
// here, or it would be written as "layer" and come back as a plain layer; the message in
// `readKind` spells the names out and needs the same addition.
constexpr KindName kKindNames[] = {{LayerKind::Layer, "layer"},
                                   {LayerKind::GroupOpen, "groupOpen"},
                                   {LayerKind::GroupClosed, "groupClosed"},
                                   {LayerKind::GroupEnd, "groupEnd"}};

const char *kindName(LayerKind kind) {
    for (const KindName &k : kKindNames)
        if (k.kind == kind) return k.name;
    return "layer";
}

// A blend key's bytes as the Latin-1 code points they are (a byte of 0x80 or
// more is not UTF-8 on its own); the writer escapes them as \u00XX.
std::string latin1ToUtf8(const std::array<char, 4> &bytes) {
    std::string text;
    for (const char c : bytes) {
        // Unsigned first: where char is signed, a byte such as 0xE9 would be negative and pass the
        // test below as ASCII.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9, the UTF-8 form of U+00E9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The four bytes back from their code points; none when the text is not four
// code points of at most U+00FF.
std::optional<std::array<char, 4>> utf8ToLatin1(const std::string &text) {
    std::array<char, 4> bytes{};
    size_t count = 0;
    // `at` steps through bytes and `count` through code points, so a text of five bytes can still
    // hold four characters.
    for (size_t at = 0; at < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[at]);
        unsigned code = lead;
        if (lead >= 0x80) {
            // U+0080 .. U+00FF only: the two-byte leads C2 and C3.
            if ((lead != 0xC2 && lead != 0xC3) || at + 1 >= text.size()) return std::nullopt;
            const auto next = static_cast<unsigned char>(text[at + 1]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // The reverse of `latin1ToUtf8`: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
            code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
            at += 2;
        } else {
            at += 1;
        }
        // A fifth code point stops here, before it could be stored past the end of `bytes`; too
        // few are caught after the loop.
        if (count >= bytes.size()) return std::nullopt;
        bytes[count] = static_cast<char>(code);
    }
    if (count != bytes.size()) return std::nullopt;
    return bytes;
}

// Holds only the manifest's path and its folder, so one instance serves the whole tree and each
// call is given the JSON object to look in. `where` is the prefix put before a field's name in
// messages, such as "layers[2].mask." for a mask's fields.
class FieldReader {
public:
    FieldReader(std::string path, bool allowOutside) : path_(std::move(path)), folder_(path_, allowOutside) {}

    [[noreturn]] void fail(const std::string &what) const { throw fileError(path_, "bad manifest: " + what); }

    // `low` must be 0 or less and `high` not negative: a number held as unsigned is compared with
    // `high` alone. With 0 .. 255, 256 fails there, while -1 is held as signed and fails against
    // `low`.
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

    bool boolean(const ReadJson &object, const char *name, bool fallback, const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return fallback;
        if (!it->is_boolean()) fail(where + name + " is not true or false");
        return it->get<bool>();
    }

    std::optional<std::string> text(const ReadJson &object, const char *name, const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) fail(where + name + " is not a string");
        return it->get<std::string>();
    }

    // Two stages with separate messages: `text` refuses what is not a string, then the conversion
    // refuses a string that is not four characters of at most U+00FF. So "mul" fails and "mul "
    // with its space passes.
    std::optional<std::array<char, 4>> blendKey(const ReadJson &object, const char *name, const std::string &where) const {
        const std::optional<std::string> given = text(object, name, where);
        if (!given) return std::nullopt;
        const auto bytes = utf8ToLatin1(*given);
        if (!bytes) fail(where + name + " is not four characters");
        return bytes;
    }

    std::optional<uint32_t> checksum(const ReadJson &object, const char *name, const std::string &where) const {
        const std::optional<std::string> given = text(object, name, where);
        if (!given) return std::nullopt;
        constexpr std::string_view kPrefix = "crc32:";
        // The length is tested first: 6 characters of prefix and 8 digits make 14. Capital digits
        // fail, so the accepted form is exactly the one `checksumText` writes.
        const bool hex = given->size() == kPrefix.size() + 8 && given->compare(0, kPrefix.size(), kPrefix) == 0 &&
                         given->find_first_not_of("0123456789abcdef", kPrefix.size()) == std::string::npos;
        if (!hex) fail(where + name + " is not \"crc32:\" and 8 lowercase hex digits");
        return static_cast<uint32_t>(std::stoul(given->substr(kPrefix.size()), nullptr, 16));
    }

    // Gives what `folder_` resolves the name to, not the text in the manifest; `listedFiles` gives
    // the text itself. An empty name fails here and never reaches `resolve`.
    std::optional<std::string> path(const ReadJson &object, const char *name, const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string() || it->get<std::string>().empty()) fail(where + name + " is not a file name");
        return folder_.resolve(it->get<std::string>(), where + name);
    }

    // A present object may lack some of its fields: the code is then 0 and the texts empty.
    // `inside` extends the prefix, so a bad code in a layer is reported as "layers[3].error.code".
    std::optional<ManifestError> error(const ReadJson &object, const char *name, const std::string &where) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return std::nullopt;
        const std::string inside = where + name + ".";
        if (!it->is_object()) fail(where + name + " is not an object");
        ManifestError error;
        error.status = text(*it, key::kStatus, inside).value_or("");
        error.code = static_cast<int32_t>(integer(*it, key::kCode, 0, INT32_MIN, INT32_MAX, inside));
        error.reason = text(*it, key::kReason, inside).value_or("");
        return error;
    }

private:
    // Declared before `folder_` because members are initialised in this order: the constructor
    // moves its argument into `path_` and then builds `folder_` from the member.
    std::string path_;
    ConfinedFolder folder_;
};

// The range passed to `integer` makes the narrowing cast lossless. A layer's place and size may be
// negative and keep the default `low`; the sizes of the document and of a mask pass 0.
int32_t int32Field(const FieldReader &fields, const ReadJson &object, const char *name, int32_t fallback,
                   const std::string &where, int64_t low = INT32_MIN) {
    return static_cast<int32_t>(fields.integer(object, name, fallback, low, INT32_MAX, where));
}

uint8_t byteField(const FieldReader &fields, const ReadJson &object, const char *name, uint8_t fallback,
                  const std::string &where) {
    return static_cast<uint8_t>(fields.integer(object, name, fallback, 0, 255, where));
}

// None means the layer has no mask, whereas an empty object is a mask with every field 0.
std::optional<ManifestMask> readMask(const FieldReader &fields, const ReadJson &entry, const std::string &where) {
    const auto it = entry.find(key::kMask);
    if (it == entry.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) fields.fail(where + key::kMask + " is not an object");
    const std::string inside = where + key::kMask + ".";
    ManifestMask mask;
    mask.left = int32Field(fields, *it, key::kLeft, 0, inside);
    mask.top = int32Field(fields, *it, key::kTop, 0, inside);
    mask.width = int32Field(fields, *it, key::kWidth, 0, inside, 0);
    mask.height = int32Field(fields, *it, key::kHeight, 0, inside, 0);
    mask.defaultColor = byteField(fields, *it, key::kDefaultColor, 0, inside);
    return mask;
}

// The match is exact, capitals included. Only a missing or null kind becomes a layer; an unknown
// one fails.
LayerKind readKind(const FieldReader &fields, const ReadJson &entry, const std::string &where) {
    const std::optional<std::string> given = fields.text(entry, key::kKind, where);
    if (!given) return LayerKind::Layer;
    for (const KindName &k : kKindNames)
        if (*given == k.name) return k.kind;
    fields.fail(where + key::kKind + " \"" + *given + "\" is not layer, groupOpen, groupClosed or groupEnd");
}

// `entry` is one element of layers, `name` its name ("layers[2]"); its fields are "layers[2].left" and so on.
ManifestLayer readLayer(const FieldReader &fields, const ReadJson &entry, const std::string &name) {
    if (!entry.is_object()) fields.fail(name + " is not an object");
    const std::string where = name + ".";
    // Fallbacks come from a fresh `LayerLook`, so a layer that leaves them out is fully opaque,
    // normally blended and at the document's corner.
    const LayerLook defaults;
    ManifestLayer layer;
    layer.file = fields.path(entry, key::kFile, where);
    layer.checksum = fields.checksum(entry, key::kChecksum, where);
    layer.error = fields.error(entry, key::kError, where);
    // As stored: a rectangle turned inside out has a negative size.
    layer.width = int32Field(fields, entry, key::kWidth, 0, where);
    layer.height = int32Field(fields, entry, key::kHeight, 0, where);
    LayerLook &look = layer.look;
    look.left = int32Field(fields, entry, key::kLeft, defaults.left, where);
    look.top = int32Field(fields, entry, key::kTop, defaults.top, where);
    look.opacity = byteField(fields, entry, key::kOpacity, defaults.opacity, where);
    look.fillOpacity = byteField(fields, entry, key::kFillOpacity, defaults.fillOpacity, where);
    look.clipping = byteField(fields, entry, key::kClipping, defaults.clipping, where);
    look.blendMode = fields.blendKey(entry, key::kBlendMode, where).value_or(defaults.blendMode);
    look.name = fields.text(entry, key::kName, where);
    // "hidden" is the flags byte's bit 1; when both are given, "hidden" has the last word.
    look.flags = byteField(fields, entry, key::kFlags, defaults.flags, where);
    // The key is looked for first because the fallback is false: without the test, a manifest
    // giving just "flags" would have its hidden bit cleared here.
    if (entry.contains(key::kHidden)) look.setHidden(fields.boolean(entry, key::kHidden, false, where));
    look.kind = readKind(fields, entry, where);
    look.sectionBlendMode = fields.blendKey(entry, key::kSectionBlendMode, where);
    layer.mask = readMask(fields, entry, where);
    layer.effects = fields.boolean(entry, key::kEffects, false, where);
    layer.type = fields.boolean(entry, key::kType, false, where);
    layer.vectorMask = fields.boolean(entry, key::kVectorMask, false, where);
    return layer;
}

// The entries that record a failure, e.g. "compositeError, layers[3]"; empty when none.
std::string failedEntries(const ReadJson &root) {
    std::string names;
    auto add = [&names](const std::string &name) { names += (names.empty() ? "" : ", ") + name; };
    // A null is no failure; anything else is, even a value of the wrong type, since this runs
    // before the fields are checked. The loop below likewise steps over entries that are not
    // objects and leaves them to `readLayer`.
    auto failed = [](const ReadJson &object, const char *name) {
        const auto it = object.find(name);
        return it != object.end() && !it->is_null();
    };
    if (failed(root, key::kCompositeError)) add(key::kCompositeError);
    if (const auto layers = root.find(key::kLayers); layers != root.end() && layers->is_array())
        for (size_t i = 0; i < layers->size(); ++i)
            if ((*layers)[i].is_object() && failed((*layers)[i], key::kError)) add("layers[" + std::to_string(i) + "]");
    return names;
}

Json checksumJson(const std::optional<uint32_t> &crc) { return crc ? Json(checksumText(*crc)) : Json(nullptr); }

// A code of 0 writes null for both status and code, keeping just the reason.
Json errorJson(const ManifestError &error) {
    Json entry;
    entry[key::kStatus] = error.code != 0 ? Json(error.status) : Json(nullptr);
    entry[key::kCode] = error.code != 0 ? Json(error.code) : Json(nullptr);
    entry[key::kReason] = error.reason;
    return entry;
}

Json maskJson(const std::optional<ManifestMask> &mask) {
    if (!mask) return nullptr;
    Json entry;
    entry[key::kLeft] = mask->left;
    entry[key::kTop] = mask->top;
    entry[key::kWidth] = mask->width;
    entry[key::kHeight] = mask->height;
    entry[key::kDefaultColor] = mask->defaultColor;
    return entry;
}

}  // namespace

// Fields without a value are written as null, so a layer has the same keys whatever it holds; only
// "error" is left out when there is none.
Json manifestLayerJson(size_t index, const ManifestLayer &layer) {
    const LayerLook &look = layer.look;
    Json entry;
    // `readLayer` does not take this back: a layer's place in the array is what counts.
    entry[key::kIndex] = index;
    entry[key::kFile] = layer.file ? Json(*layer.file) : Json(nullptr);
    entry[key::kChecksum] = checksumJson(layer.checksum);
    if (layer.error) entry[key::kError] = errorJson(*layer.error);
    entry[key::kName] = look.name ? Json(*look.name) : Json(nullptr);
    entry[key::kHidden] = look.hidden();
    entry[key::kFlags] = look.flags;
    entry[key::kKind] = kindName(look.kind);
    entry[key::kSectionBlendMode] = look.sectionBlendMode ? Json(latin1ToUtf8(*look.sectionBlendMode)) : Json(nullptr);
    entry[key::kLeft] = look.left;
    entry[key::kTop] = look.top;
    entry[key::kWidth] = layer.width;
    entry[key::kHeight] = layer.height;
    entry[key::kOpacity] = look.opacity;
    entry[key::kFillOpacity] = look.fillOpacity;
    entry[key::kClipping] = look.clipping;
    entry[key::kBlendMode] = latin1ToUtf8(look.blendMode);
    entry[key::kMask] = maskJson(layer.mask);
    entry[key::kEffects] = layer.effects;
    entry[key::kType] = layer.type;
    entry[key::kVectorMask] = layer.vectorMask;
    return entry;
}

const ManifestKeys &manifestKeys() { return key::kKeys; }

// Zero-padded to 8 digits, as the reader insists: 65535 becomes "crc32:0000ffff", 14 characters
// that fit `text` with their terminator.
std::string checksumText(uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "crc32:%08x", static_cast<unsigned>(crc));
    return text;
}

Manifest readManifest(const std::string &path, bool allowOutside) {
    Manifest manifest;
    const ReadJson root = parseManifestJson(path, key::kKeys, &manifest.unknownKeys);
    const FieldReader fields(path, allowOutside);
    if (!root.is_object()) fields.fail("not a JSON object");
    // First: what else is wrong with such a manifest matters less.
    if (const std::string failed = failedEntries(root); !failed.empty())
        fields.fail("it records failures (" + failed + "): the document was not taken apart whole");
    manifest.source = fields.text(root, key::kSource, "").value_or("");
    manifest.width = int32Field(fields, root, key::kWidth, 0, "", 0);
    manifest.height = int32Field(fields, root, key::kHeight, 0, "", 0);
    manifest.bitsPerPixel = int32Field(fields, root, key::kBitsPerPixel, 0, "", 0);
    manifest.compositeError = fields.error(root, key::kCompositeError, "");
    manifest.compositeChecksum = fields.checksum(root, key::kCompositeChecksum, "");
    manifest.compositeStored = fields.boolean(root, key::kCompositeStored, true, "");
    const auto layers = root.find(key::kLayers);
    // The array is required but may be empty, as `writeManifest` leaves it for a document without
    // layers.
    if (layers == root.end() || !layers->is_array()) fields.fail("no layers array");
    for (size_t i = 0; i < layers->size(); ++i)
        manifest.layers.push_back(readLayer(fields, (*layers)[i], "layers[" + std::to_string(i) + "]"));
    // Resolved after the layers, so a bad layer is reported before a bad composite name.
    manifest.composite = fields.path(root, key::kComposite, "");
    return manifest;
}

// Gives the names as the manifest spells them, composite first and then the layers in order, with
// repeats kept. A manifest that cannot be parsed, or is not an object, gives an empty list, just
// like one that names no files. One that records failures is still listed, though `readManifest`
// would refuse it.
std::vector<std::string> listedFiles(const std::string &path) {
    std::vector<std::string> files;
    ReadJson root;
    try {
        root = parseManifestJson(path, key::kKeys);
    } catch (const ToolError &) {
        return files;
    }
    if (!root.is_object()) return files;
    auto add = [&files](const ReadJson &object, const char *name) {
        if (const auto it = object.find(name); it != object.end() && it->is_string()) files.push_back(*it);
    };
    add(root, key::kComposite);
    if (const auto layers = root.find(key::kLayers); layers != root.end() && layers->is_array())
        for (const ReadJson &entry : *layers)
            if (entry.is_object()) add(entry, key::kFile);
    return files;
}

void writeManifest(const std::string &path, const Manifest &manifest) {
    // Made an array from the start: a default `Json` is null and would stay so with no layers, and
    // `readManifest` refuses a manifest without a layers array.
    Json layers = Json::array();
    for (size_t i = 0; i < manifest.layers.size(); ++i) layers.push_back(manifestLayerJson(i, manifest.layers[i]));
    Json root;
    root[key::kSource] = manifest.source;
    root[key::kWidth] = manifest.width;
    root[key::kHeight] = manifest.height;
    root[key::kBitsPerPixel] = manifest.bitsPerPixel;
    root[key::kComposite] = manifest.composite ? Json(*manifest.composite) : Json(nullptr);
    root[key::kCompositeChecksum] = checksumJson(manifest.compositeChecksum);
    root[key::kCompositeStored] = manifest.compositeStored;
    if (manifest.compositeError) root[key::kCompositeError] = errorJson(*manifest.compositeError);
    root[key::kLayers] = std::move(layers);

    // Its name is one `layers` made up: nothing but a regular file there is written through.
    ReplacingFile replacing(path, OutputName::MadeUp);
    {
        // The stream lives in a scope of its own, so it is closed and gone before `commit` is
        // called.
        FileStream out(replacing.takeStream(), path);
        // ASCII throughout: names and blend keys as \u escapes. A path that is
        // not UTF-8 cannot be told in JSON; its bad bytes become U+FFFD.
        const std::string text = root.dump(2, ' ', true, Json::error_handler_t::replace) + '\n';
        out.write(text.data(), text.size());
        out.close();
    }
    // Reached only when writing and closing threw nothing; an exception above leaves `replacing`
    // uncommitted.
    replacing.commit();
}

}  // namespace psdtool
