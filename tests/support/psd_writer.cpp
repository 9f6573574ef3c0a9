#include "support/psd_writer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace psdtest {

ByteWriter &ByteWriter::u8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
}
ByteWriter &ByteWriter::be16(uint32_t v) { return u8(v >> 8).u8(v); }
ByteWriter &ByteWriter::be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
ByteWriter &ByteWriter::text(const std::string &s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
}
ByteWriter &ByteWriter::append(const Bytes &b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}
ByteWriter &ByteWriter::zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
}
void ByteWriter::patchBe32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

Bytes packBits(const uint8_t *row, size_t n) {
    Bytes out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t start = i, len = 0;
        while (i < n && len < 128 && !(i + 1 < n && row[i + 1] == row[i])) {
            ++i;
            ++len;
        }
        if (len == 0) {  // a pair begins here but was not taken as a run above
            len = 1;
            ++i;
        }
        out.push_back(static_cast<uint8_t>(len - 1));
        out.insert(out.end(), row + start, row + start + len);
    }
    return out;
}

Bytes resolutionData(uint16_t xDpi, uint16_t xUnit, uint16_t yDpi, uint16_t yUnit) {
    ByteWriter w;
    w.be16(xDpi).be16(0).be16(xUnit).be16(1).be16(yDpi).be16(0).be16(yUnit).be16(1);
    return w.bytes;
}

static Bytes resourceSection(const PsdSpec &spec) {
    if (spec.rawResourceSection) return *spec.rawResourceSection;
    ByteWriter w;
    for (const auto &r : spec.resources) {
        w.text(r.signature.substr(0, 4)).be16(r.id);
        w.u8(static_cast<uint32_t>(r.name.size())).text(r.name);
        if (r.name.size() % 2 == 0) w.u8(0);
        w.be32(r.sizeOverride.value_or(static_cast<uint32_t>(r.data.size()))).append(r.data);
        if (r.data.size() % 2) w.u8(0);
    }
    return w.bytes;
}

std::array<int32_t, 2> layerChannelExtent(const Layer &layer, const LayerChannel &ch) {
    std::array<int32_t, 4> r{layer.top, layer.left, layer.bottom, layer.right};
    if (ch.id == -2 && layer.hasMask) r = layer.maskRect;
    if (ch.id == -3 && layer.hasMask && layer.realMaskRect) r = *layer.realMaskRect;
    int64_t rows = int64_t{r[2]} - r[0], cols = int64_t{r[3]} - r[1];
    return {static_cast<int32_t>(rows > 0 ? rows : 0), static_cast<int32_t>(cols > 0 ? cols : 0)};
}

static Bytes channelData(const Layer &layer, size_t position, size_t sampleBytes) {
    const LayerChannel &ch = layer.channels[position];
    ByteWriter w;
    w.be16(ch.compression);
    if (auto raw = layer.rawChannelData.find(position); raw != layer.rawChannelData.end())
        return w.append(raw->second).bytes;
    auto [rows, cols] = layerChannelExtent(layer, ch);
    const size_t rowBytes = static_cast<size_t>(cols) * sampleBytes;
    if (ch.compression == 1 && rows > 0 && cols > 0) {
        std::vector<Bytes> packed;
        for (int32_t y = 0; y < rows; ++y) {
            size_t at = static_cast<size_t>(y) * rowBytes;
            Bytes row(rowBytes, 0);
            for (size_t x = 0; x < rowBytes && at + x < ch.plane.size(); ++x) row[x] = ch.plane[at + x];
            packed.push_back(packBits(row));
            w.be16(static_cast<uint32_t>(packed.back().size()));
        }
        for (const auto &p : packed) w.append(p);
    } else {
        w.append(ch.plane);
    }
    return w.bytes;
}

// offsets (when given) receives each channel's data offset within the section body.
static Bytes layerSection(const PsdSpec &spec, std::vector<std::vector<size_t>> *offsets = nullptr) {
    if (spec.rawLayerSection) return *spec.rawLayerSection;
    if (spec.layers.empty()) return {};
    ByteWriter info;
    int count = static_cast<int>(spec.layers.size());
    info.be16(static_cast<uint16_t>(spec.negativeLayerCount ? -count : count));
    std::vector<Bytes> data;
    for (const auto &l : spec.layers) {
        info.be32(l.top).be32(l.left).be32(l.bottom).be32(l.right);
        info.be16(static_cast<uint32_t>(l.channels.size()));
        for (size_t c = 0; c < l.channels.size(); ++c) {
            const LayerChannel &ch = l.channels[c];
            data.push_back(channelData(l, c, spec.depth == 16 ? 2 : 1));
            info.be16(static_cast<uint16_t>(ch.id));
            info.be32(ch.lengthOverride.value_or(static_cast<uint32_t>(data.back().size())));
        }
        info.text("8BIM").text((l.blendKey + "    ").substr(0, 4));
        info.u8(l.opacity).u8(l.clipping).u8(l.flags | (l.hidden ? 2u : 0u)).u8(0);
        ByteWriter extra;
        if (l.hasMask && l.realMaskRect) {
            extra.be32(36);
            for (int32_t v : l.maskRect) extra.be32(static_cast<uint32_t>(v));
            extra.u8(l.maskDefaultColor).u8(0).u8(0).u8(255);  // default colour, flags, real flags, real background
            for (int32_t v : *l.realMaskRect) extra.be32(static_cast<uint32_t>(v));
        } else if (l.hasMask) {
            extra.be32(20);
            for (int32_t v : l.maskRect) extra.be32(static_cast<uint32_t>(v));
            extra.u8(l.maskDefaultColor).u8(0).zeros(2);
        } else {
            extra.be32(0);
        }
        extra.be32(static_cast<uint32_t>(l.blendingRanges.size())).append(l.blendingRanges);
        size_t nameLen = l.name.size() + 1;
        extra.u8(static_cast<uint32_t>(l.name.size())).text(l.name).zeros((4 - nameLen % 4) % 4);
        for (const TaggedBlock &b : l.blocks) {
            extra.text(b.signature.substr(0, 4)).text(b.key.substr(0, 4));
            extra.be32(b.lengthOverride.value_or(static_cast<uint32_t>(b.data.size()))).append(b.data);
        }
        info.be32(static_cast<uint32_t>(extra.size())).append(extra.bytes);
    }
    if (offsets != nullptr) {
        size_t at = 4 + info.size();  // after the layer info length
        size_t k = 0;
        for (const auto &l : spec.layers) {
            offsets->emplace_back();
            for (size_t c = 0; c < l.channels.size(); ++c) {
                offsets->back().push_back(at);
                at += data[k++].size();
            }
        }
    }
    for (const auto &d : data) info.append(d);
    if (info.size() % 2) info.u8(0);
    ByteWriter section;
    section.be32(static_cast<uint32_t>(info.size())).append(info.bytes).be32(0);  // no global mask info
    return section.bytes;
}

