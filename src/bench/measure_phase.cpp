// One step of compare's measuring: a phase of one codec over a segment's blocks, timed through
// the kernel. The codec's pass over the blocks is here; the sampling is the kernel's.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "bench/filtered_codec.h"
#include "bench/kernel.h"
#include "bench/measure_segment.h"
#include "bench/thread_pool.h"
#include "core/error.h"
#include "core/heap.h"

namespace bb {
using namespace measuring;
namespace {

// What moves a figure between runs of one build on one machine and no round of a run can see
// (where the codec's own state and the process's pages land, the processor's state): runs of the
// same compare on a quiet 2-core machine, their buffers placed afresh each round, still differed
// by up to 2.8% where their rounds' intervals were about +-0.6% wide. Each interval carries this
// share besides its rounds', so that two runs' intervals overlap as their figures do.
constexpr double kRunToRunShare = 0.015;

// Workers with at least one block; only these get a codec and a share of the work.
unsigned BusyWorkers(unsigned threads, std::size_t blocks) {
    return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(blocks, 1)));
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
    std::uint8_t* output = b.Output();
    std::uint8_t* restored = b.Restored();
    for (std::size_t i = worker; i < count; i += busy) {
        const Block& block = b.blocks[i];
        std::uint8_t* out = output + b.outputAt[i];
        const auto capacity = static_cast<std::size_t>(b.outputAt[i + 1] - b.outputAt[i]);
        if (compress) {
            b.compressedLength[i] = static_cast<std::int64_t>(
                codec.Compress(source + block.offset, static_cast<std::size_t>(block.length), out, capacity));
            continue;
        }
        const std::size_t n = codec.Decompress(out, static_cast<std::size_t>(b.compressedLength[i]),
                                               restored + block.offset, static_cast<std::size_t>(block.length));
        if (n != static_cast<std::size_t>(block.length)) {
            std::string text = "restored ";
            text.append(std::to_string(n)).append(" bytes of a block of ").append(std::to_string(block.length));
            throw Error(text);
        }
    }
}

// The placements' generator: one per measuring thread, seeded afresh each run, so that runs see
// different placements as they would see different addresses.
std::mt19937_64& PlacementRandom() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    return random;
}

// Room reserved for a step's figures (rounds and samples), so that its rounds allocate nothing
// between them; past it a figure is still kept, allocated between two samples.
constexpr std::size_t kReservedFigures = 4096;

// The median of values, sorted in scratch (whose room is reserved).
double Median(const std::vector<double>& values, std::vector<double>& scratch) {
    scratch.assign(values.begin(), values.end());
    std::sort(scratch.begin(), scratch.end());
    return Quantile(scratch, 0.5);
}

}  // namespace

Placement measuring::NextPlacement(std::mt19937_64& random, const Placement& previous) {
    std::uniform_int_distribution<std::size_t> slot(0, kPlacementSlack / kPlacementStep - 1);
    Placement next;
    next.source = slot(random) * kPlacementStep;
    do next.output = slot(random) * kPlacementStep;
    while (next.output == previous.output);
    next.restored = slot(random) * kPlacementStep;
    return next;
}

void measuring::AllocateBuffers(SegmentBuffers& b, std::int64_t length, const std::uint8_t* source) {
    b.compressedLength.assign(b.blocks.size(), 0);
    b.output.assign(static_cast<std::size_t>(b.outputAt.back()) + kPlacementSlack + 1, 0);
    b.restored.assign(static_cast<std::size_t>(length) + kPlacementSlack + 1, 0);
    if (length <= kSegmentBytes) b.sourceCopy.assign(static_cast<std::size_t>(length) + kPlacementSlack, 0);
    b.placement = {};
    if (source != nullptr && !b.sourceCopy.empty() && length > 0)
        std::memcpy(b.sourceCopy.data(), source, static_cast<std::size_t>(length));
}

