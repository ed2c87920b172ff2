// The measuring kernel over a sample: each row keeps its units (a whole file, a piece of a file, a
// record or a batch of them) with their strata and sizes, and only what the sample takes is read
// and measured.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "bench/estimate.h"
#include "bench/measure.h"
#include "bench/sample.h"
#include "support/test_support.h"

namespace {

using bbtest::Bytes;

const bb::CatalogueCodec& Lz4() { return *bb::FindCatalogueCodec("LZ4"); }
const bb::CatalogueCodec& Zstd() { return *bb::FindCatalogueCodec("zstd"); }

class Recorder final : public bb::MeasureEvents {
public:
    void FileFailed(const std::string& file, const std::string& message) override {
        text += "file failed " + file + ": " + message + "\n";
    }
    void StepFailed(const std::string& file, std::string_view codec, std::string_view phase,
                    const std::string& message) override {
        text += "step failed " + file + " " + std::string(codec) + " " + std::string(phase) + ": " + message + "\n";
    }
    void Mismatch(const std::string& file, std::string_view codec, const std::string& detail) override {
        text += "mismatch " + file + " " + std::string(codec) + " " + detail + "\n";
    }
    std::string text;
};

bb::MeasureOptions Options(std::vector<const bb::CatalogueCodec*> codecs, std::vector<std::string> files) {
    bb::MeasureOptions o;
    for (const bb::CatalogueCodec* c : codecs) o.codecs.push_back(bb::ChooseCodec(*c, c->defaultLevel));
    o.files = std::move(files);
    o.minSeconds = 0;
    o.minLoops = 1;
    o.estimate = false;
    return o;
}

// A plan over files named by their relative paths, file i of stratum strata[i].
std::shared_ptr<bb::SamplePlan> Plan(double rate, std::uint64_t seed, std::vector<std::string> relative,
                                     std::vector<std::int32_t> strata) {
    auto plan = std::make_shared<bb::SamplePlan>();
    plan->rule = {rate, seed, bb::StrataBy::Extension};
    plan->relative = std::move(relative);
    plan->stratum = std::move(strata);
    plan->strata = {{".a", 1, 1}, {".b", 1, 1}, {".c", 1, 1}};
    return plan;
}

std::vector<bb::CompareRow> Measure(const bb::MeasureOptions& options, std::string& told) {
    Recorder events;
    bool ok = false;
    auto rows = bb::MeasureRows(options, events, ok);
    told = events.text;
    EXPECT_EQ(ok, told.empty()) << told;
    return rows;
}

// What the codec of choice makes of bytes, compressed alone.
std::int64_t CompressedSize(const bb::CodecChoice& choice, const std::string& bytes) {
    const auto codec = choice.codec->make(choice.level);
    std::vector<std::uint8_t> out(codec->CompressBound(bytes.size()));
    return static_cast<std::int64_t>(
        codec->Compress(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out.data(), out.size()));
}

template <typename T>
std::int64_t Sum(const std::vector<T>& values) {
    return std::accumulate(values.begin(), values.end(), std::int64_t{0});
}

// The units a row should hold: each with its stratum, source bytes and, where known, compressed.
struct Unit {
    std::int32_t stratum;
    std::string bytes;
};

// The row's units are exactly these, in order, each compressed alone as the codec does (unless
// sizesOnly: a dictionary's row), and they add up to the row.
void ExpectUnits(const bb::CompareRow& row, const bb::CodecChoice& choice, const std::vector<Unit>& expected,
                 bool sizesOnly = false) {
    SCOPED_TRACE(row.file + " " + row.codec);
    ASSERT_TRUE(row.units);
    const bb::UnitSizes& units = *row.units;
    ASSERT_EQ(units.Size(), expected.size());
    ASSERT_EQ(units.stratum.size(), expected.size());
    ASSERT_EQ(units.compressed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(units.stratum[i], expected[i].stratum) << i;
        EXPECT_EQ(units.source[i], static_cast<std::int64_t>(expected[i].bytes.size())) << i;
        if (!sizesOnly) {
            EXPECT_EQ(units.compressed[i], CompressedSize(choice, expected[i].bytes)) << i;
        }
    }
    EXPECT_EQ(Sum(units.source), row.sourceBytes);
    EXPECT_EQ(Sum(units.compressed), row.compressedBytes.value_or(-1));
    EXPECT_TRUE(row.verified);
}

// A text of n lines of uneven length, some alike (so that they compress), the last unended.
std::string Text(int n, int salt) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text.append("{\"seq\": ").append(std::to_string(i * 7 + salt)).append(", \"msg\": \"");
        text.append(static_cast<std::size_t>((i * 37 + salt) % 90), static_cast<char>('a' + i % 26));
        text.append(i + 1 < n ? "\"}\n" : "\"}");
    }
    return text;
}

