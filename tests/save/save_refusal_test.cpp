// Requests fltSave refuses, and where in the work each refusal comes.
#include <gtest/gtest.h>

#include "expected_psd.h"
#include "layer_stack.h"
#include "save_harness.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

using psdtest::LedgerGuard;

FakeImage grey(int32_t width, int32_t height) {
    FakeImage image = makeImage(width, height, 8, 11);
    image.grayPalette = true;
    return image;
}

TEST(SaveRefusal, NullRequest) { EXPECT_EQ(fltSave(nullptr), FLT_INVALID_PARAMETER); }

TEST(SaveRefusal, UnsupportedDepthCallsNothing) {
    for (int32_t bits : {0, 2, 4, 16, 32, -1, 25}) {
        LedgerGuard ledger;
        const SaveOutcome outcome =
            saveImage(makeImage(4, 2, 24, 1), {}, [bits](SaveRequest &r) { r.BitsPerPixel = bits; });
        EXPECT_EQ(outcome.status, FLT_UNSUPPORTED_BITS_PER_PIXEL) << bits;
        EXPECT_EQ(outcome.begins, 0) << bits;
        EXPECT_EQ(outcome.ends, 0) << bits;
        EXPECT_FALSE(outcome.file.has_value()) << bits;
        EXPECT_EQ(outcome.flags, HOST_FLAGS) << bits;
    }
}

TEST(SaveRefusal, MissingBitmapOrCallbackCallsNothing) {
    const std::function<void(SaveRequest &)> removals[] = {
        [](SaveRequest &r) { r.Bitmap = nullptr; },
        [](SaveRequest &r) { r.BeginConversion = nullptr; },
        [](SaveRequest &r) { r.GetConvertedRow = nullptr; },
        [](SaveRequest &r) { r.EndConversion = nullptr; },
    };
    int index = 0;
    for (const auto &remove : removals) {
        LedgerGuard ledger;
        const SaveOutcome outcome = saveImage(makeImage(4, 2, 24, 1), {}, remove);
        EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER) << index;
        EXPECT_EQ(outcome.begins, 0) << index;
        EXPECT_EQ(outcome.ends, 0) << index;
        EXPECT_FALSE(outcome.file.has_value()) << index;
        ++index;
    }
}

TEST(SaveRefusal, FailedBeginConversionIsReturnedAfterEndConversion) {
    for (int32_t result : {0, -1, -14, -1000}) {
        LedgerGuard ledger;
        FakeBehaviour behaviour;
        behaviour.beginResult = result;
        const SaveOutcome outcome = saveImage(makeImage(4, 2, 24, 1), behaviour);
        EXPECT_EQ(outcome.status, result);
        expectOneConversion(outcome, "begin " + std::to_string(result));
        EXPECT_FALSE(outcome.file.has_value());
        EXPECT_TRUE(outcome.rowsAsked.empty());
        EXPECT_EQ(outcome.flags, HOST_FLAGS);
    }
}

TEST(SaveRefusal, AnyBeginConversionResultFromOneUpIsSuccess) {
    LedgerGuard ledger;
    FakeBehaviour behaviour;
    behaviour.beginResult = 7;
    const FakeImage image = makeImage(4, 2, 24, 1);
    const SaveOutcome outcome = saveImage(image, behaviour);
    EXPECT_EQ(outcome.status, FLT_SUCCESS);
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(*outcome.file, expectedFile(image));
}

TEST(SaveRefusal, LayersEndAfterTheResourcesWithThePartialFile) {
    LedgerGuard ledger;
    FakeImage image = makeImage(9, 3, 1, 2);
    image.colors = {{255, 255, 255}};
    LayerStack stack({{.width = 3, .height = 2}});
    const SaveOutcome outcome = saveImage(image, {}, [&](SaveRequest &r) { stack.attach(r); });
    EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER);
    expectOneConversion(outcome, "layers at 1 bit");
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(*outcome.file, expectedHead(image));
    EXPECT_EQ(outcome.file->size(), 62u);
    EXPECT_TRUE(outcome.rowsAsked.empty());
}