TaggedBlock unicodeNameBlock(const std::u16string &name) {
    ByteWriter w;
    w.be32(static_cast<uint32_t>(name.size()));
    for (char16_t unit : name) w.be16(unit);
    w.zeros((4 - w.size() % 4) % 4);
    return TaggedBlock{"8BIM", "luni", w.bytes, std::nullopt};
}

TaggedBlock sectionBlock(uint32_t kind, const std::string &blendKey) {
    ByteWriter w;
    w.be32(kind);
    if (!blendKey.empty()) w.text("8BIM").text((blendKey + "    ").substr(0, 4));
    return TaggedBlock{"8BIM", "lsct", w.bytes, std::nullopt};
}

TaggedBlock fillOpacityBlock(uint8_t opacity) {
    return TaggedBlock{"8BIM", "iOpa", Bytes{opacity, 0, 0, 0}, std::nullopt};
}

TaggedBlock presenceBlock(const std::string &key) {
    return TaggedBlock{"8BIM", key, Bytes{0, 0, 0, 16, 1, 2, 3, 4}, std::nullopt};
}

size_t channelRowBytes(const PsdSpec &spec) {
    return (static_cast<size_t>(spec.depth) * spec.width + 7) / 8;
}

Bytes runLengthImageData(const PsdSpec &spec) {
    size_t rowBytes = channelRowBytes(spec);
    ByteWriter counts, rows;
    for (const auto &plane : spec.planes) {
        for (uint32_t y = 0; y < spec.height; ++y) {
            Bytes row(rowBytes, 0);
            for (size_t i = 0; i < rowBytes && y * rowBytes + i < plane.size(); ++i) row[i] = plane[y * rowBytes + i];
            Bytes p = packBits(row);
            counts.be16(static_cast<uint32_t>(p.size()));
            rows.append(p);
        }
    }
    return counts.append(rows.bytes).bytes;
}

static ByteWriter headUpToImageData(const PsdSpec &spec) {
    ByteWriter w;
    w.text(spec.signature.substr(0, 4)).be16(spec.version).zeros(6);
    w.be16(static_cast<uint16_t>(spec.channels)).be32(spec.height).be32(spec.width);
    w.be16(static_cast<uint16_t>(spec.depth)).be16(static_cast<uint16_t>(spec.mode));
    w.be32(static_cast<uint32_t>(spec.colorModeData.size())).append(spec.colorModeData);
    Bytes res = resourceSection(spec);
    w.be32(static_cast<uint32_t>(res.size())).append(res);
    Bytes layers = layerSection(spec);
    w.be32(static_cast<uint32_t>(layers.size())).append(layers);
    return w;
}

size_t imageDataOffset(const PsdSpec &spec) { return headUpToImageData(spec).size(); }

std::vector<std::vector<size_t>> layerChannelOffsets(const PsdSpec &spec) {
    std::vector<std::vector<size_t>> offsets;
    layerSection(spec, &offsets);
    // The section body follows the header block, the colour mode data, the
    // resources and the section's own length.
    const size_t body = 26 + 4 + spec.colorModeData.size() + 4 + resourceSection(spec).size() + 4;
    for (auto &layer : offsets)
        for (size_t &at : layer) at += body;
    return offsets;
}

Bytes buildPsd(const PsdSpec &spec) {
    ByteWriter w = headUpToImageData(spec);
    w.be16(spec.compression);
    if (spec.rawImageData) {
        w.append(*spec.rawImageData);
    } else if (spec.compression != 0) {
        w.append(runLengthImageData(spec));
    } else {
        for (const auto &p : spec.planes) w.append(p);
    }
    return w.bytes;
}

static std::string uniqueTempName(const std::string &suffix) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    auto dir = std::filesystem::temp_directory_path();
    std::string name = "psdtest-" + std::to_string(salt) + "-" + std::to_string(counter++) + suffix;
    return (dir / name).string();
}

TempFile::TempFile(const Bytes &contents, const std::string &suffix) : path_(uniqueTempName(suffix)) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char *>(contents.data()), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path_);
}

TempFile::TempFile(const std::string &suffix) : path_(uniqueTempName(suffix)) {}

TempFile::~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

Bytes TempFile::read() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PsdSpec headerSpec(const HeaderFields &header) {
    PsdSpec spec;
    spec.mode = header.mode;
    spec.depth = header.depth;
    spec.channels = header.channels;
    spec.width = header.width;
    spec.height = header.height;
    spec.compression = header.compression;
    return spec;
}

}  // namespace psdtest