// Lines as records cut them: each with its newline, a last one without.
std::vector<std::pair<std::int64_t, std::string>> LinesOf(const std::string& text) {
    std::vector<std::pair<std::int64_t, std::string>> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.emplace_back(static_cast<std::int64_t>(at), text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// ---------------------------------------------------------------- a sample of all

// Taking every unit, a row is the row measured without a sample, and its units add up to it: one
// per file measured whole, per block, per record.
TEST(SampledRows, AtRateOneEqualTheRowsWithoutASampleAndTheirUnitsAddUp) {
    bbtest::TempDir dir;
    const std::vector<std::string> texts = {Text(400, 1), Text(3, 2), ""};
    const std::vector<std::string> files = {dir / "x.a", dir / "y.b", dir / "z.c"};
    for (std::size_t f = 0; f < files.size(); ++f) bbtest::WriteFile(files[f], texts[f]);
    struct Case {
        const char* name;
        std::int64_t block;
        bb::RecordUnit records;
        unsigned threads;
    } cases[] = {{"whole", 0, bb::RecordUnit::None, 1},
                 {"blocks", 4096, bb::RecordUnit::None, 2},
                 {"lines", 0, bb::RecordUnit::Lines, 1},
                 {"files", 0, bb::RecordUnit::Files, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bb::MeasureOptions options = Options({&Lz4(), &Zstd()}, files);
        options.blockSizes = {c.block};
        options.records = c.records;
        options.threads = c.threads;
        std::string told;
        const auto plain = Measure(options, told);
        options.sample = Plan(1, 7, {"x.a", "y.b", "z.c"}, {0, 1, 2});
        const auto sampled = Measure(options, told);
        ASSERT_EQ(sampled.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_FALSE(plain[i].units);
            EXPECT_EQ(sampled[i].file, plain[i].file);
            EXPECT_EQ(sampled[i].codec, plain[i].codec);
            EXPECT_EQ(sampled[i].sourceBytes, plain[i].sourceBytes);
            EXPECT_EQ(sampled[i].compressedBytes, plain[i].compressedBytes);
            EXPECT_EQ(sampled[i].records, plain[i].records);
            // Every unit of the file, or record by record each file's lines or the files whole.
            std::vector<Unit> expected;
            for (std::size_t f = 0; f < files.size(); ++f) {
                if (c.records == bb::RecordUnit::None && sampled[i].file != files[f]) continue;
                const std::int64_t piece = c.block > 0 ? c.block : static_cast<std::int64_t>(texts[f].size()) + 1;
                if (c.records == bb::RecordUnit::Lines)
                    for (const auto& line : LinesOf(texts[f]))
                        expected.push_back({static_cast<std::int32_t>(f), line.second});
                else if (c.records == bb::RecordUnit::None || !texts[f].empty())
                    for (std::size_t at = 0; at < texts[f].size() || at == 0; at += static_cast<std::size_t>(piece))
                        expected.push_back(
                            {static_cast<std::int32_t>(f), texts[f].substr(at, static_cast<std::size_t>(piece))});
            }
            ExpectUnits(sampled[i], options.codecs[i % 2], expected);
        }
    }
}

// ---------------------------------------------------------------- a part of the pieces

constexpr std::int64_t kPiece = 4096;
constexpr int kFullPieces = 20;

// A seed of plan (by which every test here chooses its sample) for which holds(plan) does.
template <typename Holds>
std::shared_ptr<bb::SamplePlan> PlanWhere(double rate, std::vector<std::string> relative,
                                          std::vector<std::int32_t> strata, Holds holds) {
    for (std::uint64_t seed = 1; seed < 10000; ++seed) {
        auto plan = Plan(rate, seed, relative, strata);
        if (holds(*plan)) return plan;
    }
    ADD_FAILURE() << "no seed gives the sample the test needs";
    return Plan(rate, 0, relative, strata);
}

// The offsets of the pieces the plan takes of file 0 (kFullPieces and a short last one).
std::vector<std::int64_t> Taken(const bb::SamplePlan& plan) {
    std::vector<std::int64_t> taken;
    for (std::int64_t at = 0; at <= kFullPieces * kPiece; at += kPiece)
        if (plan.Takes(0, at)) taken.push_back(at);
    return taken;
}

// Pieces of uneven kinds (random heads of different lengths), so that a piece measured in the
// place of another gives other sizes; marked ones start with '!'.
std::string Pieces(const std::vector<std::int64_t>& marked) {
    std::string text;
    for (int k = 0; k <= kFullPieces; ++k) {
        const Bytes head =
            bbtest::RandomBytes(static_cast<std::size_t>(k * 397 % kPiece), static_cast<std::uint32_t>(k));
        std::string piece(head.begin(), head.end());
        piece.resize(k < kFullPieces ? kPiece : 1000, static_cast<char>('a' + k));
        for (const std::int64_t at : marked)
            if (at == k * kPiece) piece[0] = '!';
        text += piece;
    }
    return text;
}

// Copies, but restores a block that starts with '!' with its sixth byte changed.
class CorruptingCodec final : public bb::BlockCodec {
public:
    std::size_t CompressBound(std::size_t n) const override { return n; }
    std::size_t Compress(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t) override {
        if (n > 0) std::memcpy(d, s, n);
        return n;
    }
    std::size_t Decompress(const std::uint8_t* b, std::size_t n, std::uint8_t* d, std::size_t) override {
        if (n > 0) std::memcpy(d, b, n);
        if (n > 5 && b[0] == '!') d[5] ^= 1;
        return n;
    }
};
std::string NoVersion() { return "1.0"; }
const bb::CatalogueCodec kCorrupting{
    "Corrupting", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, [](int) -> std::unique_ptr<bb::BlockCodec> {
        return std::make_unique<CorruptingCodec>();
    }};

// Only the pieces taken are read and measured, each a unit, the file's short last piece among
// them; a file none of whose pieces is taken has no rows; a round trip that fails is placed in
// the file, though the segment's blocks lie apart in it.
TEST(SampledRows, OverPiecesMeasureExactlyThePiecesTaken) {
    bbtest::TempDir dir;
    const std::vector<std::string> files = {dir / "big.a", dir / "small.b"};
    const auto plan = PlanWhere(0.4, {"big.a", "small.b"}, {0, 1}, [](const bb::SamplePlan& p) {
        const std::vector<std::int64_t> taken = Taken(p);
        bool adjacent = false;
        for (std::size_t i = 1; i < taken.size(); ++i) adjacent |= taken[i] == taken[i - 1] + kPiece;
        return !p.Takes(1, 0) && !p.Takes(0, 0) && taken.size() >= 4 && taken.size() <= 16 &&
               taken.back() == kFullPieces * kPiece && taken[1] > taken[0] + kPiece && adjacent;
    });
    const std::vector<std::int64_t> taken = Taken(*plan);
    const std::string big = Pieces({taken[1]});
    bbtest::WriteFile(files[0], big);
    bbtest::WriteFile(files[1], std::string("0123456789"));
    std::vector<Unit> expected;
    for (const std::int64_t at : taken)
        expected.push_back({0, big.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(kPiece))});
    ASSERT_EQ(expected.back().bytes.size(), 1000u);

    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        // Alone (its two steps in turn) and with another (their rounds interleaved).
        bb::MeasureOptions options = Options(threads == 1 ? std::vector{&Lz4()} : std::vector{&Lz4(), &Zstd()}, files);
        options.blockSizes = {kPiece};
        options.threads = threads;
        options.sample = plan;
        std::string told;
        const auto rows = Measure(options, told);
        EXPECT_EQ(told, "");
        ASSERT_EQ(rows.size(), options.codecs.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].file, files[0]);
            ExpectUnits(rows[i], options.codecs[i], expected);
        }
    }
    bb::MeasureOptions options = Options({&kCorrupting}, files);
    options.blockSizes = {kPiece};
    options.sample = plan;
    std::string told;
    Measure(options, told);
    EXPECT_EQ(told,
              "mismatch " + files[0] + " Corrupting (first difference at byte " + std::to_string(taken[1] + 5) + ")\n");
}

