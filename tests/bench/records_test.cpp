// Records and dictionaries in the measuring core: how files are cut into records, that no record
// a dictionary was trained on is measured, that each codec taking a dictionary restores with it
// (and with the library's own calls), and what bad input is refused with.
#include <gtest/gtest.h>

#include <lz4.h>
#include <zdict.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_d_format, to restore zstd-lean's frames
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/records.h"
#include "bench/row_match.h"
#include "core/error.h"
#include "core/heap.h"
#include "support/test_support.h"

namespace {

using bbtest::Bytes;

// JSON-ish lines alike in shape and different in content, as a store's records are: "id" makes
// every one unique.
std::string JsonLines(int first, int count) {
    static const char* const kEvents[] = {"login", "logout", "view", "purchase", "search"};
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text.append("{\"id\": ").append(std::to_string(i));
        text.append(", \"user\": \"user").append(std::to_string((i * 7919) % 613)).append("\"");
        text.append(", \"event\": \"").append(kEvents[(i * 31) % 5]).append("\"");
        text.append(", \"client\": {\"agent\": \"Mozilla/5.0 (X11; Linux x86_64)\", \"lang\": \"en-GB\"}");
        text.append(", \"ok\": ").append(i % 7 == 0 ? "false" : "true").append("}\n");
    }
    return text;
}

std::vector<std::string> RecordsOf(const std::vector<std::string>& files, bb::RecordUnit unit) {
    std::vector<std::string> records;
    std::int64_t expected = 0;
    bb::ForEachRecord(files, unit, [&](std::int64_t index, std::size_t, std::span<const std::uint8_t> bytes) {
        EXPECT_EQ(index, expected++);
        records.emplace_back(bytes.begin(), bytes.end());
    });
    return records;
}

TEST(Records, CutAtNewlinesKeepingThemAndAcrossFiles) {
    bbtest::TempDir dir;
    const std::string longLine = std::string(3 << 20, 'x') + "\n";  // runs over several read chunks
    struct Case {
        std::vector<std::string> contents;
        bb::RecordUnit unit;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases{
        {{"a\nbc\n"}, bb::RecordUnit::Lines, {"a\n", "bc\n"}},
        {{"a\nlast"}, bb::RecordUnit::Lines, {"a\n", "last"}},
        {{"\n\n"}, bb::RecordUnit::Lines, {"\n", "\n"}},
        {{"", "x\n", ""}, bb::RecordUnit::Lines, {"x\n"}},
        {{"one", "tw\no"}, bb::RecordUnit::Lines, {"one", "tw\n", "o"}},  // a file's end ends its line
        {{"ab\n" + longLine + "c"}, bb::RecordUnit::Lines, {"ab\n", longLine, "c"}},
        {{"a\nb", "", "c"}, bb::RecordUnit::Files, {"a\nb", "c"}},  // empty files make no record
        {{longLine}, bb::RecordUnit::Files, {longLine}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<std::string> files;
        for (std::size_t f = 0; f < cases[c].contents.size(); ++f) {
            files.push_back(dir / ("case" + std::to_string(c) + "_" + std::to_string(f)));
            bbtest::WriteFile(files.back(), cases[c].contents[f]);
        }
        EXPECT_EQ(RecordsOf(files, cases[c].unit), cases[c].records) << "case " << c;
    }
    EXPECT_THROW(RecordsOf({dir / "missing"}, bb::RecordUnit::Lines), bb::Error);
}

// ---------------------------------------------------------------- held-out evaluation

// A copying codec that takes a dictionary and notes every block it is given to compress, and the
// dictionary it was given.
std::mutex seenLock;
std::set<std::string> compressed;
std::set<std::size_t> dictionarySizes;

class NotingCodec final : public bb::BlockCodec {
public:
    std::size_t CompressBound(std::size_t n) const override { return n; }
    std::size_t Compress(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t) override {
        {
            const std::lock_guard<std::mutex> lock(seenLock);
            compressed.emplace(s, s + n);
        }
        std::copy(s, s + n, d);
        return n;
    }
    std::size_t Decompress(const std::uint8_t* b, std::size_t n, std::uint8_t* d, std::size_t) override {
        std::copy(b, b + n, d);
        return n;
    }
    bool SetDictionary(std::span<const std::uint8_t> dictionary) override {
        const std::lock_guard<std::mutex> lock(seenLock);
        dictionarySizes.insert(dictionary.size());
        return true;
    }
};

const bb::CatalogueCodec kNoting{
    "noting",
    "test",
    [] { return std::string("1"); },
    false,
    0,
    0,
    0,
    "",
    std::size_t{1} << 30,
    [](int) -> std::unique_ptr<bb::BlockCodec> { return std::make_unique<NotingCodec>(); }};

class RecordsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // 300 lines over two files: the record numbers run on from one file to the next.
        bbtest::WriteFile(dir_ / "a.jsonl", JsonLines(0, 120));
        bbtest::WriteFile(dir_ / "b.jsonl", JsonLines(120, 180));
        options_.files = {dir_ / "a.jsonl", dir_ / "b.jsonl"};
        options_.records = bb::RecordUnit::Lines;
        options_.minSeconds = 0;
        options_.estimate = false;  // the probe's calls would count among the rows' own
        lines_ = RecordsOf(options_.files, bb::RecordUnit::Lines);
    }
    std::vector<bb::CompareRow> Measure(std::vector<bb::TrainedDictionary>* dictionaries = nullptr) {
        bb::MeasureEvents events;
        bool ok = false;
        auto rows = bb::MeasureRecordRows(options_, events, ok, dictionaries);
        EXPECT_TRUE(ok);
        return rows;
    }
    bbtest::TempDir dir_;
    bb::MeasureOptions options_;
    std::vector<std::string> lines_;
};