// One step's working state. One iteration (one call for the kernel) is the phase over all the
// blocks, handed to the workers once per sample. The codecs (one per busy worker, made on that
// worker) and one untimed iteration are the warm-up and give the step's heap, counted on those
// workers alone.
struct PhaseStep::State {
    Context& ctx;
    const CodecChoice& choice;
    bool compress;
    const std::uint8_t* original;  // the segment's bytes where the file gave them, when not copied
    SegmentBuffers& b;
    double budget, cap, share;
    unsigned busy;
    std::vector<std::unique_ptr<BlockCodec>> codecs;
    std::vector<std::int64_t> heap;
    const std::uint8_t* source = nullptr;  // where this round reads them
    std::int64_t loops = 1;
    std::function<void(unsigned)> setup, sample;
    // Each worker's CPU seconds at the last two readings: a sample's slowest thread.
    std::vector<double> before, now, scratch;
    kernel::RoundRule rule{kernel::kPlannedRounds, 0, 1};
    kernel::RoundState rounds;
    // One sampler for all the rounds, restarted for each under the round's rule.
    std::function<void(std::int64_t)> iterations;
    std::function<double()> readCpu;
    kernel::CpuClock cpuClock{readCpu};
    kernel::BudgetRule roundRule{0, 1};
    kernel::Sampler sampler;
    double perCall = 0;
    bool precise = false;  // a precision is asked: the step measures its interval after each round

    State(Context& c, const CodecChoice& ch, bool comp, const std::uint8_t* src, SegmentBuffers& buffers, double bud,
          double cp, double sh)
        : ctx(c),
          choice(ch),
          compress(comp),
          original(src),
          b(buffers),
          budget(bud),
          cap(cp),
          share(sh),
          busy(BusyWorkers(c.pool.Size(), buffers.blocks.size())),
          codecs(busy),
          heap(busy, 0),
          before(busy, 0),
          now(busy, 0),
          sampler(iterations, &cpuClock, roundRule, c.sampleSeconds, 0),
          precise(c.options.precision > 0 && cp > 0) {
        scratch.reserve(kReservedFigures);
    }

    void Pass(unsigned worker) { PassBlocks(*codecs[worker], compress, source, b, worker, busy); }
    double ReadCpu() {
        before.swap(now);
        double sum = 0;
        for (unsigned w = 0; w < busy; ++w) sum += now[w] = ctx.pool.CpuSeconds(w);
        // Per measuring thread: two threads do not halve a speed.
        return sum / busy;
    }
    double SlowestCpu() const {
        double slowest = 0;
        for (unsigned w = 0; w < busy; ++w) slowest = std::max(slowest, now[w] - before[w]);
        return slowest;
    }
    // Outside the clock: the round's buffers placed afresh. Compress reads the source at its new
    // place (moved there within its copy) and writes the output at its own; decompress reads the
    // compressed bytes, so they are moved to the new output place (the codec's two steps share
    // one output, and a move costs less than a buffer per step), and writes the restored bytes at
    // theirs.
    void Place() {
        const Placement previous = b.placement;
        const Placement next = NextPlacement(PlacementRandom(), previous);
        const std::int64_t length = b.blocks.back().offset + b.blocks.back().length;
        if (compress) {
            b.placement.source = next.source;
            b.placement.output = next.output;
            if (!b.sourceCopy.empty() && length > 0)
                std::memmove(b.sourceCopy.data() + next.source, b.sourceCopy.data() + previous.source,
                             static_cast<std::size_t>(length));
        } else {
            std::memmove(b.output.data() + next.output, b.output.data() + previous.output,
                         static_cast<std::size_t>(b.outputAt.back()));
            b.placement.output = next.output;
            b.placement.restored = next.restored;
        }
        source = b.Source(original);
    }
};

