// The shared library hands the host its entry points and nothing else.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "elf_symbols.h"

namespace psdtest {
namespace {

TEST(ExportTable, EntryPointsAlone) {
    std::string error;
    std::set<std::string> exported = exportedElfSymbols(PSDFILTER_LIBRARY, &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::set<std::string> entryPoints = {"DllMain", "fltInfo", "fltLoad", "fltSave", "fltDescribeLayers", "fltSaveLayers",
                                                "fltLoadLayerAt"};
    EXPECT_EQ(exported, entryPoints);
}

}  // namespace
}  // namespace psdtest
