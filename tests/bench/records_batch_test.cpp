// Records measured in batches: which records a batch joins (consecutive measured ones, the last
// batch short), that a segment's count of records keeps whole batches, the rows side by side with
// their dictionaries, what joining gains on records alike, and that a batch is a setting of its own
// wherever rows are matched.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/records.h"
#include "bench/row_match.h"
#include "bench/summary.h"
#include "core/error.h"
#include "support/test_support.h"

namespace {

// A copying codec that writes one byte of its own before each block, so that the compressed
// size counts the pieces, and notes what it was given to compress when asked to.
std::mutex seenLock;
bool noting = false;
std::set<std::string> compressed;

class FramingCodec final : public bb::BlockCodec {
public:
    std::size_t CompressBound(std::size_t n) const override { return n + 1; }
    std::size_t Compress(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t) override {
        if (noting) {
            const std::lock_guard<std::mutex> lock(seenLock);
            compressed.emplace(s, s + n);
        }
        d[0] = 0xB5;
        std::copy(s, s + n, d + 1);
        return n + 1;
    }
    std::size_t Decompress(const std::uint8_t* b, std::size_t n, std::uint8_t* d, std::size_t capacity) override {
        if (n == 0 || b[0] != 0xB5 || n - 1 > capacity) throw bb::Error("not a framed block");
        std::copy(b + 1, b + n, d);
        return n - 1;
    }
    bool SetDictionary(std::span<const std::uint8_t>) override { return true; }
};

bb::CatalogueCodec Framing(std::size_t maxInput) {
    return {"framing",
            "test",
            [] { return std::string("1"); },
            false,
            0,
            0,
            0,
            "",
            maxInput,
            [](int) -> std::unique_ptr<bb::BlockCodec> { return std::make_unique<FramingCodec>(); }};
}
const bb::CatalogueCodec kFraming = Framing(std::size_t{1} << 30);

// Lines alike in shape, unique by their number, as a log shipper's or a broker's messages are.
std::string Messages(int count) {
    static const char* const kLevels[] = {"info", "warn", "info", "debug"};
    std::string text;
    for (int i = 0; i < count; ++i)
        text.append("{\"seq\": ").append(std::to_string(i)).append(", \"level\": \"").append(kLevels[i % 4])
            .append("\", \"service\": \"checkout\", \"msg\": \"order ").append(std::to_string(1000 + i * 13))
            .append(" accepted\", \"host\": \"web-0").append(std::to_string(i % 3)).append("\"}\n");
    return text;
}

class Batches : public ::testing::Test {
protected:
    void SetUp() override {
        options_.records = bb::RecordUnit::Lines;
        options_.minSeconds = 0;
        options_.estimate = false;
        noting = false;
        compressed.clear();
    }
    // The lines of text as the measured file.
    std::vector<std::string> Lines(const std::string& text) {
        const std::string file = dir_ / ("lines" + std::to_string(files_++));
        bbtest::WriteFile(file, text);
        options_.files = {file};
        std::vector<std::string> lines;
        bb::ForEachRecord(options_.files, bb::RecordUnit::Lines,
                          [&](std::int64_t, std::size_t, std::span<const std::uint8_t> bytes) {
                              lines.emplace_back(bytes.begin(), bytes.end());
                          });
        return lines;
    }
    std::vector<bb::CompareRow> Measure(bool expectOk = true) {
        bb::MeasureEvents events;
        bool ok = false;
        auto rows = bb::MeasureRecordRows(options_, events, ok);
        EXPECT_EQ(ok, expectOk);
        return rows;
    }
    bbtest::TempDir dir_;
    int files_ = 0;
    bb::MeasureOptions options_;
};

// Each piece is `batch` consecutive measured records end to end (the training records left out),
// the last one what remains; a batch longer than the records is one piece of all of them.
TEST_F(Batches, APieceJoinsConsecutiveMeasuredRecordsAndTheLastHoldsWhatRemains) {
    struct Case {
        int lines;
        std::int64_t batch;
        std::int64_t every;  // the training share, 0: none
    };
    const Case cases[] = {{10, 4, 0}, {10, 5, 0}, {10, 1, 0}, {7, 1000, 0}, {1, 64, 0}, {300, 4, 5}, {300, 16, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, batch " + std::to_string(c.batch));
        const std::vector<std::string> lines = Lines(Messages(c.lines));
        std::vector<std::string> measured;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!bb::IsTrainingRecord(static_cast<std::int64_t>(i), c.every)) measured.push_back(lines[i]);
        std::set<std::string> expected;
        for (std::size_t i = 0; i < measured.size(); i += static_cast<std::size_t>(c.batch)) {
            std::string piece;
            for (std::size_t k = i; k < std::min(measured.size(), i + static_cast<std::size_t>(c.batch)); ++k)
                piece += measured[k];
            expected.insert(piece);
        }
        options_.codecs = {bb::ChooseCodec(kFraming, 0)};
        options_.batches = {c.batch};
        options_.dictSizes = c.every > 0 ? std::vector<std::int64_t>{1024} : std::vector<std::int64_t>{0};
        options_.trainEvery = c.every > 0 ? c.every : 5;
        compressed.clear();
        noting = true;
        const auto rows = Measure();
        noting = false;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(compressed, expected);
        EXPECT_EQ(rows[0].batch, c.batch);
        EXPECT_EQ(rows[0].records, static_cast<std::int64_t>(measured.size()));  // records, not pieces
        EXPECT_EQ(*rows[0].compressedBytes, rows[0].sourceBytes + static_cast<std::int64_t>(expected.size()));
        EXPECT_TRUE(rows[0].verified);
    }
}

// A segment holds at most 2^18 records; one past it, batches of 3 would be cut in two there
// unless the segment stops at a multiple of 3. Two-byte lines: cheap to make and to copy.
TEST_F(Batches, ASegmentsCountOfRecordsKeepsWholeBatches) {
    constexpr std::int64_t kLines = 3 * 87382;  // 262146: past 2^18, a multiple of 3
    std::string text;
    for (std::int64_t i = 0; i < kLines; ++i) text.append(i % 2 == 0 ? "a\n" : "b\n");
    bbtest::WriteFile(dir_ / "short", text);
    options_.files = {dir_ / "short"};
    options_.codecs = {bb::ChooseCodec(kFraming, 0)};
    options_.batches = {1, 3};
    const auto rows = Measure();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0].compressedBytes, 2 * kLines + kLines);
    EXPECT_EQ(*rows[1].compressedBytes, 2 * kLines + kLines / 3) << "a batch cut at the segment's end";
}