TEST_F(RecordsFixture, NoMeasuredRecordIsOneTheDictionaryWasTrainedOn) {
    for (const std::int64_t every : {5, 2, 7}) {
        compressed.clear();
        dictionarySizes.clear();
        options_.codecs = {bb::ChooseCodec(kNoting, 0)};
        options_.dictSizes = {0, 1024};
        options_.trainEvery = every;
        const auto rows = Measure();
        ASSERT_EQ(rows.size(), 2u);
        std::set<std::string> training, measured;
        for (std::size_t i = 0; i < lines_.size(); ++i) (i % every == 0 ? training : measured).insert(lines_[i]);
        EXPECT_EQ(compressed, measured) << "every " << every;  // the rows without a dictionary too
        std::int64_t measuredBytes = 0;
        for (const std::string& line : measured) measuredBytes += static_cast<std::int64_t>(line.size());
        for (const bb::CompareRow& row : rows) {
            EXPECT_EQ(row.records, static_cast<std::int64_t>(measured.size()));
            ASSERT_TRUE(row.training);
            EXPECT_EQ(row.training->records, static_cast<std::int64_t>(training.size()));
            EXPECT_EQ(row.sourceBytes, measuredBytes);
            EXPECT_TRUE(row.verified);
        }
        EXPECT_EQ(rows[0].codec, "noting");
        EXPECT_EQ(rows[0].dictBytes, 0);
        EXPECT_EQ(rows[1].codec, "noting +1K dict");
        EXPECT_GT(rows[1].dictBytes, 0);
        EXPECT_EQ(dictionarySizes, (std::set<std::size_t>{static_cast<std::size_t>(rows[1].dictBytes)}));
    }
}

// Stopped while the second row runs: the first row, which measured every record, is kept.
TEST_F(RecordsFixture, CancelKeepsTheRowsThatMeasuredEveryRecord) {
    class StopAtSecondRow final : public bb::MeasureEvents {
    public:
        void Started(std::size_t index, std::size_t, const std::string&, std::string_view, std::string_view) override {
            stop_ = stop_ || index >= 2;
        }
        bool Cancelled() override { return stop_; }

    private:
        bool stop_ = false;
    } events;
    options_.codecs = {bb::ChooseCodec(kNoting, 0), bb::ChooseCodec(*bb::FindCatalogueCodec("zstd"), 1)};
    options_.minSeconds = 0.5;  // long enough that the second row is asked between its samples
    bool ok = false;
    const auto rows = bb::MeasureRecordRows(options_, events, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].codec, "noting");
    EXPECT_EQ(rows[0].records, 300);
}

