// The tests' own PSD writer: builds files byte by byte, independent of the
// filter's saver, including deliberately damaged ones.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace psdtest {

using Bytes = std::vector<uint8_t>;

// Big-endian byte appender.
struct ByteWriter {
    Bytes bytes;
    ByteWriter &u8(uint32_t v);
    ByteWriter &be16(uint32_t v);
    ByteWriter &be32(uint32_t v);
    ByteWriter &text(const std::string &s);  // characters, no terminator
    ByteWriter &append(const Bytes &b);
    ByteWriter &zeros(size_t n);
    size_t size() const { return bytes.size(); }
    void patchBe32(size_t at, uint32_t v);
};

// Plain PackBits encoder (literal runs of up to 128, repeat runs of 2..128).
Bytes packBits(const uint8_t *row, size_t n);
inline Bytes packBits(const Bytes &row) { return packBits(row.data(), row.size()); }

struct ImageResource {
    uint16_t id = 0;
    std::string name;
    Bytes data;
    std::string signature = "8BIM";
    std::optional<uint32_t> sizeOverride;  // data size written instead of data.size()
};

// Resolution data (resource 1005): integer parts and units.
Bytes resolutionData(uint16_t xDpi, uint16_t xUnit, uint16_t yDpi, uint16_t yUnit);

struct LayerChannel {
    int16_t id = 0;
    Bytes plane;                           // rows * columns samples (2 bytes each, big-endian, at depth 16)
    uint16_t compression = 0;              // 0 raw, 1 run-length (packed here); others written as given
    std::optional<uint32_t> lengthOverride;  // stored length written in the channel entry
};

// An additional layer information block after a record's name: signature,
// key, length, then the data as given (padding included).
struct TaggedBlock {
    std::string signature = "8BIM";
    std::string key;
    Bytes data;
    std::optional<uint32_t> lengthOverride;  // length written instead of data.size()
};

// Unicode name (luni): unit count, UTF-16 big-endian units, zeros to 4 bytes.
TaggedBlock unicodeNameBlock(const std::u16string &name);
// Section divider (lsct): the kind, then "8BIM" and the blend key when one is given.
TaggedBlock sectionBlock(uint32_t kind, const std::string &blendKey = "");
// Fill opacity (iOpa): the opacity and three padding bytes.
TaggedBlock fillOpacityBlock(uint8_t opacity);
// A block whose content the filter only notes (effects, type, vector mask): a
// few bytes of stand-in data.
TaggedBlock presenceBlock(const std::string &key);

struct Layer {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<LayerChannel> channels;
    std::string blendKey = "norm";
    uint8_t opacity = 255, clipping = 0, flags = 0;
    bool hidden = false;                    // sets bit 1 of the flags byte
    std::string name;                       // the Pascal name's bytes, as stored
    std::vector<TaggedBlock> blocks;        // after the name, in order
    bool hasMask = false;
    std::array<int32_t, 4> maskRect{};      // top, left, bottom, right
    uint8_t maskDefaultColor = 0;
    // With a real (user) mask rectangle the mask data is 36 bytes and channel -3
    // is stored with that rectangle's size.
    std::optional<std::array<int32_t, 4>> realMaskRect;
    // By channel position: bytes written after the compression word instead of the coded plane.
    std::map<size_t, Bytes> rawChannelData;
    Bytes blendingRanges;
};

struct PsdSpec {
    // Header.
    std::string signature = "8BPS";
    uint16_t version = 1;
    int16_t channels = 3;
    uint32_t width = 1, height = 1;
    int16_t depth = 8;
    int16_t mode = 3;
    // Sections.
    Bytes colorModeData;
    std::vector<ImageResource> resources;
    std::optional<Bytes> rawResourceSection;  // whole section body instead of `resources`
    std::vector<Layer> layers;
    bool negativeLayerCount = false;
    std::optional<Bytes> rawLayerSection;     // whole layer and mask section body instead of `layers`
    // Image data: one plane per stored channel, height rows of (depth * width + 7) / 8 bytes.
    std::vector<Bytes> planes;
    uint16_t compression = 0;                 // 0 raw; any other value: run-length coded rows
    std::optional<Bytes> rawImageData;        // everything after the compression word instead
};

size_t channelRowBytes(const PsdSpec &spec);
// Run-length image data (count table, then rows) for a fixture's planes.
Bytes runLengthImageData(const PsdSpec &spec);
Bytes buildPsd(const PsdSpec &spec);

// Rows and columns channel ch of layer is stored with: the mask rectangle for
// -2 in a masked layer, the real-mask rectangle for -3 when there is one,
// else the layer rectangle (negative spans count as 0).
// Absolute offset of every layer channel's compression word, by layer and channel.
std::vector<std::vector<size_t>> layerChannelOffsets(const PsdSpec &spec);

std::array<int32_t, 2> layerChannelExtent(const Layer &layer, const LayerChannel &ch);

// Byte offset of the image data's compression word in a file built from spec.
size_t imageDataOffset(const PsdSpec &spec);

// A file in the temporary directory, removed when the object goes away.
class TempFile {
public:
    explicit TempFile(const Bytes &contents, const std::string &suffix = ".psd");
    explicit TempFile(const std::string &suffix = ".psd");  // a name only; nothing created
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }
    Bytes read() const;
private:
    std::string path_;
};

// A spec's header fields in one expression, in the order table cases keep
// them: headerSpec({mode, depth, channels, width, height, compression}), or
// by name ({.mode = 4, .channels = 5}); what is left out keeps PsdSpec's default.
struct HeaderFields {
    int16_t mode = 3;
    int16_t depth = 8;
    int16_t channels = 3;
    uint32_t width = 1, height = 1;
    uint16_t compression = 0;
};
PsdSpec headerSpec(const HeaderFields &header);

}  // namespace psdtest
