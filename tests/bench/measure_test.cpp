// The measuring core (MeasureRows) on its own: loops and samples, blocks and threads, files read in
// segments, and the heap each step is charged with.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/measure.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/memory_stream.h"
#include "support/test_support.h"

namespace {

// ---------------------------------------------------------------- test-only codecs

std::atomic<int> compressCalls{0}, decompressCalls{0}, made{0};
std::vector<std::int64_t> allocationsAtCalls;  // counted codec, when recording (one thread only)
bool recordAllocations = true;
std::string shrinkPath;   // shrinking codec: the file it cuts at its first call
void* foreign = nullptr;  // heavy codec: what another thread allocated meanwhile
// placed codec: where each call read and wrote, as an offset within a page
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> compressPlaces, decompressPlaces;

constexpr std::size_t kForeignBytes = std::size_t{64} << 20;
constexpr std::size_t kCodecBytes = std::size_t{1} << 20;

// Copies; 'c' notes the allocations made so far at each call; 's' cuts shrinkPath to 1 MiB at its
// first call; 'h' holds a buffer of its own and, at its first call, has another thread allocate a
// large block and keep it.
class FakeCodec final : public bb::BlockCodec {
public:
    explicit FakeCodec(char kind) : kind_(kind) {
        ++made;
        if (kind_ == 'h') own_.assign(kCodecBytes, 1);
    }
    std::size_t CompressBound(std::size_t n) const override { return n; }
    std::size_t Compress(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t) override {
        ++compressCalls;
        if (kind_ == 'c' && recordAllocations) allocationsAtCalls.push_back(bb::HeapAllocations());
        if (kind_ == 's' && !shrinkPath.empty()) {
            if (::truncate(shrinkPath.c_str(), 1 << 20) != 0) throw bb::Error("cannot cut the test file");
            shrinkPath.clear();
        }
        if (kind_ == 'h' && foreign == nullptr) std::thread([] { foreign = std::malloc(kForeignBytes); }).join();
        if (kind_ == 'p') compressPlaces.emplace_back(Page(s), Page(d));
        if (n > 0) std::memcpy(d, s, n);
        return n;
    }
    std::size_t Decompress(const std::uint8_t* b, std::size_t length, std::uint8_t* d, std::size_t) override {
        ++decompressCalls;
        if (kind_ == 'c' && recordAllocations) allocationsAtCalls.push_back(bb::HeapAllocations());
        if (kind_ == 'p') decompressPlaces.emplace_back(Page(b), Page(d));
        if (length > 0) std::memcpy(d, b, length);
        return length;
    }

private:
    static std::uintptr_t Page(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 4096; }
    char kind_;
    std::vector<std::uint8_t> own_;
};

std::string NoVersion() { return "1.0"; }
template <char kKind>
std::unique_ptr<bb::BlockCodec> MakeFake(int) {
    return std::make_unique<FakeCodec>(kKind);
}

const bb::CatalogueCodec kCounted{"Counted", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'c'>};
const bb::CatalogueCodec kShrinking{"Shrinking", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'s'>};
const bb::CatalogueCodec kPlaced{"Placed", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'p'>};
const bb::CatalogueCodec kHeavy{"Heavy", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'h'>};

const bb::CatalogueCodec& Lz4() { return *bb::FindCatalogueCodec("LZ4"); }
const bb::CatalogueCodec& SynLZ() { return *bb::FindCatalogueCodec("SynLZ"); }

// What a measurement told, in order.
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
    void IdleThreads(const std::string& file, std::int64_t blockSize, std::int64_t blocks, unsigned threads) override {
        text += "idle " + file + " " + std::to_string(blockSize) + " " + std::to_string(blocks) + "/" +
                std::to_string(threads) + "\n";
    }
    void Started(std::size_t, std::size_t, const std::string&, std::string_view, std::string_view phase) override {
        steps.push_back({std::string(phase), 0, 0});
    }
    void RowByRow(const std::string& file, std::int64_t memoryBound) override {
        text += "row by row " + file + " " + std::to_string(memoryBound) + "\n";
    }
    void RowDone(const bb::CompareRow& row) override { done.push_back(row.codec); }
    std::vector<std::string> done;
    void StepAdvanced(const bb::StepProgress& progress) override {
        if (steps.empty()) return;
        ++steps.back().told;
        steps.back().share = progress.share;
    }
    std::string text;
    struct Step {
        std::string phase;
        int told;
        double share;
    };
    std::vector<Step> steps;
};