// Each codec's rows side by side; a codec that takes no dictionary is measured once, without, even
// when no size 0 was asked for.
TEST_F(RecordsFixture, RowsOfACodecStandTogetherAndCodecsWithoutADictionaryStillRun) {
    struct Case {
        std::vector<std::int64_t> sizes;
        std::vector<std::string> codecs;
    };
    const std::vector<Case> cases{
        {{0, 2048}, {"zstd:1", "zstd:1 +2K dict", "SynLZ"}},
        {{2048}, {"zstd:1 +2K dict", "SynLZ"}},
        {{1024, 0, 2048}, {"zstd:1 +1K dict", "zstd:1", "zstd:1 +2K dict", "SynLZ"}},
    };
    for (const Case& c : cases) {
        options_.codecs = {bb::ChooseCodec(*bb::FindCatalogueCodec("zstd"), 1),
                           bb::ChooseCodec(*bb::FindCatalogueCodec("SynLZ"), 0)};
        options_.dictSizes = c.sizes;
        std::vector<std::string> codecs;
        for (const bb::CompareRow& row : Measure()) codecs.push_back(row.codec);
        EXPECT_EQ(codecs, c.codecs);
    }
}

TEST_F(RecordsFixture, WithoutADictionaryEveryRecordIsMeasured) {
    compressed.clear();
    options_.codecs = {bb::ChooseCodec(kNoting, 0)};
    const auto rows = Measure();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].records, 300);
    EXPECT_FALSE(rows[0].training);
    EXPECT_EQ(compressed.size(), 300u);
}

// What is kept per record does not grow with the records' number: two million two-byte lines
// are measured a bounded share at a time (where all of them once held some 60 bytes each), and
// their figures sum over the shares.
TEST_F(RecordsFixture, ManyShortRecordsAreMeasuredInBoundedMemory) {
    if (!bb::HeapCounted()) GTEST_SKIP() << "this build does not count the heap";
    constexpr std::int64_t kLines = 2'000'000;
    std::string text;
    for (std::int64_t i = 0; i < kLines; ++i) text.append(i % 2 == 0 ? "a\n" : "b\n");
    bbtest::WriteFile(dir_ / "short", text);
    text = std::string();
    options_.files = {dir_ / "short"};
    options_.codecs = {bb::ChooseCodec(bb::MemcpyCodec(), 0)};
    const std::int64_t mark = bb::MarkHeapPeak();
    const auto rows = Measure();
    const std::int64_t peak = bb::HeapPeak() - mark;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].records, kLines);
    EXPECT_EQ(rows[0].sourceBytes, 2 * kLines);
    EXPECT_EQ(rows[0].compressedBytes, 2 * kLines);
    EXPECT_TRUE(rows[0].verified);
    EXPECT_LT(peak, std::int64_t{48} << 20) << "bytes of heap at the most";
}

// Records cross the segment size of the engine only in large inputs; many records in one
// segment and one row per setting is what matters here: 900 files give one row, not 900.
TEST_F(RecordsFixture, FilesAsRecordsGiveOneRowPerSettingAndNameTheTrainingFiles) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(dir_ / ("f" + std::to_string(100 + i)));
        bbtest::WriteFile(files.back(), JsonLines(i * 10, 10));
    }
    options_.files = files;
    options_.records = bb::RecordUnit::Files;
    options_.codecs = {bb::ChooseCodec(*bb::FindCatalogueCodec("zstd"), 3)};
    options_.dictSizes = {2048};
    const auto rows = Measure();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].records, 32);
    ASSERT_TRUE(rows[0].training);
    EXPECT_EQ(rows[0].training->files, (std::vector<std::string>{files[0], files[5], files[10], files[15], files[20],
                                                                 files[25], files[30], files[35]}));
}

