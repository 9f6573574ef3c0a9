// Writes PSD files of every colour mode and depth the loader reads, built with
// the tests' own writer, together with the pixels a correct export yields.
// Usage: psd_interop_fixtures OUTDIR
// OUTDIR receives NAME.psd, NAME.pam (the expected export) and fixtures.json.
#include "support/psd_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using psdtest::Bytes;

enum class Kind {
    Bitmap, Grey8, Grey8Alpha, Grey16, Grey16Alpha, Indexed,
    Rgb, RgbAlpha, RgbFiveChannels, Cmyk, CmykAlpha, CmykSixChannels,
};

struct KindInfo {
    Kind kind;
    const char *name;
    int16_t mode;
    int16_t depth;
    int16_t channels;
};

constexpr KindInfo kKinds[] = {
    {Kind::Bitmap, "bitmap", 0, 1, 1},
    {Kind::Grey8, "grey8", 1, 8, 1},
    {Kind::Grey8Alpha, "grey8_alpha", 1, 8, 2},
    {Kind::Grey16, "grey16", 1, 16, 1},
    {Kind::Grey16Alpha, "grey16_alpha", 1, 16, 2},
    {Kind::Indexed, "indexed", 2, 8, 1},
    {Kind::Rgb, "rgb", 3, 8, 3},
    {Kind::RgbAlpha, "rgb_alpha", 3, 8, 4},
    {Kind::RgbFiveChannels, "rgb_5ch", 3, 8, 5},
    {Kind::Cmyk, "cmyk", 4, 8, 4},
    {Kind::CmykAlpha, "cmyk_alpha", 4, 8, 5},
    {Kind::CmykSixChannels, "cmyk_6ch", 4, 8, 6},
};

const KindInfo *kindInfo(Kind kind) {
    for (const auto &k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

struct Size {
    uint32_t width, height;
};

// Odd sizes: rows that end inside a byte at depth 1, a single column, a
// single-byte bitmap row; and rows of whole bytes.
constexpr Size kSizes[] = {{7, 5}, {13, 3}, {1, 9}, {16, 4}};

// A sample that varies with pixel and channel, with every third row constant
// so that run-length rows hold repeat runs as well as literals.
uint8_t sample8(uint32_t x, uint32_t y, int c, uint32_t seed) {
    if (y % 3 == 1) return static_cast<uint8_t>(c * 70 + y * 11 + seed);
    return static_cast<uint8_t>(x * 29 + y * 71 + c * 113 + (x * y) % 7 * 13 + seed);
}

uint16_t sample16(uint32_t x, uint32_t y, uint32_t seed) {
    if (y % 3 == 1) return static_cast<uint16_t>(0x1234 + y * 0x0101 + seed);
    return static_cast<uint16_t>(x * 4099 + y * 977 + (x * y) % 5 * 8191 + seed);
}

bool bitmapBlack(uint32_t x, uint32_t y) {
    if (y % 3 == 1) return y % 2 == 1;
    return (x * 3 + y * 5) % 7 < 3;
}

// The PSD's planes and the expected export, by kind.
struct Image {
    std::vector<Bytes> planes;
    Bytes colorModeData;
    std::string tupleType;
    int depthOut = 1;  // PAM channels
    uint32_t maxval = 255;
    Bytes expected;    // PAM samples, big-endian when maxval > 255
};

Image makeImage(const KindInfo &k, Size s, uint32_t seed) {
    Image img;
    const uint32_t w = s.width, h = s.height;
    if (k.kind == Kind::Bitmap) {
        // Padding bits after the last pixel of each row are set on purpose:
        // a reader must ignore them.
        size_t rowBytes = (w + 7) / 8;
        Bytes plane(rowBytes * h, 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t bit = 0; bit < rowBytes * 8; ++bit) {
                bool black = bit < w ? bitmapBlack(bit, y) : bit % 2 == 0;
                if (black) plane[y * rowBytes + bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
            }
            for (uint32_t x = 0; x < w; ++x) img.expected.push_back(bitmapBlack(x, y) ? 0 : 255);
        }
        img.planes.push_back(plane);
        img.tupleType = "GRAYSCALE";
        return img;
    }
    if (k.depth == 16) {
        for (int c = 0; c < k.channels; ++c) {
            Bytes plane;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint16_t v = sample16(x, y, seed + c * 1000);
                    plane.push_back(static_cast<uint8_t>(v >> 8));
                    plane.push_back(static_cast<uint8_t>(v));
                }
            img.planes.push_back(plane);
        }
        img.expected = img.planes[0];  // a grey file's extra channels are not delivered
        img.tupleType = "GRAYSCALE";
        img.maxval = 65535;
        return img;
    }

    for (int c = 0; c < k.channels; ++c) {
        Bytes plane;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) plane.push_back(sample8(x, y, c, seed));
        img.planes.push_back(plane);
    }
    auto at = [&](int c, uint32_t x, uint32_t y) -> int { return img.planes[c][y * w + x]; };
    auto clamp = [](int v) -> uint8_t { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };

    switch (k.kind) {
    case Kind::Grey8:
    case Kind::Grey8Alpha:
        img.tupleType = "GRAYSCALE";  // a grey file's extra channels are not delivered
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) img.expected.push_back(static_cast<uint8_t>(at(0, x, y)));
        break;
    case Kind::Indexed: {
        Bytes table(768);
        for (int i = 0; i < 256; ++i) {
            table[i] = static_cast<uint8_t>(i);
            table[256 + i] = static_cast<uint8_t>(255 - i);
            table[512 + i] = static_cast<uint8_t>(i * 7 + 3);
        }
        img.colorModeData = table;
        img.tupleType = "RGB";  // the palette applied
        img.depthOut = 3;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) img.expected.push_back(table[c * 256 + at(0, x, y)]);
        break;
    }
    case Kind::Rgb:
    case Kind::RgbAlpha:
    case Kind::RgbFiveChannels: {
        int out = k.channels >= 4 ? 4 : 3;  // a fifth channel is not delivered
        img.tupleType = out == 4 ? "RGB_ALPHA" : "RGB";
        img.depthOut = out;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < out; ++c) img.expected.push_back(static_cast<uint8_t>(at(c, x, y)));
        break;
    }
    case Kind::Cmyk:
    case Kind::CmykAlpha:
    case Kind::CmykSixChannels: {
        // Stored samples are inverted ink (255 = no ink); each colour is
        // darkened by the stored black. A sixth channel is not delivered.
        bool alpha = k.channels >= 5;
        img.tupleType = alpha ? "RGB_ALPHA" : "RGB";
        img.depthOut = alpha ? 4 : 3;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) img.expected.push_back(clamp(at(c, x, y) + at(3, x, y) - 255));
                if (alpha) img.expected.push_back(static_cast<uint8_t>(at(4, x, y)));
            }
        break;
    }
    default:
        break;
    }
    return img;
}