bb::MeasureOptions Options(std::vector<const bb::CatalogueCodec*> codecs, std::vector<std::string> files,
                           std::vector<std::int64_t> blocks = {0}, unsigned threads = 1) {
    bb::MeasureOptions o;
    for (const bb::CatalogueCodec* c : codecs) o.codecs.push_back(bb::ChooseCodec(*c, c->defaultLevel));
    o.files = std::move(files);
    o.blockSizes = std::move(blocks);
    o.threads = threads;
    o.minSeconds = 0;
    o.estimate = false;  // the probe's calls would count among the steps' own
    return o;
}

// A sparse file: no disk space taken, the bytes read as zeros.
void MakeSparse(const std::string& path, std::int64_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(f), size), 0);
    std::fclose(f);
}

// ---------------------------------------------------------------- loops and samples

TEST(MeasureRows, StepsRunAtLeastLoopsTimesOverEveryBlockAndTheTimedLoopAllocatesNothing) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string("abc"));
    bbtest::WriteFile(dir / "b", std::string(10, 'x'));
    compressCalls = decompressCalls = 0;
    allocationsAtCalls.clear();
    allocationsAtCalls.reserve(64);
    Recorder events;
    bool ok = false;
    // b is 10 bytes in blocks of 4: 3 blocks, so 3 calls an iteration; a is one block. Each phase
    // runs one untimed iteration before the timed ones.
    bb::MeasureOptions options = Options({&kCounted}, {dir / "a", dir / "b"}, {4});
    options.minLoops = 3;
    const auto rows = bb::MeasureRows(options, events, ok);
    EXPECT_TRUE(ok) << events.text;
    EXPECT_EQ(compressCalls, 4 * 1 + 4 * 3);
    EXPECT_EQ(decompressCalls, 4 * 1 + 4 * 3);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_TRUE(row.verified) << row.file << ' ' << row.codec;
        EXPECT_EQ(row.blockSize, 4);
        ASSERT_TRUE(row.compress.has_value());
        EXPECT_EQ(row.compress->iterations, 3);
    }
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    // In each phase of b (12 calls after a's 4 and 4: 3 untimed, then 9 timed), nothing is
    // allocated from the first timed call to the last.
    ASSERT_EQ(allocationsAtCalls.size(), 32u);
    for (std::size_t i = 12; i < 20; ++i) EXPECT_EQ(allocationsAtCalls[i], allocationsAtCalls[11]) << i;
    for (std::size_t i = 24; i < 32; ++i) EXPECT_EQ(allocationsAtCalls[i], allocationsAtCalls[23]) << i;
}

// Behind a filter the same holds: the filter's buffer is made with the codec, before the clock,
// and every block (of 10 bytes in blocks of 4: two tails shorter than the element) round-trips.
TEST(MeasureRows, AFilteredCodecAllocatesNothingInTheTimedLoop) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "b", std::string("0123456789"));
    compressCalls = decompressCalls = 0;
    allocationsAtCalls.clear();
    allocationsAtCalls.reserve(64);
    Recorder events;
    bool ok = false;
    bb::MeasureOptions options = Options({&kCounted}, {dir / "b"}, {4});
    options.codecs = bb::WithFilters(options.codecs, {{}, {bb::filters::Kind::Shuffle, 3}});
    options.minLoops = 3;
    const auto rows = bb::MeasureRows(options, events, ok);
    EXPECT_TRUE(ok) << events.text;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].codec, rows[0].codec + " +shuffle:3");
    for (const auto& row : rows) EXPECT_TRUE(row.verified) << row.codec;
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    // The filtered row's phases: 3 untimed calls, then 9 timed ones each.
    ASSERT_EQ(allocationsAtCalls.size(), 48u);
    for (std::size_t i = 28; i < 36; ++i) EXPECT_EQ(allocationsAtCalls[i], allocationsAtCalls[27]) << i;
    for (std::size_t i = 40; i < 48; ++i) EXPECT_EQ(allocationsAtCalls[i], allocationsAtCalls[39]) << i;
}