PhaseStep::PhaseStep(Context& ctx, const CodecChoice& choice, bool compress, const std::uint8_t* source,
                     SegmentBuffers& b, double budget, double cap, double share)
    : state_(std::make_unique<State>(ctx, choice, compress, source, b, budget, cap, share)) {
    State& s = *state_;
    // The untimed iteration: it makes the codec on its worker, warms the caches and the codec, and
    // what the step takes of the heap is counted here, apart from the harness's own figures.
    s.setup = [&s](unsigned worker) {
        if (worker >= s.busy) return;
        const std::int64_t mark = MarkThreadHeapPeak();
        // The filter's scratch holds the longest block: records differ in length.
        std::int64_t longest = 0;
        for (const Block& block : s.b.blocks) longest = std::max(longest, block.length);
        s.codecs[worker] =
            MakeFilteredCodec(*s.choice.codec, s.choice.level, s.choice.filter, static_cast<std::size_t>(longest));
        if (!s.choice.dictionary.empty() && !s.codecs[worker]->SetDictionary(s.choice.dictionary))
            throw Error(std::string(s.choice.codec->name).append(" takes no dictionary"));
        s.Pass(worker);
        s.heap[worker] = ThreadHeapPeak() - mark;
    };
    s.sample = [&s](unsigned worker) {
        if (worker >= s.busy) return;
        for (std::int64_t n = 0; n < s.loops; ++n) s.Pass(worker);
    };
    s.iterations = [&s](std::int64_t n) {
        s.loops = n;
        s.ctx.pool.Run(s.sample);
    };
    s.readCpu = [&s] { return s.ReadCpu(); };
    for (std::vector<double>* v : {&result_.wall, &result_.cpu, &result_.sampleWall, &result_.sampleSlowest})
        v->reserve(kReservedFigures);
}

PhaseStep::~PhaseStep() = default;

void PhaseStep::WarmUp() {
    State& s = *state_;
    s.Place();
    const Clock::time_point t0 = Clock::now();
    s.ctx.pool.Run(s.setup);
    // A cold start overstates a call; the first round's samples plan the rounds again.
    s.perCall = Seconds(Clock::now() - t0);
    for (const std::int64_t h : s.heap) result_.heap += h;
    const MeasureOptions& o = s.ctx.options;
    s.rule =
        kernel::RoundRule(kernel::PlanRounds(s.perCall, s.precise ? std::max(s.cap, s.budget) : s.budget, o.minLoops),
                          s.budget, o.minLoops, o.precision, s.precise ? s.cap : 0);
}

void PhaseStep::Round() {
    State& s = *state_;
    MeasureEvents& events = s.ctx.events;
    // The step's own time: rows measured in the same rounds take turns, and the time between
    // this step's rounds is theirs.
    const Clock::time_point roundBegun = Clock::now();
    // Asked between rounds too: a round of a long step may be one sample.
    if (s.rounds.rounds > 0 && events.Cancelled()) throw RowCancelled{};
    s.Place();
    kernel::Sampler& sampler = s.sampler;
    // A round is at least one sample of the length the clocks ask for: rounds of a single short
    // call would time the clocks' own readings (the threads' CPU clocks are system calls) more
    // than the codec. Only a step asked for its least loops alone (no time, no precision) makes
    // just those calls.
    const bool loopsAlone = s.budget <= 0 && !s.precise;
    const double roundBudget = loopsAlone ? 0 : std::max(s.rule.RoundBudget(), s.ctx.sampleSeconds);
    s.roundRule = kernel::BudgetRule(roundBudget, s.rule.RoundCalls());
    sampler.Restart(s.ctx.sampleSeconds, loopsAlone ? 0 : std::max(roundBudget, 10 * s.ctx.sampleSeconds));
    sampler.Expect(s.perCall);
    std::int64_t calls = 0;
    for (;;) {
        sampler.TakeSample();
        const std::int64_t made = sampler.State().calls - calls;
        calls = sampler.State().calls;
        result_.sampleWall.push_back(sampler.Wall().back());
        result_.sampleSlowest.push_back(s.SlowestCpu() / static_cast<double>(made));
        if (sampler.Done()) break;
        // Asked between samples, outside the clock: a long step need not run to its end.
        if (events.Cancelled()) throw RowCancelled{};
        if (advanced) advanced(std::max(SecondsLeft() - s.rule.RoundBudget(), 0.0) + sampler.SecondsLeft());
    }
    const std::vector<double>& wall = sampler.Wall();
    const double fastest = *std::min_element(wall.begin(), wall.end());
    result_.fastest = result_.wall.empty() ? fastest : std::min(result_.fastest, fastest);
    result_.wall.push_back(Median(wall, s.scratch));
    result_.cpu.push_back(Median(sampler.Cpu(), s.scratch));
    result_.iterations += calls;
    s.perCall = result_.wall.back();

    kernel::RoundState& r = s.rounds;
    ++r.rounds;
    r.calls += calls;
    r.spent += Seconds(Clock::now() - roundBegun);
    if (r.rounds == 1) {
        // Planned again from a warm call: the warm-up's included making the codec.
        const MeasureOptions& o = s.ctx.options;
        const double limit = s.precise ? std::max(s.cap, s.budget) : s.budget;
        s.rule = kernel::RoundRule(kernel::PlanRounds(s.perCall, limit, o.minLoops), s.budget, o.minLoops, o.precision,
                                   s.precise ? s.cap : 0);
    }
    if (s.precise) {
        const bool cpuClock = kernel::HeadlineFromCpu(s.ctx.options.busy, result_.sampleWall, result_.sampleSlowest);
        r.precision = PrecisionPercent(StepTiming(result_, cpuClock));
    }
}