// The same dictionary taken by each codec that can: smaller than without it, and the blocks
// restore with the library's own calls given the dictionary's end (the part the format reaches).
TEST_F(RecordsFixture, EveryDictionaryCodecGainsAndRestoresThroughItsLibrary) {
    for (const char* name : {"zstd", "zstd-lean", "LZ4", "LZ4HC", "ZLib"}) {
        const bb::CatalogueCodec& codec = *bb::FindCatalogueCodec(name);
        options_.codecs = {bb::ChooseCodec(codec, codec.defaultLevel)};
        options_.dictSizes = {0, 4096};
        std::vector<bb::TrainedDictionary> dictionaries;
        const auto rows = Measure(&dictionaries);
        ASSERT_EQ(rows.size(), 2u) << name;
        ASSERT_EQ(dictionaries.size(), 1u);
        EXPECT_LT(*rows[1].compressedBytes * 3, *rows[0].compressedBytes * 2) << name;  // at least a third off

        const Bytes& dict = dictionaries[0].bytes;
        const std::string& record = lines_[1];
        auto instance = codec.make(codec.defaultLevel);
        ASSERT_TRUE(instance->SetDictionary(dict));
        Bytes block(instance->CompressBound(record.size()));
        block.resize(instance->Compress(reinterpret_cast<const std::uint8_t*>(record.data()), record.size(),
                                        block.data(), block.size()));
        std::string restored(record.size(), '\0');
        if (std::string(name).starts_with("zstd")) {
            const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
            if (std::string(name) == "zstd-lean") {
                ASSERT_FALSE(ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_format, ZSTD_f_zstd1_magicless)));
            }
            const std::size_t n = ZSTD_decompress_usingDict(dctx.get(), restored.data(), restored.size(), block.data(),
                                                            block.size(), dict.data(), dict.size());
            EXPECT_EQ(n, record.size());
        } else if (std::string(name) == "ZLib") {
            z_stream z{};
            ASSERT_EQ(inflateInit(&z), Z_OK);
            z.next_in = block.data();
            z.avail_in = static_cast<uInt>(block.size());
            z.next_out = reinterpret_cast<Bytef*>(restored.data());
            z.avail_out = static_cast<uInt>(restored.size());
            ASSERT_EQ(inflate(&z, Z_FINISH), Z_NEED_DICT);
            const std::size_t keep = std::min<std::size_t>(dict.size(), 32768);
            ASSERT_EQ(inflateSetDictionary(&z, dict.data() + dict.size() - keep, static_cast<uInt>(keep)), Z_OK);
            EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
            inflateEnd(&z);
        } else {
            const std::size_t keep = std::min<std::size_t>(dict.size(), 65536);
            const int n = LZ4_decompress_safe_usingDict(
                reinterpret_cast<const char*>(block.data()), restored.data(), static_cast<int>(block.size()),
                static_cast<int>(restored.size()), reinterpret_cast<const char*>(dict.data() + dict.size() - keep),
                static_cast<int>(keep));
            EXPECT_EQ(n, static_cast<int>(record.size()));
        }
        EXPECT_EQ(restored, record) << name;
    }
}