// With a time budget, samples of many iterations each: the iterations reported are every timed
// pass over the blocks, on one thread and on two.
TEST(MeasureRows, SamplesOfManyIterationsCountEveryIteration) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string(4096, 'x'));
    recordAllocations = false;
    for (const unsigned threads : {1u, 2u}) {
        compressCalls = decompressCalls = 0;
        Recorder events;
        bool ok = false;
        bb::MeasureOptions options = Options({&kCounted}, {dir / "a"}, {1024}, threads);
        options.minSeconds = 0.05;
        const auto rows = bb::MeasureRows(options, events, ok);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(ok) << events.text;
        const bb::Timing& c = *rows[0].compress;
        EXPECT_EQ(compressCalls, 4 * (c.iterations + 1)) << threads;
        EXPECT_EQ(decompressCalls, 4 * (rows[0].decompress->iterations + 1)) << threads;
        EXPECT_GT(c.iterations, 100) << threads;
        // The fastest is a wall figure; the headline is CPU time on a machine found busy.
        EXPECT_LE(c.fastest, c.cpuClock ? c.wallMedian : c.p10);
        EXPECT_LE(c.p10, c.median);
        EXPECT_LE(c.median, c.p90);
    }
    recordAllocations = true;
}

// ---------------------------------------------------------------- rounds

// A step is measured in rounds: on a tiny file, at least the six rounds an interval needs, one
// figure per round on each clock, and a headline with its interval, the speeds from it.
TEST(MeasureRows, RoundsGiveFiguresAndAnInterval) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string(4096, 'x'));
    Recorder events;
    bool ok = false;
    bb::MeasureOptions options = Options({&Lz4()}, {dir / "a"});
    options.minSeconds = 0.05;
    options.minLoops = 12;  // a round each, however slow a preempted first round made a call look
    const auto rows = bb::MeasureRows(options, events, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(ok) << events.text;
    for (const auto& timing : {*rows[0].compress, *rows[0].decompress}) {
        EXPECT_GE(timing.wall.size(), bb::kMinIntervalSamples);
        EXPECT_EQ(timing.cpu.size(), timing.wall.size());
        ASSERT_TRUE(timing.interval.has_value());
        EXPECT_LE(timing.interval->low, timing.median);
        EXPECT_GE(timing.interval->high, timing.median);
        EXPECT_LE(timing.fastest, timing.wallMedian);
        EXPECT_GT(timing.iterations, static_cast<std::int64_t>(timing.wall.size()));
    }
    EXPECT_DOUBLE_EQ(*rows[0].compressMBps, *bb::MegabytesPerSecond(4096, rows[0].compress->median));
    EXPECT_DOUBLE_EQ(*rows[0].decompressMBps, *bb::MegabytesPerSecond(4096, rows[0].decompress->median));
}

// Each round places the buffers afresh: the calls of one step read and write at several offsets
// within a page, not at the one the allocator gave, and the row still restores its file.
TEST(MeasureRows, RoundsPlaceTheBuffersAfresh) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string("some bytes to place"));
    compressPlaces.clear();
    decompressPlaces.clear();
    Recorder events;
    bool ok = false;
    bb::MeasureOptions options = Options({&kPlaced}, {dir / "a"});
    options.minLoops = 12;  // twelve rounds at least, of as many calls as fill a sample
    const auto rows = bb::MeasureRows(options, events, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(ok) << events.text;
    EXPECT_TRUE(rows[0].verified);
    ASSERT_GE(rows[0].compress->wall.size(), 12u);
    for (const auto* places : {&compressPlaces, &decompressPlaces}) {
        const bool compress = places == &compressPlaces;
        const std::size_t rounds = (compress ? rows[0].compress : rows[0].decompress)->wall.size();
        ASSERT_GT(places->size(), rounds);  // the untimed call, then at least one a round
        std::set<std::uintptr_t> reads, writes;
        for (const auto& [read, write] : *places) {
            reads.insert(read);
            writes.insert(write);
        }
        // Twelve draws of 256 offsets: all alike would be a placement that never moves.
        EXPECT_GE(reads.size(), 4u);
        EXPECT_GE(writes.size(), 4u);
        // The output (compress writes it, decompress reads it) stays put within a round and never
        // where the round before left it: it moves once a round.
        const auto output = [&](std::size_t i) { return compress ? (*places)[i].second : (*places)[i].first; };
        std::size_t moves = 0;
        for (std::size_t i = 1; i < places->size(); ++i) moves += output(i) != output(i - 1) ? 1 : 0;
        EXPECT_EQ(moves, rounds);
    }
}

