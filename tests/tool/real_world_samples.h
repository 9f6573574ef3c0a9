// The preamble every test of the real-world samples shares: the folder, the
// expectations kept beside it, and a skip when they are not there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "sample_expectations.h"

#ifndef PSD_SAMPLES_DIR
#error "PSD_SAMPLES_DIR names the folder of real-world samples"
#endif

namespace tooltest {

// Skips the test when the samples are not there; otherwise their expectations.
class RealWorldSamples : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(samples / "expected"))
            GTEST_SKIP() << "no real-world samples at " << samples.string() << "; skipped";
        expectations = sampleExpectations(samples);
        ASSERT_FALSE(expectations.empty());
    }
    const std::filesystem::path samples = PSD_SAMPLES_DIR;
    std::vector<std::pair<std::string, nlohmann::json>> expectations;
};

}  // namespace tooltest