// zstd-lean leaves out what a store keeps anyway or needs not: per record, the magic number (4
// bytes) and, with a dictionary, its ID (2 or 4 bytes); the content size (1 or 2 bytes) gives way
// to the window's (1 byte). Its frames are the library's own without a magic number: a plain
// decoder refuses them, one told the format restores them, with the dictionary or without.
TEST_F(RecordsFixture, ZstdLeanRowsAreSmallerThanZstdRowsByTheFrameFields) {
    options_.codecs = {bb::ChooseCodec(*bb::FindCatalogueCodec("zstd"), 3),
                       bb::ChooseCodec(*bb::FindCatalogueCodec("zstd-lean"), 3)};
    options_.dictSizes = {0, 4096};
    std::vector<bb::TrainedDictionary> dictionaries;
    const auto rows = Measure(&dictionaries);
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(rows[2].codec, "zstd-lean:3");
    for (const std::size_t dict : {0, 1}) {
        const bb::CompareRow& frame = rows[dict];
        const bb::CompareRow& lean = rows[2 + dict];
        SCOPED_TRACE(lean.codec);
        ASSERT_EQ(lean.records, frame.records);
        ASSERT_EQ(lean.sourceBytes, frame.sourceBytes);
        EXPECT_TRUE(lean.verified);
        const std::int64_t saved = *frame.compressedBytes - *lean.compressedBytes;
        EXPECT_GE(saved, lean.records * (dict == 0 ? 4 : 6)) << *frame.compressedBytes << " " << *lean.compressedBytes;
        EXPECT_LE(saved, lean.records * (dict == 0 ? 4 : 8)) << "the same data blocks";
    }

    const Bytes& dict = dictionaries.at(0).bytes;
    const std::string& record = lines_[1];
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> plain(ZSTD_createDCtx(), ZSTD_freeDCtx),
        lean(ZSTD_createDCtx(), ZSTD_freeDCtx);
    ASSERT_FALSE(ZSTD_isError(ZSTD_DCtx_setParameter(lean.get(), ZSTD_d_format, ZSTD_f_zstd1_magicless)));
    for (const bool withDict : {false, true}) {
        SCOPED_TRACE(withDict ? "with the dictionary" : "without a dictionary");
        auto codec = bb::FindCatalogueCodec("zstd-lean")->make(3);
        if (withDict) {
            ASSERT_TRUE(codec->SetDictionary(dict));
        }
        Bytes block(codec->CompressBound(record.size()));
        block.resize(codec->Compress(reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), block.data(),
                                     block.size()));
        std::string restored(record.size(), '\0');
        const void* d = withDict ? dict.data() : nullptr;
        const std::size_t dSize = withDict ? dict.size() : 0;
        EXPECT_TRUE(ZSTD_isError(ZSTD_decompress_usingDict(plain.get(), restored.data(), restored.size(), block.data(),
                                                           block.size(), d, dSize)));
        EXPECT_EQ(ZSTD_decompress_usingDict(lean.get(), restored.data(), restored.size(), block.data(), block.size(), d,
                                            dSize),
                  record.size());
        EXPECT_EQ(restored, record);
        // Into more room than the record needs the frame still ends where it ends.
        std::string roomy(record.size() + 100, '\0');
        EXPECT_EQ(
            ZSTD_decompress_usingDict(lean.get(), roomy.data(), roomy.size(), block.data(), block.size(), d, dSize),
            record.size());
        // The codec itself, given the record's length, restores it and refuses the block cut short.
        EXPECT_EQ(codec->Decompress(block.data(), block.size(), reinterpret_cast<std::uint8_t*>(restored.data()),
                                    restored.size()),
                  record.size());
        EXPECT_THROW(codec->Decompress(block.data(), block.size() - 1, reinterpret_cast<std::uint8_t*>(restored.data()),
                                       restored.size()),
                     bb::Error);
    }
}

TEST(RecordsDictionary, CodecsWithoutOneSayNoAndAreMeasuredWithout) {
    const Bytes dict(1024, 'd');
    for (const char* name : {"SynLZ", "LZO", "Snappy", "brotli", "xz"}) {
        const bb::CatalogueCodec* codec = bb::FindCatalogueCodec(name);
        ASSERT_NE(codec, nullptr) << name;
        EXPECT_FALSE(codec->make(codec->defaultLevel)->SetDictionary(dict)) << name;
    }
}

// ---------------------------------------------------------------- refused