// Each codec's rows side by side: for each dictionary size, each batch in the order given; one
// dictionary per size serves every batch. A codec without dictionaries still has its batches.
TEST_F(Batches, RowsStandByCodecThenDictionaryThenBatch) {
    Lines(Messages(300));
    struct Case {
        std::vector<std::int64_t> dicts, batches;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases{
        {{0},
         {1, 4, 16},
         {"zstd:1", "zstd:1 +batch 4", "zstd:1 +batch 16", "SynLZ", "SynLZ +batch 4", "SynLZ +batch 16"}},
        {{0, 2048},
         {16, 1},
         {"zstd:1 +batch 16", "zstd:1", "zstd:1 +2K dict +batch 16", "zstd:1 +2K dict", "SynLZ +batch 16", "SynLZ"}},
        {{2048}, {4}, {"zstd:1 +2K dict +batch 4", "SynLZ +batch 4"}},
    };
    for (const Case& c : cases) {
        options_.codecs = {bb::ChooseCodec(*bb::FindCatalogueCodec("zstd"), 1),
                           bb::ChooseCodec(*bb::FindCatalogueCodec("SynLZ"), 0)};
        options_.dictSizes = c.dicts;
        options_.batches = c.batches;
        class Trained final : public bb::MeasureEvents {
        public:
            void DictionaryTrained(const bb::TrainedDictionary&, std::int64_t, std::int64_t) override { ++count; }
            int count = 0;
        } events;
        bool ok = false;
        const auto rows = bb::MeasureRecordRows(options_, events, ok);
        EXPECT_TRUE(ok);
        std::vector<std::string> labels;
        for (const bb::CompareRow& row : rows) {
            labels.push_back(row.codec);
            EXPECT_TRUE(row.verified) << row.codec;
            EXPECT_EQ(row.records, rows[0].records);
            EXPECT_EQ(row.codec.find("+batch") != std::string::npos, row.batch > 1) << row.codec;
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(events.count, static_cast<int>(std::count_if(c.dicts.begin(), c.dicts.end(),
                                                               [](std::int64_t d) { return d > 0; })));
        bb::RefuseRepeatedKeys(rows, "the run");  // every row its own key
    }
}

// Records alike gain from being compressed together: the shared shape is in each batch once.
TEST_F(Batches, JoiningRecordsAlikeMakesThemSmaller) {
    Lines(Messages(200));
    for (const char* name : {"zstd", "ZLib"}) {
        const bb::CatalogueCodec& codec = *bb::FindCatalogueCodec(name);
        options_.codecs = {bb::ChooseCodec(codec, codec.defaultLevel)};
        options_.batches = {1, 16};
        const auto rows = Measure();
        ASSERT_EQ(rows.size(), 2u) << name;
        EXPECT_EQ(rows[0].sourceBytes, rows[1].sourceBytes);
        EXPECT_TRUE(rows[1].verified) << name;
        // At least half off: a single message is mostly its shape.
        EXPECT_LT(*rows[1].compressedBytes * 2, *rows[0].compressedBytes) << name;
    }
}

// A codec that takes no piece as long as a batch's longest fails that row alone, saying why.
TEST_F(Batches, ABatchLongerThanTheCodecTakesFailsItsRowAlone) {
    static const bb::CatalogueCodec kSmall = Framing(250);
    const std::vector<std::string> lines = Lines(Messages(12));
    for (const std::string& line : lines) {
        ASSERT_LT(line.size() * 2, 250u);  // two fit, four do not
        ASSERT_GT(line.size() * 4, 250u);
    }
    options_.codecs = {bb::ChooseCodec(kSmall, 0)};
    options_.batches = {1, 2, 4};
    class Failures final : public bb::MeasureEvents {
    public:
        void StepFailed(const std::string&, std::string_view codec, std::string_view, const std::string& m) override {
            messages.push_back(std::string(codec) + ": " + m);
        }
        std::vector<std::string> messages;
    } events;
    bool ok = true;
    const auto rows = bb::MeasureRecordRows(options_, events, ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].failed);
    EXPECT_FALSE(rows[1].failed);
    EXPECT_TRUE(rows[2].failed);
    ASSERT_EQ(events.messages.size(), 1u);
    EXPECT_NE(events.messages[0].find("framing +batch 4: framing takes blocks of at most 250 bytes, and a batch of 4 "
                                      "records holds up to "),
              std::string::npos)
        << events.messages[0];
}

// A batch of no records, or of more than a segment keeps track of, is refused before any row.
TEST_F(Batches, BatchSizesOutOfRangeAreRefused) {
    Lines(Messages(10));
    options_.codecs = {bb::ChooseCodec(kFraming, 0)};
    const std::vector<std::vector<std::int64_t>> cases{{}, {0}, {4, -1}, {1, 1'000'001}};
    for (const auto& batches : cases) {
        options_.batches = batches;
        bb::MeasureEvents events;
        bool ok = true;
        EXPECT_THROW(bb::MeasureRecordRows(options_, events, ok), bb::Error) << batches.size();
    }
    options_.batches = {1'000'000};
    EXPECT_EQ(Measure().size(), 1u);
}

// Rows alike but for their batch are different measurements wherever rows are keyed: a run
// holds both, a baseline matches each to its own, the "all files" rows keep them apart, and the
// messages name the batch.
TEST(BatchKeys, RowsOfDifferentBatchesAreDifferentSettings) {
    bb::Timing t{};
    t.fastest = t.median = t.p10 = t.p90 = 1.0;
    t.iterations = 3;
    const auto row = [&](const std::string& file, std::int64_t batch, double seconds) {
        bb::CompareRow r;
        r.file = file;
        r.codec = "zstd:3";
        r.level = 3;
        r.records = 400;
        r.sourceBytes = 40000;
        r.compressedBytes = 10000;
        r.batch = batch;
        r.compress = r.decompress = t;
        r.compress->fastest = r.compress->median = r.compress->p10 = r.compress->p90 = seconds;
        return r;
    };
    std::vector<bb::CompareRow> now{row("a", 1, 1.0), row("a", 16, 1.0)};
    EXPECT_NO_THROW(bb::RefuseRepeatedKeys(now, "now"));
    EXPECT_NE(bb::KeyOf(now[0]), bb::KeyOf(now[1]));
    // Only the batch-16 row has its match, which was twice as slow.
    bb::ApplyBaseline(now, {row("a", 16, 2.0)});
    EXPECT_FALSE(now[0].compressChange.has_value());
    ASSERT_TRUE(now[1].compressChange.has_value());
    EXPECT_NEAR(now[1].compressChange->percent, 100, 1e-9);
    EXPECT_NE(bb::SettingsText(now[1]).find(", 400 records, batch 16"), std::string::npos) << bb::SettingsText(now[1]);
    EXPECT_EQ(bb::SettingsText(now[0]).find("batch"), std::string::npos);

    std::vector<bb::CompareRow> files{row("a", 1, 1.0), row("a", 16, 1.0), row("b", 1, 1.0), row("b", 16, 1.0)};
    bb::AppendAllFilesRows(files);
    ASSERT_EQ(files.size(), 6u);
    EXPECT_TRUE(files[4].allFiles);
    EXPECT_EQ(files[4].batch, 1);
    EXPECT_EQ(files[5].batch, 16);
    EXPECT_EQ(files[5].sourceBytes, 80000);
    EXPECT_NO_THROW(bb::RefuseRepeatedKeys(files, "all"));
}

}  // namespace
