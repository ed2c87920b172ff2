// One step of compare's measuring: a phase of one codec over a segment's blocks, timed through
// the kernel. The codec's pass over the blocks is here; the sampling is the kernel's.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "bench/filtered_codec.h"
#include "bench/kernel.h"
#include "bench/measure_segment.h"
#include "bench/thread_pool.h"
#include "core/error.h"
#include "core/heap.h"

namespace bb {
using namespace measuring;
namespace {

struct StepResult {
    std::vector<double> wall, cpu;  // per iteration, one figure per sample
    std::int64_t iterations = 0;
    std::int64_t heap = 0;
};

// Workers with at least one block; only these get a codec and a share of the work.
unsigned BusyWorkers(unsigned threads, std::size_t blocks) {
    return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(blocks, 1)));
}

double CpuSeconds(const ThreadPool& pool, unsigned workers) {
    double sum = 0;
    for (unsigned w = 0; w < workers; ++w) sum += pool.CpuSeconds(w);
    return sum;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// How often at most a step under way tells how far it has come.
constexpr Clock::duration kProgressEvery = std::chrono::milliseconds(250);

}  // namespace

ClockFloor measuring::MeasureFloor(ThreadPool& pool) {
    ClockFloor floor;
    constexpr int kReads = 10000;
    Clock::time_point last{};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kReads; ++i) last = Clock::now();
    floor.clockNs = Seconds(last - start) / kReads * 1e9;

    const std::function<void(unsigned)> nothing = [](unsigned) {};
    pool.Run(nothing);
    constexpr int kRuns = 200;
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kRuns; ++i) pool.Run(nothing);
    floor.handoffNs = Seconds(Clock::now() - t0) / kRuns * 1e9;
    return floor;
}

double measuring::SampleSeconds(const ClockFloor& floor) {
    return std::max({1e-3, 1000 * floor.clockNs * 1e-9, 200 * floor.handoffNs * 1e-9});
}