// The estimate before the run sees the pieces taken: its largest step holds the buffers of a
// file of just their bytes, not of the whole file.
TEST(SampledRows, TheEstimateSeesOnlyThePiecesTaken) {
    bbtest::TempDir dir;
    const auto plan = PlanWhere(0.3, {"big.a"}, {0}, [](const bb::SamplePlan& p) {
        const std::size_t n = Taken(p).size();
        return n >= 3 && n <= 12 && p.Takes(0, kFullPieces * kPiece);
    });
    const std::string big = Pieces({});
    bbtest::WriteFile(dir / "big.a", big);
    const auto taken = static_cast<std::int64_t>(Taken(*plan).size());
    bbtest::WriteFile(dir / "just.a", std::string(static_cast<std::size_t>((taken - 1) * kPiece + 1000), 'x'));
    const auto buffers = [&](const std::string& file, std::shared_ptr<bb::SamplePlan> sample) {
        bb::MeasureOptions options = Options({&Zstd()}, {file});
        options.blockSizes = {kPiece};
        options.sample = std::move(sample);
        return bb::EstimateRun(options, 1).largest.bufferBytes;
    };
    EXPECT_EQ(buffers(dir / "big.a", plan), buffers(dir / "just.a", nullptr));
    EXPECT_LT(buffers(dir / "big.a", plan), buffers(dir / "big.a", nullptr));
}

