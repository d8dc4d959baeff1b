/*
 * Collects the stored inputs of a fuzz target, feeds each file's raw bytes to the target's body
 * and expects an empty string back, since a non-empty one describes the failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

// Every input of a fuzzer's seed corpus (fuzz/corpus/<target>/) and every input a fuzzer
// once failed on (fuzz/regressions/<target>/) is fed again through the same body.
namespace {

using Body = std::string (*)(const std::uint8_t*, std::size_t);

std::vector<std::filesystem::path> inputsOf(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir = std::filesystem::path(MOX_FUZZ_DATA) / kind / target;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the replay order the same between
    // runs.
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::string& target, Body body) {
    const std::vector<std::filesystem::path> files = inputsOf(target);
    // Without this, a wrong or missing directory would make the test pass with nothing replayed.
    ASSERT_FALSE(files.empty()) << "no committed inputs for " << target;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::string failure = body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Both captures end before the expectation, so its failure message is not swallowed, and
        // before the next file, because gtest allows one capture per stream at a time. The
        // captured text is dropped.
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(failure, "");
    }
}

TEST(FuzzReplay, DataReader) { replay("datafile", fuzz::dataFile); }
TEST(FuzzReplay, OptionsAndChecks) { replay("options", fuzz::options); }
TEST(FuzzReplay, WholeRun) { replay("run", fuzz::run); }

}  // namespace