// Memory run out is said in words, with what was being done, never as "std::bad_alloc" alone:
// while the records are read (the file named), and in a row's step.
TEST_F(RecordsFixture, MemoryRunOutIsSaidInWords) {
    for (const bb::RecordUnit unit : {bb::RecordUnit::Lines, bb::RecordUnit::Files}) {
        try {
            bb::ForEachRecord(
                options_.files, unit,
                [](std::int64_t, std::size_t, std::span<const std::uint8_t>) { throw std::bad_alloc(); });
            ADD_FAILURE() << "no error";
        } catch (const bb::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "out of memory while reading the records of \"" + options_.files[0] + "\"");
        }
    }
    class Starved final : public bb::BlockCodec {
    public:
        std::size_t CompressBound(std::size_t n) const override { return n; }
        std::size_t Compress(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) override {
            throw std::bad_alloc();
        }
        std::size_t Decompress(const std::uint8_t*, std::size_t n, std::uint8_t*, std::size_t) override { return n; }
    };
    const bb::CatalogueCodec starved{
        "starved",
        "test",
        [] { return std::string("1"); },
        false,
        0,
        0,
        0,
        "",
        std::size_t{1} << 30,
        [](int) -> std::unique_ptr<bb::BlockCodec> { return std::make_unique<Starved>(); }};
    class Failures final : public bb::MeasureEvents {
    public:
        void StepFailed(const std::string&, std::string_view, std::string_view, const std::string& message) override {
            messages.push_back(message);
        }
        std::vector<std::string> messages;
    } events;
    options_.codecs = {bb::ChooseCodec(starved, 0)};
    bool ok = true;
    bb::MeasureRecordRows(options_, events, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(events.messages, std::vector<std::string>{"out of memory for the buffers of a segment of records"});
}

TEST_F(RecordsFixture, BadInputIsRefusedBeforeAnyRow) {
    bbtest::WriteFile(dir_ / "empty1", std::string());
    bbtest::WriteFile(dir_ / "empty2", std::string());
    bbtest::WriteFile(dir_ / "few", JsonLines(0, 12));
    struct Case {
        std::vector<std::string> files;
        bb::RecordUnit unit;
        std::vector<std::int64_t> dicts;
        std::int64_t every;
        std::string message;
    };
    const std::vector<Case> cases{
        {{dir_ / "empty1", dir_ / "empty2"}, bb::RecordUnit::Files, {0}, 5, "no records: every input file is empty"},
        {{dir_ / "empty1"}, bb::RecordUnit::Lines, {0}, 5, "no records: the input files hold no lines"},
        {{dir_ / "a.jsonl"}, bb::RecordUnit::Lines, {1024}, 1, "leaves none to measure"},
        {{dir_ / "few"}, bb::RecordUnit::Lines, {64 * 1024}, 5, "is larger than its training data"},
        // Three short samples are far too few for the trainer.
        {{dir_ / "few"}, bb::RecordUnit::Lines, {256}, 5, "the dictionary trainer failed"},
    };
    for (const Case& c : cases) {
        options_.files = c.files;
        options_.records = c.unit;
        options_.dictSizes = c.dicts;
        options_.trainEvery = c.every;
        options_.codecs = {bb::ChooseCodec(kNoting, 0)};
        bb::MeasureEvents events;
        bool ok = true;
        try {
            bb::MeasureRecordRows(options_, events, ok);
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const bb::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace

namespace {

// A baseline row is the same row only over the same records with the same dictionary.
TEST(RecordsBaseline, RowsAreKeyedByRecordsAndDictionary) {
    bb::Timing t{};
    t.fastest = t.median = t.p10 = t.p90 = 1.0;
    t.iterations = 3;
    const auto row = [&](std::int64_t records, std::int64_t dict) {
        bb::CompareRow r;
        r.file = "set";
        r.codec = "zstd:3";
        r.records = records;
        r.dictBytes = dict;
        r.compress = r.decompress = t;
        return r;
    };
    std::vector<bb::CompareRow> now{row(400, 0), row(400, 16384), row(500, 0)};
    bb::ApplyBaseline(now, {row(400, 0)});
    EXPECT_TRUE(now[0].compressChange.has_value());
    EXPECT_FALSE(now[1].compressChange.has_value());
    EXPECT_FALSE(now[2].compressChange.has_value());
}

}  // namespace