namespace {

// One iteration's share of a worker: every busy-th block from its own, through its codec.
void PassBlocks(BlockCodec& codec, bool compress, const std::uint8_t* source, SegmentBuffers& b, unsigned worker,
                unsigned busy) {
    const std::size_t count = b.blocks.size();
    for (std::size_t i = worker; i < count; i += busy) {
        const Block& block = b.blocks[i];
        std::uint8_t* out = b.output.data() + b.outputAt[i];
        const auto capacity = static_cast<std::size_t>(b.outputAt[i + 1] - b.outputAt[i]);
        if (compress) {
            b.compressedLength[i] = static_cast<std::int64_t>(
                codec.Compress(source + block.offset, static_cast<std::size_t>(block.length), out, capacity));
            continue;
        }
        const std::size_t n =
            codec.Decompress(out, static_cast<std::size_t>(b.compressedLength[i]), b.restored.data() + block.offset,
                             static_cast<std::size_t>(block.length));
        if (n != static_cast<std::size_t>(block.length)) {
            std::string text = "restored ";
            text.append(std::to_string(n)).append(" bytes of a block of ").append(std::to_string(block.length));
            throw Error(text);
        }
    }
}

// One phase over the segment's blocks, timed by the kernel until it has run minLoops iterations
// and budget seconds have passed. One iteration (one call for the kernel) is the phase over all
// the blocks, handed to the workers once per sample. The codecs (one per busy worker, made on
// that worker) and one untimed iteration are the kernel's warm-up and give the step's heap,
// counted on those workers alone. How far the step has come is told after the warm-up and, at
// most a few times a second, between samples; share is its part of the row's phase.
StepResult RunPhase(Context& ctx, const CodecChoice& choice, bool compress, const std::uint8_t* source,
                    SegmentBuffers& b, double budget, double share) {
    ThreadPool& pool = ctx.pool;
    MeasureEvents& events = ctx.events;
    StepResult result;
    const std::size_t count = b.blocks.size();
    const unsigned busy = BusyWorkers(pool.Size(), count);
    std::vector<std::unique_ptr<BlockCodec>> codecs(busy);
    std::vector<std::int64_t> heap(busy, 0);

    const auto pass = [&](unsigned worker) { PassBlocks(*codecs[worker], compress, source, b, worker, busy); };
    // The untimed iteration: it makes the codec on its worker, warms the caches and the codec, and
    // what the step takes of the heap is counted here, apart from the harness's own figures.
    const std::function<void(unsigned)> setup = [&](unsigned worker) {
        if (worker >= busy) return;
        const std::int64_t mark = MarkThreadHeapPeak();
        // The filter's scratch holds the longest block: records differ in length.
        std::int64_t longest = 0;
        for (const Block& block : b.blocks) longest = std::max(longest, block.length);
        codecs[worker] =
            MakeFilteredCodec(*choice.codec, choice.level, choice.filter, static_cast<std::size_t>(longest));
        if (!choice.dictionary.empty() && !codecs[worker]->SetDictionary(choice.dictionary))
            throw Error(std::string(choice.codec->name).append(" takes no dictionary"));
        pass(worker);
        heap[worker] = ThreadHeapPeak() - mark;
    };
    std::int64_t loops = 1;
    const std::function<void(unsigned)> sample = [&](unsigned worker) {
        if (worker >= busy) return;
        for (std::int64_t n = 0; n < loops; ++n) pass(worker);
    };
    const auto iterations = [&](std::int64_t n) {
        loops = n;
        pool.Run(sample);
    };
    const auto cpuSeconds = [&] { return CpuSeconds(pool, busy); };
    const kernel::CpuClock cpu(cpuSeconds);

    const kernel::BudgetRule rule(budget, ctx.options.minLoops);
    kernel::Sampler sampler(iterations, &cpu, rule, ctx.sampleSeconds, budget);
    const Clock::time_point begun = Clock::now();
    Clock::time_point told = begun;
    const auto tell = [&] {
        told = Clock::now();
        events.StepAdvanced(StepProgress{share, Seconds(told - begun), sampler.SecondsLeft()});
    };
    sampler.WarmUp([&] { pool.Run(setup); });
    for (const std::int64_t h : heap) result.heap += h;
    tell();
    const bool finished = kernel::RunSamples(sampler, [&] {
        // Asked between samples, outside the clock: a long step need not run to its end.
        if (events.Cancelled()) return false;
        if (Clock::now() - told >= kProgressEvery) tell();
        return true;
    });
    if (!finished) throw RowCancelled{};
    result.wall = sampler.Wall();
    result.cpu = sampler.Cpu();
    result.iterations = sampler.State().calls;
    return result;
}

}  // namespace

// "(size 10, restored 9)" or "(first difference at byte 3)"; empty when the bytes agree.
std::string measuring::Difference(const std::uint8_t* source, std::int64_t size, const std::uint8_t* restored,
                                  std::int64_t restoredSize, std::int64_t offset) {
    if (restoredSize != size)
        return "(size " + std::to_string(size) + ", restored " + std::to_string(restoredSize) + ")";
    if (size == 0 || std::memcmp(source, restored, static_cast<std::size_t>(size)) == 0) return {};
    const auto at = std::mismatch(source, source + size, restored).first - source;
    return "(first difference at byte " + std::to_string(offset + at) + ")";
}

std::string measuring::MeasureSegment(Context& ctx, const std::string& file, const std::uint8_t* source,
                                      const CodecChoice& choice, SegmentBuffers& b, double budget, CompareRow& row,
                                      const char*& phase) {
    const std::int64_t length = b.blocks.back().offset + b.blocks.back().length;
    // An empty file's one step is all of its row's phase.
    const double share = row.sourceBytes > 0 ? static_cast<double>(length) / static_cast<double>(row.sourceBytes) : 1;
    phase = "compress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult c = RunPhase(ctx, choice, true, source, b, budget, share);
    phase = "decompress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult d = RunPhase(ctx, choice, false, source, b, budget, share);
    Timing ct = Summarize(c.wall, c.cpu), dt = Summarize(d.wall, d.cpu);
    ct.iterations = c.iterations;
    dt.iterations = d.iterations;
    AddTiming(row.compress, ct);
    AddTiming(row.decompress, dt);
    row.compressHeap = std::max(row.compressHeap.value_or(0), c.heap);
    row.decompressHeap = std::max(row.decompressHeap.value_or(0), d.heap);
    return Difference(source, length, b.restored.data(), length, b.at);
}

}  // namespace bb