Bytes pam(uint32_t w, uint32_t h, const Image &img) {
    std::string head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " +
                       std::to_string(img.depthOut) + "\nMAXVAL " + std::to_string(img.maxval) +
                       "\nTUPLTYPE " + img.tupleType + "\nENDHDR\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), img.expected.begin(), img.expected.end());
    return out;
}

void writeFile(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_fixtures: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

struct Resolution {
    uint16_t x, xUnit, y, yUnit;
    int xDpi, yDpi;  // what a reader reports in dots per inch
};

struct Fixture {
    std::string name;
    const KindInfo *kind;
    Size size;
    uint16_t compression;
    std::optional<Resolution> resolution;
    bool leadingResource;  // another resource block before the resolution
    bool layered = false;  // a layer section the composite reader must step over
};

// Two layers: one raw with transparency and colour channels, one run-length coded with a
// user mask and a name. The layer count is stored negative for grey files.
std::vector<psdtest::Layer> makeLayers(const KindInfo &k) {
    auto plane = [](int rows, int cols, int c) {
        Bytes p;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) p.push_back(sample8(x, y, c, 99));
        return p;
    };
    std::vector<psdtest::Layer> layers(2);
    layers[0].top = 1, layers[0].left = 2, layers[0].bottom = 3, layers[0].right = 7;
    layers[1].top = -1, layers[1].left = 4, layers[1].bottom = 3, layers[1].right = 13;
    layers[1].name = "second";
    layers[1].hasMask = true;
    layers[1].maskRect = {0, 5, 2, 8};
    layers[1].blendingRanges = Bytes(8, 0xFF);
    int colours = k.mode == 3 ? 3 : 1;
    for (int i = 0; i < 2; ++i) {
        psdtest::Layer &l = layers[i];
        int rows = l.bottom - l.top, cols = l.right - l.left;
        uint16_t compression = static_cast<uint16_t>(i);
        l.channels.push_back({-1, plane(rows, cols, 7), compression, {}});
        for (int c = 0; c < colours; ++c) l.channels.push_back({static_cast<int16_t>(c), plane(rows, cols, c), compression, {}});
        if (l.hasMask) l.channels.push_back({-2, plane(2, 3, 5), compression, {}});
    }
    return layers;
}

std::string json(const Fixture &f) {
    std::string s = "{\"name\": \"" + f.name + "\", \"kind\": \"" + f.kind->name + "\", \"mode\": " +
                    std::to_string(f.kind->mode) + ", \"depth\": " + std::to_string(f.kind->depth) +
                    ", \"channels\": " + std::to_string(f.kind->channels) +
                    ", \"width\": " + std::to_string(f.size.width) + ", \"height\": " + std::to_string(f.size.height) +
                    ", \"compression\": " + std::to_string(f.compression);
    if (f.layered) s += ", \"layers\": [[5, 2], [9, 4]]";  // width, height of each layer
    if (f.resolution)
        s += ", \"xdpi\": " + std::to_string(f.resolution->xDpi) + ", \"ydpi\": " + std::to_string(f.resolution->yDpi) +
             ", \"xunit\": " + std::to_string(f.resolution->xUnit);
    return s + "}";
}