bool PhaseStep::Done() const { return state_->rule.Enough(state_->rounds); }

// At least a round while not done: a precision asked may want rounds past the planned ones.
double PhaseStep::SecondsLeft() const {
    return Done() ? 0 : std::max(state_->rule.SecondsLeft(state_->rounds), state_->rule.RoundBudget());
}

void PhaseStep::Run() {
    State& s = *state_;
    const Clock::time_point begun = Clock::now();
    Clock::time_point told = begun;
    const auto tell = [&](double need) {
        told = Clock::now();
        s.ctx.events.StepAdvanced(StepProgress{s.share, Seconds(told - begun), need});
    };
    WarmUp();
    tell(SecondsLeft());
    advanced = [&](double need) {
        if (Clock::now() - told >= kProgressEvery) tell(need);
    };
    while (!Done()) Round();
    advanced = nullptr;
}

Timing measuring::StepTiming(const PhaseStep::Result& figures, bool cpuClock) {
    Timing t = Summarize(figures.wall, figures.cpu, cpuClock);
    WidenInterval(t, kRunToRunShare);
    t.fastest = figures.fastest;
    t.iterations = figures.iterations;
    return t;
}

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
    const double cap = ctx.options.maxSeconds * share;
    phase = "compress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    PhaseStep c(ctx, choice, true, source, b, budget, cap, share);
    c.Run();
    phase = "decompress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    PhaseStep d(ctx, choice, false, source, b, budget, cap, share);
    d.Run();
    FinishSteps(ctx, c.Figures(), d.Figures(), row);
    return Difference(b.Source(source), length, b.Restored(), length, b.at);
}

void measuring::FinishSteps(Context& ctx, const PhaseStep::Result& c, const PhaseStep::Result& d, CompareRow& row) {
    // One clock for the row's two phases: CPU time when the machine was found busy, by the load
    // check or by either phase's samples. A row measured in segments keeps to CPU time once a
    // segment has chosen it.
    std::vector<double> wall = c.sampleWall, slowest = c.sampleSlowest;
    wall.insert(wall.end(), d.sampleWall.begin(), d.sampleWall.end());
    slowest.insert(slowest.end(), d.sampleSlowest.begin(), d.sampleSlowest.end());
    const bool busy = ctx.options.busy || (row.compress && row.compress->cpuClock);
    const bool cpuClock = kernel::HeadlineFromCpu(busy, wall, slowest);
    AddTiming(row.compress, StepTiming(c, cpuClock));
    AddTiming(row.decompress, StepTiming(d, cpuClock));
    row.compressHeap = std::max(row.compressHeap.value_or(0), c.heap);
    row.decompressHeap = std::max(row.decompressHeap.value_or(0), d.heap);
}

}  // namespace bb