// The rows of a file are measured in the same rounds: one number for the group (another for the
// next file's), one step told for both phases, the rounds' figures pairing up, each row verified
// and told in order.
TEST(MeasureRows, RowsOfAFileShareTheirRounds) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string(4096, 'x'));
    bbtest::WriteFile(dir / "b", std::string("another file, another group"));
    Recorder events;
    bool ok = false;
    bb::MeasureOptions options = Options({&Lz4(), &SynLZ(), &bb::MemcpyCodec()}, {dir / "a", dir / "b"});
    options.minSeconds = 0.05;
    options.minLoops = 12;  // twelve rounds each, however slow a preempted first round made a call look
    const auto rows = bb::MeasureRows(options, events, ok);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(ok) << events.text;
    EXPECT_EQ(events.text, "");
    EXPECT_EQ(events.done, (std::vector<std::string>{"LZ4:1", "SynLZ", "memcpy", "LZ4:1", "SynLZ", "memcpy"}));
    ASSERT_EQ(events.steps.size(), 2u);
    EXPECT_EQ(events.steps[0].phase, "compress and decompress");
    EXPECT_DOUBLE_EQ(events.steps[0].share, 3);  // three rows' whole phases
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bb::CompareRow& first = rows[i / 3 * 3];
        EXPECT_TRUE(rows[i].verified) << i;
        EXPECT_GT(rows[i].roundGroup, 0) << i;
        EXPECT_EQ(rows[i].roundGroup, first.roundGroup) << i;
        // All run the same rounds: the figures pair up one for one.
        EXPECT_EQ(rows[i].compress->wall.size(), first.compress->wall.size()) << i;
        EXPECT_EQ(rows[i].decompress->wall.size(), first.compress->wall.size()) << i;
    }
    EXPECT_NE(rows[0].roundGroup, rows[3].roundGroup);
    EXPECT_GE(rows[0].compress->wall.size(), bb::kMinIntervalSamples);
}

// Rows that do not fit the memory bound together are measured one after another, as told once
// per file, each in its own steps and with no round group.
TEST(MeasureRows, RowsBeyondTheMemoryBoundAreMeasuredOneAfterAnother) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string(4096, 'x'));
    Recorder events;
    bool ok = false;
    bb::MeasureOptions options = Options({&Lz4(), &SynLZ()}, {dir / "a"}, {1024});
    options.minLoops = 6;
    options.roundsMemory = 1;
    const auto rows = bb::MeasureRows(options, events, ok);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(ok) << events.text;
    EXPECT_EQ(events.text, "row by row " + (dir / "a") + " 1\n");
    ASSERT_EQ(events.steps.size(), 4u);
    for (const auto& row : rows) {
        EXPECT_TRUE(row.verified);
        EXPECT_EQ(row.roundGroup, 0);
    }
}