std::vector<Fixture> fixtures() {
    std::vector<Fixture> list;
    const Resolution dpi72{72, 1, 72, 1, 72, 72};
    const Resolution dpi300x150{300, 1, 150, 1, 300, 150};
    const Resolution perCm{28, 2, 50, 2, 71, 126};  // 28 and 50 per centimetre
    int n = 0;
    for (const auto &k : kKinds)
        for (Size s : kSizes)
            for (uint16_t compression : {uint16_t{0}, uint16_t{1}}) {
                Fixture f;
                f.name = std::string(k.name) + "_" + std::to_string(s.width) + "x" + std::to_string(s.height) +
                         (compression ? "_rle" : "_raw");
                f.kind = &k;
                f.size = s;
                f.compression = compression;
                switch (n++ % 4) {
                case 0: f.resolution = dpi72; break;
                case 1: f.resolution = dpi300x150; break;
                case 2: break;
                case 3: f.resolution = perCm; break;
                }
                f.leadingResource = n % 3 == 0;
                list.push_back(f);
            }
    // Wide rows: repeat runs longer than one packet, literals longer than one.
    list.push_back({"rgb_300x4_rle", kindInfo(Kind::Rgb), {300, 4}, 1, dpi72, false});
    list.push_back({"grey8_1000x2_rle", kindInfo(Kind::Grey8), {1000, 2}, 1, std::nullopt, true});
    list.push_back({"cmyk_260x3_rle", kindInfo(Kind::Cmyk), {260, 3}, 1, dpi300x150, false});
    // Packed rows longer than 32767 bytes (byte counts are unsigned), and channels that start
    // more than 32767 bytes apart; ImageMagick reads rows of up to 16K pixels.
    list.push_back({"grey16_16380x2_rle", kindInfo(Kind::Grey16), {16380, 2}, 1, std::nullopt, false});
    list.push_back({"rgb_16000x5_rle", kindInfo(Kind::Rgb), {16000, 5}, 1, std::nullopt, false});
    // Rows of 1001 pixels over 263 rows: PNG output in several bands of rows.
    for (Kind kind : {Kind::Bitmap, Kind::Grey8, Kind::Grey16, Kind::Indexed, Kind::Rgb, Kind::RgbAlpha})
        list.push_back({std::string(kindInfo(kind)->name) + "_1001x263_rle", kindInfo(kind), {1001, 263}, 1, dpi72, false});
    list.push_back({"rgb_layered_13x3_rle", kindInfo(Kind::Rgb), {13, 3}, 1, dpi72, true, true});
    list.push_back({"grey8_layered_13x3_raw", kindInfo(Kind::Grey8), {13, 3}, 0, std::nullopt, false, true});
    return list;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    std::string manifest = "[\n";
    uint32_t seed = 0;
    for (const Fixture &f : fixtures()) {
        Image img = makeImage(*f.kind, f.size, seed += 17);
        psdtest::PsdSpec spec;
        spec.channels = f.kind->channels;
        spec.width = f.size.width;
        spec.height = f.size.height;
        spec.depth = f.kind->depth;
        spec.mode = f.kind->mode;
        spec.colorModeData = img.colorModeData;
        if (f.leadingResource) {
            // Names of every padding case and data of odd and even size.
            static const char *const kNames[] = {"", "a", "bg", "abc"};
            const char *resourceName = kNames[seed / 17 % 4];
            Bytes data(seed / 17 % 2 ? 11 : 6, 0x5A);
            spec.resources.push_back({1002, resourceName, data, "8BIM", {}});  // opaque to the peers
        }
        if (f.resolution) {
            const Resolution &r = *f.resolution;
            spec.resources.push_back({1005, "", psdtest::resolutionData(r.x, r.xUnit, r.y, r.yUnit), "8BIM", {}});
        }
        if (f.layered) {
            spec.layers = makeLayers(*f.kind);
            spec.negativeLayerCount = f.kind->mode == 1;
        }
        spec.planes = img.planes;
        spec.compression = f.compression;
        writeFile(dir / (f.name + ".psd"), psdtest::buildPsd(spec));
        writeFile(dir / (f.name + ".pam"), pam(f.size.width, f.size.height, img));
        manifest += (manifest.size() > 2 ? ",\n  " : "  ") + json(f);
    }
    manifest += "\n]\n";
    writeFile(dir / "fixtures.json", Bytes(manifest.begin(), manifest.end()));
    return 0;
}
