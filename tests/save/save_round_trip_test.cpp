// Saved files come back through the filter's own loader as they were saved.
#include <gtest/gtest.h>

#include "expected_psd.h"
#include "save_harness.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

using psdtest::LedgerGuard;

struct Loaded {
    int32_t status = 0;
    std::vector<Bytes> rows;
    HostBitmap bitmap{};
};

int32_t FLT_CALL keepRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t, int32_t,
                         FltHostValue userData) {
    auto &rows = *reinterpret_cast<std::vector<Bytes> *>(userData);
    rows.emplace_back(row, row + bitmap->bytesPerLine);
    return FLT_SUCCESS;
}

Loaded load(const Bytes &file, const FakeImage &image) {
    psdtest::TempFile saved(file);
    Loaded loaded;
    loaded.bitmap.width = image.width;
    loaded.bitmap.height = image.height;
    loaded.bitmap.bitsPerPixel = image.bitsPerPixel;
    loaded.bitmap.bytesPerLine = static_cast<int32_t>((image.rowBytes() + 3) / 4 * 4);
    LoadRequest request{};
    request.FileName = saved.path().c_str();
    request.Bitmap = &loaded.bitmap;
    request.RowCallback = &keepRow;
    request.UserData = reinterpret_cast<FltHostValue>(&loaded.rows);
    loaded.status = fltLoad(&request);
    return loaded;
}

TEST(SaveRoundTrip, LoadsBackWhatWasSaved) {
    FakeImage bits = makeImage(29, 5, 1, 31);
    bits.colors = {{0, 0, 0}, {255, 255, 255}};
    FakeImage grey = makeImage(31, 4, 8, 32);
    grey.grayPalette = true;
    FakeImage indexed = makeImage(30, 4, 8, 33);
    for (int i = 0; i < 256; ++i)
        indexed.colors.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(~i)});
    FakeImage rgb = makeImage(27, 6, 24, 34);
    rgb.orientation = 2;
    const std::pair<const char *, FakeImage> cases[] = {{"1 bit", bits}, {"grey", grey}, {"indexed", indexed},
                                                         {"rgb bottom up", rgb}};
    for (const auto &[name, image] : cases) {
        LedgerGuard ledger;
        const SaveOutcome saved = saveImage(image);
        ASSERT_EQ(saved.status, FLT_SUCCESS) << name;
        ASSERT_TRUE(saved.file.has_value()) << name;
        const Loaded loaded = load(*saved.file, image);
        ASSERT_EQ(loaded.status, FLT_SUCCESS) << name;
        ASSERT_EQ(loaded.rows.size(), static_cast<size_t>(image.height)) << name;
        const int planes = image.bitsPerPixel == 24 ? 3 : 1;
        std::vector<std::vector<Bytes>> fileOrder;
        for (int p = 0; p < planes; ++p) fileOrder.push_back(fileRows(image, p));
        for (int32_t k = 0; k < image.height; ++k) {
            Bytes want;
            if (planes == 1) {
                want = fileOrder[0][static_cast<size_t>(k)];
            } else {
                for (int32_t x = 0; x < image.width; ++x)
                    for (int p = 0; p < 3; ++p) want.push_back(fileOrder[static_cast<size_t>(p)][static_cast<size_t>(k)][static_cast<size_t>(x)]);
            }
            const Bytes got(loaded.rows[static_cast<size_t>(k)].begin(),
                            loaded.rows[static_cast<size_t>(k)].begin() + static_cast<ptrdiff_t>(want.size()));
            EXPECT_EQ(got, want) << name << " row " << k;
        }
        if (name == std::string("indexed")) {
            for (int i = 0; i < 256; ++i) {
                const uint8_t *entry = loaded.bitmap.palette + 4 * i;
                EXPECT_EQ((std::array<uint8_t, 3>{entry[2], entry[1], entry[0]}), indexed.colors[static_cast<size_t>(i)])
                    << "palette entry " << i;
            }
        }
    }
}

}  // namespace
}  // namespace savetest