// A cancel asked while a step runs stops it at the next sample: the row under way is dropped and
// nothing after it runs. Without the check between samples this row would run its ten seconds.
TEST(MeasureRows, CancelStopsAStepBetweenSamples) {
    class CancelInStep final : public bb::MeasureEvents {
    public:
        void Started(std::size_t, std::size_t, const std::string&, std::string_view, std::string_view phase) override {
            phases += std::string(phase) + " ";
        }
        bool Cancelled() override { return ++asked > 1; }  // the first ask comes before the row
        int asked = 0;
        std::string phases;
    } events;
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string(4096, 'a'));
    bb::MeasureOptions options = Options({&bb::MemcpyCodec(), &bb::MemcpyCodec()}, {dir / "a"});
    options.minSeconds = 5;
    bool ok = false;
    const auto rows = bb::MeasureRows(options, events, ok);
    EXPECT_TRUE(rows.empty());
    // The two rows are measured in the same rounds: one step of both phases, stopped in its first.
    EXPECT_EQ(events.phases, "compress and decompress ");
    EXPECT_EQ(events.asked, 2);
}

TEST(MeasureRows, EmptyFileHasNoRatio) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "empty", std::string());
    Recorder events;
    bool ok = false;
    const auto rows = bb::MeasureRows(Options({&bb::MemcpyCodec()}, {dir / "empty"}), events, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(rows[0].verified);
    EXPECT_EQ(rows[0].compressedBytes, 0);
    EXPECT_FALSE(rows[0].ratio.has_value());
}

TEST(MeasureRows, TheClockFloorIsMeasured) {
    for (const unsigned threads : {1u, 3u}) {
        const bb::ClockFloor floor = bb::MeasureClockFloor(threads);
        EXPECT_GT(floor.clockNs, 0) << threads;
        EXPECT_GT(floor.handoffNs, 0) << threads;
    }
}

// ---------------------------------------------------------------- blocks and threads

// Blocks that divide the file and blocks that do not, on one and on three threads: the same bytes.
TEST(MeasureRows, BlocksAndThreadsGiveTheSameSizesAsOneThread) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "s.json", bbtest::SampleJson());
    const auto sizes = [&](unsigned threads) {
        Recorder events;
        bool ok = false;
        bb::MeasureOptions options = Options({&SynLZ(), &Lz4()}, {dir / "s.json"}, {4096, 65536, 1000000}, threads);
        options.codecs[1] = bb::ChooseCodec(Lz4(), 1);
        const auto rows = bb::MeasureRows(options, events, ok);
        EXPECT_TRUE(ok) << events.text;
        std::vector<std::int64_t> out;
        for (const auto& r : rows) {
            EXPECT_TRUE(r.verified) << r.codec << ' ' << r.blockSize;
            out.push_back(r.compressedBytes.value_or(-1));
        }
        return out;
    };
    const auto one = sizes(1);
    EXPECT_EQ(one.size(), 6u);
    EXPECT_EQ(sizes(3), one);
    // Smaller blocks find fewer matches.
    EXPECT_GT(one[0], one[4]);
}

// Codecs are made only for the workers that get blocks, and a run with more threads than blocks
// says so once per file and block size.
TEST(MeasureRows, CodecsOnlyForWorkersWithBlocks) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "five", std::string("12345"));
    struct Case {
        std::int64_t block;
        int made;  // one for the bounds, then one per busy worker and phase
        std::string told;
    };
    const std::string file = dir / "five";
    recordAllocations = false;  // several workers call the codec at once
    for (const Case& c :
         {Case{0, 1 + 2 * 1, "idle " + file + " 0 1/8\n"}, Case{2, 1 + 2 * 3, "idle " + file + " 2 3/8\n"},
          Case{1, 1 + 2 * 5, "idle " + file + " 1 5/8\n"}}) {
        made = 0;
        Recorder events;
        bool ok = false;
        const auto rows = bb::MeasureRows(Options({&kCounted}, {file}, {c.block}, 8), events, ok);
        EXPECT_TRUE(ok) << events.text;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].verified);
        EXPECT_EQ(rows[0].threads, 8u);
        EXPECT_EQ(made, c.made) << c.block;
        EXPECT_EQ(events.text, c.told);
    }
    // As many blocks as threads: nothing to say.
    Recorder events;
    bool ok = false;
    bb::MeasureRows(Options({&kCounted}, {file}, {1}, 5), events, ok);
    EXPECT_EQ(events.text, "");
    recordAllocations = true;
}

// ---------------------------------------------------------------- heap

