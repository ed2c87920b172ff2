// The compare both front ends share: which files it measures, and that a records run hands each
// row over as soon as it is finished.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/compare.h"
#include "support/test_support.h"

namespace {

// What a front end is told, in order.
class Log final : public bb::CompareEvents {
public:
    std::vector<std::string> lines;
    void Started(std::size_t index, std::size_t, const std::string&, std::string_view,
                 std::string_view phase) override {
        lines.push_back("start " + std::to_string(index) + " " + std::string(phase));
    }
    void RowDone(const bb::CompareRow& row) override { lines.push_back("done " + row.codec); }
    void SameFile(const std::string& path, const std::string& first) override {
        lines.push_back("same " + path + " as " + first);
    }
};

TEST(Compare, RecordsRowsAreHandedOverAsEachFinishes) {
    bbtest::TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i) text += "{\"id\": " + std::to_string(i) + ", \"ok\": true}\n";
    bbtest::WriteFile(dir / "a.jsonl", text);
    bb::CompareRequest request;
    request.files = {dir / "a.jsonl"};
    request.records = bb::RecordUnit::Lines;
    request.minSeconds = 0;
    ASSERT_TRUE(bb::ParseCodecList("memcpy,zstd:1,LZ4", bb::Catalogue(), true, request.codecs));
    bb::ApplyCompareRules(request);
    Log log;
    bool allOk = true;
    const bb::MeasureOptions planned = bb::PlanCompare(request, log, allOk);
    const bb::CompareOutcome outcome = bb::MeasureCompare(request, planned, {}, log);
    ASSERT_EQ(outcome.rows.size(), 3u);
    // Each row is told before the next one starts, so a table fills row by row.
    const auto at = [&](const std::string& line) {
        return std::find(log.lines.begin(), log.lines.end(), line) - log.lines.begin();
    };
    EXPECT_LT(at("done memcpy"), at("start 2 compress")) << ::testing::PrintToString(log.lines);
    EXPECT_LT(at("done zstd:1"), at("start 3 compress")) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(
        std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) { return l.rfind("done", 0) == 0; }),
        3);
    EXPECT_EQ(outcome.rows[0].file, dir / "a.jsonl");
}

TEST(Compare, EachFileIsMeasuredOnceUnderItsFirstName) {
    bbtest::TempDir dir;
    std::filesystem::create_directory(dir / "in");
    bbtest::WriteFile(dir / "in/a.txt", std::string("alpha"));
    bbtest::WriteFile(dir / "in/b.txt", std::string("beta"));
    ASSERT_EQ(::link((dir / "in/a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    const std::string a = dir / "in/a.txt", b = dir / "in/b.txt";
    struct Case {
        std::vector<std::string> given, files, told;
    };
    const Case cases[] = {
        {{a, dir / "in/./a.txt"}, {a}, {"same " + dir / "in/./a.txt" + " as " + a}},
        {{dir / "hard.txt", dir / "in"}, {dir / "hard.txt", b}, {"same " + a + " as " + dir / "hard.txt"}},
        {{dir / "in", b, dir / "missing"}, {a, b, dir / "missing"}, {"same " + b + " as " + b}},
    };
    for (const Case& c : cases) {
        Log log;
        bool allOk = true;
        EXPECT_EQ(bb::ExpandInputs(c.given, log, allOk), c.files) << c.given.front();
        EXPECT_EQ(log.lines, c.told);
        EXPECT_TRUE(allOk);
    }
}

}  // namespace

// One setting is measured once however it is named: the window's row by its label, the codec at
// the row's level, in any case; another level or a filter is another setting.
TEST(Compare, OneSettingIsChosenOnceUnderItsFirstName) {
    const struct {
        const char* list;
        std::vector<std::string> labels;
    } cases[] = {
        {"lz4,lz4:1,LZ4:1", {"LZ4"}},
        {"zlib:1,ZLib", {"ZLib:1"}},
        {"zstd:3,ZSTD:3,zstd:4", {"zstd:3", "zstd:4"}},
        {"lz4:1,lz4:2", {"LZ4:1", "LZ4:2"}},
    };
    for (const auto& c : cases) {
        std::vector<bb::CodecChoice> choices;
        ASSERT_TRUE(bb::ParseCodecList(c.list, bb::Catalogue(), true, choices)) << c.list;
        std::vector<std::string> labels;
        for (const bb::CodecChoice& choice : choices) labels.push_back(choice.label);
        EXPECT_EQ(labels, c.labels) << c.list;
    }
}
