// Whole benchmark runs over the four library rows, on temporary files.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bench/run.h"
#include "formats/codec_test_util.h"

namespace {

using bbtest::Bytes;

class RecordingReport final : public bb::ReportBox {
public:
    // The view is copied into a string, so a recorded line stays readable after the caller's
    // buffer is gone.
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// The label picks the row, opens each non-empty report line and names the test; the extension
// carries its own dot.
struct RunCase {
    const char* label;
    const char* extension;
};

class LibraryRun : public testing::TestWithParam<RunCase> {};

// A run restores the source exactly, reports its five lines, and leaves the same container
// whatever the loop count.
TEST_P(LibraryRun, RestoresTheSourceWithTheSameContainerForAnyLoopCount) {
    const RunCase& c = GetParam();
    const bbtest::TempDir dir;
    const std::string path = dir / "medium.json";
    Bytes input = bbtest::SampleJson();
    // Random bytes barely compress, so the input joins a compressible part to an incompressible
    // one.
    const Bytes noise = bbtest::RandomBytes(100000, 11);
    input.insert(input.end(), noise.begin(), noise.end());
    bbtest::WriteFile(path, input);

    Bytes containers[2];
    const int loops[2] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        // A fresh report for each loop count keeps the five-line check exact.
        RecordingReport report;
        bb::RunBenchmark(
            bbtest::Row(c.label), path, [&] { return loops[i]; }, report);
        containers[i] = bbtest::ReadFile(path + c.extension);
        // For LZ4 the container is medium.json.lz4 and the restored file medium.lz4.json, so the
        // source is not what gets compared.
        EXPECT_EQ(bbtest::ReadFile(dir / (std::string("medium") + c.extension + ".json")), input);

        // Must be an ASSERT: the indexing below would run past the end of a shorter report.
        ASSERT_EQ(report.lines.size(), 5u);
        const std::string label = c.label;
        EXPECT_TRUE(std::regex_match(report.lines[0], std::regex(label + " compress: \\d+ms")));
        EXPECT_TRUE(std::regex_match(report.lines[1], std::regex(label + " decompress: \\d+ms")));
        EXPECT_TRUE(std::regex_match(report.lines[2], std::regex(label + " total: \\d+ms")));
        const std::int64_t size = static_cast<std::int64_t>(containers[i].size());
        // Integer division drops the fraction: 150 bytes from 400 print as 37%.
        EXPECT_EQ(report.lines[3], label + " size: " + std::to_string(size) + " (" +
                                       std::to_string(size * 100 / static_cast<std::int64_t>(input.size())) + "%)");
        EXPECT_EQ(report.lines[4], "");
    }
    EXPECT_EQ(containers[1], containers[0]);
    EXPECT_EQ(containers[0], bbtest::Compress(c.label, input));
}

// The label becomes the test name's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, LibraryRun,
                         testing::Values(RunCase{"LZ4", ".lz4"}, RunCase{"Snappy", ".snappy"},
                                         RunCase{"QuickLZ", ".quicklz"}, RunCase{"ZLib", ".zlib"}),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.label; });

}  // namespace