// A step's heap is what its own workers allocate (here each worker's codec holds 1 MiB), not what
// another thread of the process allocates while it runs.
TEST(MeasureRows, HeapCountsTheStepsThreadsOnly) {
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", bbtest::RandomBytes(2000, 3));
    foreign = nullptr;
    Recorder events;
    bool ok = false;
    const auto rows = bb::MeasureRows(Options({&kHeavy}, {dir / "a"}, {1000}, 2), events, ok);
    ASSERT_NE(foreign, nullptr);
    std::free(foreign);
    foreign = nullptr;
    EXPECT_TRUE(ok) << events.text;
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].compressHeap.has_value());
    EXPECT_GE(*rows[0].compressHeap, static_cast<std::int64_t>(2 * kCodecBytes));
    EXPECT_LT(*rows[0].compressHeap, static_cast<std::int64_t>(2 * kCodecBytes + (4 << 20)));
    EXPECT_GE(*rows[0].decompressHeap, static_cast<std::int64_t>(2 * kCodecBytes));
    EXPECT_LT(*rows[0].decompressHeap, static_cast<std::int64_t>(2 * kCodecBytes + (4 << 20)));
}

// ---------------------------------------------------------------- files read in segments

// A file beyond what one block (or a stream) holds: measured block by block, a segment at a time;
// without a block size it is refused with a message that says what to do.
TEST(MeasureRows, FileOfMoreThanTwoGigabytesWorksInBlocks) {
    bbtest::TempDir dir;
    const std::string big = dir / "big.bin";
    const std::int64_t size = bb::MemoryStream::kMaxSize + 4097;
    MakeSparse(big, size);
    Recorder events;
    bool ok = false;
    bb::MeasureOptions options = Options({&Lz4()}, {big}, {1 << 20});
    options.codecs[0] = bb::ChooseCodec(Lz4(), 1);
    const auto rows = bb::MeasureRows(options, events, ok);
    EXPECT_TRUE(ok) << events.text;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].verified);
    EXPECT_EQ(rows[0].sourceBytes, size);
    EXPECT_LT(*rows[0].ratio, 0.01);
    // Each segment's steps tell how far they are, each phase's shares making the row's whole.
    ASSERT_EQ(events.steps.size(), 2 * 33u);
    double shares[2] = {0, 0};
    for (const auto& step : events.steps) {
        EXPECT_GE(step.told, 1) << step.phase;
        shares[step.phase == "decompress" ? 1 : 0] += step.share;
    }
    EXPECT_NEAR(shares[0], 1, 1e-9);
    EXPECT_NEAR(shares[1], 1, 1e-9);

    options.blockSizes = {0};
    Recorder whole;
    const auto refused = bb::MeasureRows(options, whole, ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].failed);
    EXPECT_NE(whole.text.find("give --block"), std::string::npos) << whole.text;
}

// A large file that shrinks while it is measured: its rows fail with a message naming it, and the
// measurement goes on with the next file.
TEST(MeasureRows, FileThatShrinksWhileMeasuredFailsItsRows) {
    bbtest::TempDir dir;
    const std::string big = dir / "big.bin", small = dir / "small.bin";
    MakeSparse(big, bb::MemoryStream::kMaxSize + 1);
    bbtest::WriteFile(small, std::string(100, 'y'));
    shrinkPath = big;
    Recorder events;
    bool ok = true;
    const auto rows = bb::MeasureRows(Options({&kShrinking, &bb::MemcpyCodec()}, {big, small}, {1 << 20}), events, ok);
    shrinkPath.clear();
    EXPECT_FALSE(ok);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].failed);
    EXPECT_TRUE(rows[1].failed);
    EXPECT_TRUE(rows[2].verified && !rows[2].failed);
    EXPECT_TRUE(rows[3].verified && !rows[3].failed);
    EXPECT_NE(
        events.text.find("step failed " + big + " Shrinking compress: " + big + " changed size while it was measured"),
        std::string::npos)
        << events.text;
    EXPECT_NE(events.text.find("step failed " + big + " memcpy compress: "), std::string::npos) << events.text;
}

}  // namespace