struct Refusal {
    const char *name;
    FakeImage image;
    std::function<void(FakeBehaviour &)> misbehave;
};

FakeImage indexed(int32_t width, int32_t height) {
    FakeImage image = makeImage(width, height, 8, 12);
    image.colors = {{1, 2, 3}};
    return image;
}

FakeImage bitmap(int32_t width, int32_t height) { return makeImage(width, height, 1, 13); }

FakeImage huge(int32_t width, int32_t height, int32_t bits) {
    FakeImage image;  // no rows: none may be asked for
    image.width = width;
    image.height = height;
    image.bitsPerPixel = image.mainBitsPerPixel = bits;
    image.grayPalette = true;
    return image;
}

std::vector<Refusal> refusals() {
    const FakeImage rgb = makeImage(10, 4, 24, 3);
    return {
        {"null converted bitmap", rgb, [](FakeBehaviour &b) { b.nullConverted = true; }},
        {"null row buffer", grey(5, 2), [](FakeBehaviour &b) { b.nullRowBuffer = true; }},
        {"null palette at 1 bit", bitmap(9, 2), [](FakeBehaviour &b) { b.nullPalette = true; }},
        {"null palette for an indexed file", indexed(5, 2), [](FakeBehaviour &b) { b.nullPalette = true; }},
        {"converted one row taller", rgb, [](FakeBehaviour &b) { b.convertedHeight = 5; }},
        {"converted one row shorter", rgb, [](FakeBehaviour &b) { b.convertedHeight = 3; }},
        {"converted of no rows", rgb, [](FakeBehaviour &b) { b.convertedHeight = 0; }},
        {"converted one pixel wider", rgb, [](FakeBehaviour &b) { b.convertedWidth = 11; }},
        {"converted one pixel narrower", grey(5, 2), [](FakeBehaviour &b) { b.convertedWidth = 4; }},
        {"24-bit row buffer one byte short", rgb, [](FakeBehaviour &b) { b.bytesPerLine = 29; }},
        {"24-bit row buffer of one plane", rgb, [](FakeBehaviour &b) { b.bytesPerLine = 12; }},
        {"8-bit row buffer one byte short", grey(5, 2), [](FakeBehaviour &b) { b.bytesPerLine = 4; }},
        {"1-bit row buffer one byte short", bitmap(9, 2), [](FakeBehaviour &b) { b.bytesPerLine = 1; }},
        {"negative bytes per line", grey(5, 2), [](FakeBehaviour &b) { b.bytesPerLine = -4; }},
        {"negative width", huge(-1, 2, 8), [](FakeBehaviour &) {}},
        {"negative height", huge(3, -2, 24), [](FakeBehaviour &) {}},
        {"30001 pixels wide", huge(30001, 1, 8), [](FakeBehaviour &) {}},
        {"30001 rows", huge(1, 30001, 1), [](FakeBehaviour &) {}},
        {"a row too wide for its 16-bit count", huge(70000, 1, 24), [](FakeBehaviour &) {}},
    };
}

TEST(SaveRefusal, UnsoundConversionIsRefusedBeforeTheFileIsCreated) {
    for (const Refusal &r : refusals()) {
        LedgerGuard ledger;
        FakeBehaviour behaviour;
        r.misbehave(behaviour);
        const SaveOutcome outcome = saveImage(r.image, behaviour);
        EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER) << r.name;
        expectOneConversion(outcome, r.name);
        EXPECT_FALSE(outcome.file.has_value()) << r.name;
        EXPECT_TRUE(outcome.rowsAsked.empty()) << r.name;
        EXPECT_EQ(outcome.flags, HOST_FLAGS) << r.name << ": the true-colour bit is not set";
    }
}

}  // namespace
}  // namespace savetest
