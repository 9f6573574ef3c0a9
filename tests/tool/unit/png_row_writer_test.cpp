// The PNG encoder over a failing stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "files/file_stream.h"
#include "formats/png_io.h"
#include "report/tool_error.h"

namespace tooltest {
namespace {

// A stream that fails under the PNG encoder ends in the stream's own error,
// raised on the writer's thread whether one thread packs the rows or several.
TEST(PngRowWriter, WriteFailureIsTheStreamsError) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  for (const unsigned threads : {1u, 4u}) {
    psdtool::FileStream out("/dev/full", psdtool::FileStream::Mode::Write,
                            "full.png");
    psdtool::PngRowWriter writer(out, {psdtool::PngLevel::Default, threads});
    psdtool::RowFormat format;
    format.width = 30000;
    format.height = 200;
    format.kind = psdtool::RowKind::Rgb;
    std::mt19937 random(7);
    std::vector<uint8_t> row(format.rowBytes());
    try {
      writer.begin(format);
      for (int32_t y = 0; y < format.height; ++y) {
        for (uint8_t &byte : row)
          byte = static_cast<uint8_t>(random());
        writer.writeRow(row.data());
      }
      writer.finish();
      FAIL() << "6 MB of noise went into /dev/full";
    } catch (const psdtool::ToolError &error) {
      EXPECT_NE(std::string(error.what()).find("full.png: cannot write"),
                std::string::npos)
          << error.what();
    }
  }
}

} // namespace
} // namespace tooltest