// ---------------------------------------------------------------- a part of the lines

// Only the lines taken are records: numbered among themselves (the training share every n-th of
// them), each measured record a unit, or a batch of them one (of its first record's stratum); a
// file none of whose lines is taken adds nothing.
TEST(SampledRows, OverLinesMeasureExactlyTheLinesTaken) {
    bbtest::TempDir dir;
    const std::vector<std::string> texts = {Text(300, 3), Text(200, 5), "one line\n"};
    const std::vector<std::string> files = {dir / "a.a", dir / "b.b", dir / "c.a"};
    for (std::size_t f = 0; f < files.size(); ++f) bbtest::WriteFile(files[f], texts[f]);
    const auto plan = PlanWhere(0.5, {"a.a", "b.b", "c.a"}, {0, 1, 0}, [&](const bb::SamplePlan& p) {
        return !p.Takes(2, 0) && p.Takes(0, LinesOf(texts[0]).back().first) && !p.Takes(0, 0);
    });
    std::vector<Unit> sampled;  // the lines taken, in order
    for (std::size_t f = 0; f < files.size(); ++f)
        for (const auto& [offset, line] : LinesOf(texts[f]))
            if (plan->Takes(f, offset)) sampled.push_back({plan->stratum[f], line});
    struct Case {
        const bb::CatalogueCodec* codec;
        std::int64_t batch;
        std::vector<std::int64_t> dicts;
        std::int64_t every;
    } cases[] = {{&Lz4(), 1, {0}, 5}, {&Lz4(), 3, {0}, 5}, {&Zstd(), 1, {0, 1024}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.batch) + " " + std::to_string(c.dicts.size()));
        bb::MeasureOptions options = Options({c.codec}, files);
        options.records = bb::RecordUnit::Lines;
        options.batches = {c.batch};
        options.dictSizes = c.dicts;
        options.trainEvery = c.every;
        options.sample = plan;
        // The records measured (without a dictionary no share trains), joined batch at a time.
        std::vector<Unit> measured, expected;
        for (std::size_t i = 0; i < sampled.size(); ++i)
            if (c.dicts.size() == 1 || i % static_cast<std::size_t>(c.every) != 0) measured.push_back(sampled[i]);
        for (std::size_t i = 0; i < measured.size(); ++i)
            if (i % static_cast<std::size_t>(c.batch) == 0) expected.push_back(measured[i]);
            else expected.back().bytes += measured[i].bytes;
        std::string told;
        const auto rows = Measure(options, told);
        ASSERT_EQ(rows.size(), c.dicts.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].records, static_cast<std::int64_t>(measured.size()));
            ExpectUnits(rows[i], options.codecs[0], expected, c.dicts[i] > 0);
        }
    }
}

}  // namespace
