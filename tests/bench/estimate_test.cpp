// The estimate of a run before it starts, on made-up figures: a step's memory and time, the run's
// largest and longest steps, the refusal of what cannot fit, and the memory figures read from the
// system's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "bench/estimate.h"
#include "core/error.h"
#include "core/heap.h"
#include "support/test_support.h"

namespace {

using bb::CodecProbe;
using bb::StepPlan;

constexpr std::int64_t kMB = 1000 * 1000;

StepPlan Plan(std::int64_t bytes, std::int64_t blockSize, unsigned threads, CodecProbe probe) {
    StepPlan plan;
    plan.file = "big.bin";
    plan.codec = "xz:9";
    plan.bytes = bytes;
    plan.blockSize = blockSize;
    plan.blocks = blockSize > 0 ? (bytes + blockSize - 1) / blockSize : 1;
    plan.segmentBytes = blockSize > 0 ? std::min<std::int64_t>(bytes, 64 << 20) : bytes;
    plan.segmentBlocks = blockSize > 0 ? (plan.segmentBytes + blockSize - 1) / blockSize : 1;
    plan.boundBytes = plan.segmentBytes + 1000;
    plan.threads = threads;
    plan.processors = 4;
    plan.probe = probe;
    return plan;
}

TEST(EstimateStep, MemoryIsTheSegmentsBuffersAndOneStatePerBusyThread) {
    struct Case {
        const char* name;
        std::int64_t bytes, blockSize;
        unsigned threads;
        unsigned instances;
        std::int64_t buffers;
    };
    const std::int64_t seg = 64 << 20;
    const Case cases[] = {
        // 3 GB in 1 MB blocks: one segment held, whatever the file's size; all 8 threads busy.
        {"large file in blocks", 3000 * kMB, 1 << 20, 8, 8, 2 * seg + seg + 1000},
        // Three blocks keep three of eight threads busy: three states, not eight.
        {"fewer blocks than threads", 3 << 20, 1 << 20, 8, 3, 3 * (3 << 20) + 1000},
        // Whole: the file is its one block and is held; up to the segment size it is copied once
        // more, where each round places it.
        {"whole file", 500 * kMB, 0, 8, 1, 3 * 500 * kMB + 1000},
        {"small whole file", 10 * kMB, 0, 8, 1, 4 * 10 * kMB + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bb::StepEstimate e = bb::EstimateStep(Plan(c.bytes, c.blockSize, c.threads, {700 * kMB, 1 << 16, 0, 0}), 1, 1);
        EXPECT_EQ(e.instances, c.instances);
        EXPECT_EQ(e.bufferBytes, c.buffers);
        EXPECT_EQ(e.stateBytes, 700 * kMB * c.instances);
        EXPECT_EQ(e.MemoryBytes(), e.bufferBytes + e.stateBytes);
    }
}

TEST(EstimateStep, TimeIsTheBudgetOrTheLoopsWhicheverIsLongerAfterOneUntimedPass) {
    struct Case {
        const char* name;
        std::int64_t bytes, blockSize;
        unsigned threads;
        CodecProbe probe;
        double minSeconds;
        std::int64_t minLoops;
        double compress, decompress;
        double maxSeconds = 0;
    };
    const Case cases[] = {
        // 1000 blocks of the probe's length at 1 ms each: a pass of 1 s, under a 10 s budget.
        {"budget", 1000 << 16, 1 << 16, 1, {0, 1 << 16, 1e-3, 1e-4}, 10, 1, 10 + 1, 10 + 0.1},
        // Three loops of that pass outlast a 1 s budget.
        {"loops", 1000 << 16, 1 << 16, 1, {0, 1 << 16, 1e-3, 1e-4}, 1, 3, 3 + 1, 1 + 0.1},
        // Blocks 16 times the probe's length take 16 times as long each.
        {"longer blocks", 1000 << 20, 1 << 20, 1, {0, 1 << 16, 1e-3, 1e-3}, 0, 1, 32, 32},
        // 8 threads on 4 processors: four passes at once.
        {"threads past processors", 1000 << 16, 1 << 16, 8, {0, 1 << 16, 4e-3, 4e-3}, 0, 1, 2, 2},
        // 65536 one-byte blocks probed at their length: no scaling down below the probe.
        {"tiny blocks", 65536, 1, 1, {0, 1, 1e-3, 1e-5}, 1, 1, 65.536 * 2, 1 + 0.65536},
        // A precision's cap of 5 s: the step may run that long.
        {"precision's cap", 1000 << 16, 1 << 16, 1, {0, 1 << 16, 1e-3, 1e-4}, 1, 1, 5 + 1, 5 + 0.1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bb::StepEstimate e = bb::EstimateStep(Plan(c.bytes, c.blockSize, c.threads, c.probe), c.minSeconds,
                                                    c.minLoops, c.maxSeconds);
        EXPECT_NEAR(e.compressSeconds, c.compress, 1e-6);
        EXPECT_NEAR(e.decompressSeconds, c.decompress, 1e-6);
    }
}

TEST(RunEstimate, SumsTheTimeAndKeepsTheLargestAndLongestSteps) {
    bb::RunEstimate run;
    StepPlan small = Plan(10 * kMB, 1 << 20, 1, {1 * kMB, 1 << 16, 0, 0});
    small.codec = "lz4";
    StepPlan heavy = Plan(10 * kMB, 1 << 20, 8, {700 * kMB, 1 << 16, 0, 0});
    StepPlan slow = Plan(10 * kMB, 1 << 20, 1, {1 * kMB, 1 << 16, 0, 0});
    slow.codec = "zopfli";
    slow.file = "other.bin";
    run.Add(small, {100, 10, 1, 1, 2});
    run.Add(heavy, {100, 5600 * kMB, 8, 3, 1});
    run.Add(slow, {100, 10, 1, 1, 50});
    EXPECT_DOUBLE_EQ(run.seconds, 1 + 2 + 3 + 1 + 1 + 50);
    EXPECT_EQ(run.largest.codec, "xz:9");
    EXPECT_EQ(run.largest.instances, 8u);
    EXPECT_EQ(run.largest.memoryBytes, 100 + 5600 * kMB);
    EXPECT_EQ(run.longest.codec, "zopfli");
    EXPECT_EQ(run.longest.phase, "decompress");
    EXPECT_EQ(run.longest.file, "other.bin");
}

// A records run counts a step per codec, dictionary size and batch size: on short records each
// phase is its budget, whatever the batch, so the run takes the budget once per row.
TEST(RunEstimate, ARecordsRunCountsEachDictionaryAndBatchRow) {
    bbtest::TempDir dir;
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "{\"id\": " + std::to_string(i) + ", \"event\": \"view\"}\n";
    bbtest::WriteFile(dir / "lines", lines);
    bb::MeasureOptions options;
    options.files = {dir / "lines"};
    options.records = bb::RecordUnit::Lines;
    options.recordSetName = "lines";
    options.codecs = {bb::ChooseCodec(*bb::FindCatalogueCodec("zstd"), 1)};
    options.minSeconds = 1;
    options.precision = 0;
    const auto seconds = [&](std::vector<std::int64_t> dicts, std::vector<std::int64_t> batches) {
        options.dictSizes = std::move(dicts);
        options.batches = std::move(batches);
        return bb::EstimateRecordsRun(options, 1, 300, static_cast<std::int64_t>(lines.size())).seconds;
    };
    struct Case {
        std::vector<std::int64_t> dicts, batches;
        double rows;
    };
    const Case cases[] = {{{0}, {1}, 1}, {{0}, {1, 4, 16, 64}, 4}, {{0, 1024}, {16, 1000}, 4}, {{0, 1024}, {64}, 2}};
    for (const Case& c : cases) {
        const double s = seconds(c.dicts, c.batches);
        // Two phases of a second each, and an untimed pass far below it.
        EXPECT_GE(s, 2 * c.rows) << c.rows;
        EXPECT_LT(s, 2 * c.rows + 0.5) << c.rows;
    }
}

TEST(RefuseWhatCannotFit, RefusesOnlyAStepLargerThanTheMemoryAvailableAndSaysWhy) {
    bb::RunEstimate threads;
    threads.Add(Plan(64 * kMB, 1 << 10, 64, {}), {200 * kMB, 64 * 674 * kMB, 64, 1, 1});
    bb::RunEstimate whole;
    whole.Add(Plan(1500 * kMB, 0, 1, {}), {4500 * kMB, 1 * kMB, 1, 1, 1});
    struct Case {
        const char* name;
        const bb::RunEstimate& run;
        std::optional<std::int64_t> available;
        std::vector<std::string> words;  // empty: runs
    };
    const Case cases[] = {
        {"fits", threads, 64 * 674 * kMB + 200 * kMB, {}},
        {"nothing known of the memory", threads, std::nullopt, {}},
        {"threads", threads, 8000 * kMB,
         {"out of memory: xz:9 x 64 threads on big.bin needs about 43.3 GB", "674 MB of codec state on each thread",
          "200 MB of buffers", "8 GB is available", "give fewer --threads", "nothing was measured"}},
        {"whole file", whole, 2000 * kMB,
         {"out of memory: xz:9 on the whole of big.bin needs about 4.5 GB", "for the file and its copies",
          "2 GB is available", "give --block SIZE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.words.empty()) {
            EXPECT_NO_THROW(bb::RefuseWhatCannotFit(c.run, c.available));
            continue;
        }
        try {
            bb::RefuseWhatCannotFit(c.run, c.available);
            ADD_FAILURE() << "not refused";
        } catch (const bb::Error& e) {
            for (const std::string& word : c.words) EXPECT_NE(std::string(e.what()).find(word), std::string::npos) << e.what();
        }
    }
}

TEST(MemoryAvailable, ReadsTheSystemsAndTheControlGroupsFigures) {
    EXPECT_EQ(bb::ParseMemAvailable("MemTotal:       24682496 kB\nMemFree:  1 kB\nMemAvailable:   22193152 kB\n"),
              std::int64_t{22193152} * 1024);
    EXPECT_EQ(bb::ParseMemAvailable("MemTotal: 1 kB\nMemAvailableX: 5 kB\n"), std::nullopt);
    EXPECT_EQ(bb::CgroupRoom("max\n", "12345\n"), std::nullopt);
    EXPECT_EQ(bb::CgroupRoom("9223372036854771712\n", "12345\n"), std::nullopt);  // v1: no limit
    EXPECT_EQ(bb::CgroupRoom("1073741824\n", "536870912\n"), std::int64_t{536870912});
    EXPECT_EQ(bb::CgroupRoom("1000\n", "5000\n"), 0);  // over its limit already
    EXPECT_EQ(bb::CgroupRoom("", ""), std::nullopt);  // no such group
    // This machine's figure, whatever it is, is a figure.
    const auto now = bb::MemoryAvailable();
    if (now) {
        EXPECT_GE(*now, 0);
    }
}

TEST(BytesText, SaysBytesInPowersOfAThousand) {
    EXPECT_EQ(bb::BytesText(1), "1 byte");
    EXPECT_EQ(bb::BytesText(999), "999 bytes");
    EXPECT_EQ(bb::BytesText(64000), "64 kB");
    EXPECT_EQ(bb::BytesText(1500 * kMB), "1.5 GB");
    EXPECT_EQ(bb::BytesText(674 * kMB), "674 MB");
}

// The probe counts what an instance takes of the heap: xz at level 9 sets up a dictionary of
// 64 MiB and far more for its match finder; a plain copy takes nothing.
TEST(ProbeCodec, CountsTheStateOfOneInstance) {
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build";
    const bbtest::Bytes source = bbtest::RandomBytes(1 << 16, 7);
    const bb::CodecChoice xz = bb::ChooseCodec(*bb::FindCatalogueCodec("xz"), 9);
    const bb::CodecProbe heavy = bb::ProbeCodec(xz, source, 1024);
    EXPECT_GT(heavy.stateBytes, 300 * kMB);
    EXPECT_EQ(heavy.probeLength, 1024);
    EXPECT_GT(heavy.compressSeconds, 0);
    const bb::CodecProbe light = bb::ProbeCodec(bb::ChooseCodec(bb::MemcpyCodec(), 0), source, 0);
    EXPECT_LT(light.stateBytes, 4096);
    EXPECT_EQ(light.probeLength, 1 << 16);
}

}  // namespace
