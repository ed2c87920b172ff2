#include "bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>

#include <time.h>

#include "bench/estimate.h"
#include "bench/filtered_codec.h"
#include "bench/measure_segment.h"
#include "bench/source_file.h"
#include "bench/thread_pool.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/memory_stream.h"

namespace bb {
using namespace measuring;
namespace {

// ---------------------------------------------------------------- the baseline

class MemcpyBlockCodec final : public BlockCodec {
public:
    std::size_t CompressBound(std::size_t n) const override { return n; }
    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination, std::size_t) override {
        if (n > 0) std::memcpy(destination, source, n);
        return n;
    }
    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t) override {
        if (length > 0) std::memcpy(destination, block, length);
        return length;
    }
};

const CatalogueCodec kMemcpy{"memcpy",
                             "libc",
                             [] { return std::string("-"); },
                             false,
                             0,
                             0,
                             0,
                             "the baseline: a plain copy",
                             std::numeric_limits<std::size_t>::max(),
                             [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<MemcpyBlockCodec>(); },
                             "the input as it is"};

// ---------------------------------------------------------------- one segment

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

// Runs one phase over the segment's blocks until it has run minLoops iterations and budget seconds
// have passed. One iteration is the phase over all the blocks; a timed sample runs as many whole
// iterations as fill the sample time (calibrated from the sample before), handed to the workers
// once, and its figure is its time over its iterations. The codecs (one per busy worker, made on
// that worker) and one untimed iteration give the step's heap, counted on those workers alone.

StepResult RunPhase(const CodecChoice& choice, bool compress, const std::uint8_t* source, SegmentBuffers& b,
                    ThreadPool& pool, double sampleSeconds, double budget, std::int64_t minLoops,
                    MeasureEvents& events) {
    StepResult result;
    const std::size_t count = b.blocks.size();
    const unsigned busy = BusyWorkers(pool.Size(), count);
    std::vector<std::unique_ptr<BlockCodec>> codecs(busy);
    std::vector<std::int64_t> heap(busy, 0);

    const auto pass = [&](unsigned worker) {
        BlockCodec& codec = *codecs[worker];
        for (std::size_t i = worker; i < count; i += busy) {
            const Block& block = b.blocks[i];
            std::uint8_t* out = b.output.data() + b.outputAt[i];
            const auto capacity = static_cast<std::size_t>(b.outputAt[i + 1] - b.outputAt[i]);
            if (compress) {
                b.compressedLength[i] = static_cast<std::int64_t>(
                    codec.Compress(source + block.offset, static_cast<std::size_t>(block.length), out, capacity));
            } else {
                const std::size_t n =
                    codec.Decompress(out, static_cast<std::size_t>(b.compressedLength[i]),
                                     b.restored.data() + block.offset, static_cast<std::size_t>(block.length));
                if (n != static_cast<std::size_t>(block.length)) {
                    std::string text = "restored ";
                    text.append(std::to_string(n)).append(" bytes of a block of ").append(std::to_string(block.length));
                    throw Error(text);
                }
            }
        }
    };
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

    Clock::time_point t0 = Clock::now();
    pool.Run(setup);
    // The first estimate of an iteration's time; the warm-up (codecs made, caches cold) overstates it.
    double perIteration = Seconds(Clock::now() - t0);
    for (const std::int64_t h : heap) result.heap += h;

    // Samples at most a tenth of the budget, so that even a short budget gives a spread.
    const double target = budget > 0 ? std::min(sampleSeconds, budget / 10) : sampleSeconds;
    // Room for the figures of many samples, so that none is allocated between two timed calls.
    result.wall.reserve(4096);
    result.cpu.reserve(4096);
    const Clock::time_point start = Clock::now();
    double spent = 0;
    for (;;) {
        loops = perIteration > 0 ? static_cast<std::int64_t>(std::min(target / perIteration, 1e9)) : 1;
        // With the time spent, only the iterations still owed to minLoops.
        if (spent >= budget) loops = std::min(loops, minLoops - result.iterations);
        loops = std::max<std::int64_t>(loops, 1);
        const double cpu0 = CpuSeconds(pool, busy);
        t0 = Clock::now();
        pool.Run(sample);
        const Clock::time_point t1 = Clock::now();
        const double cpu1 = CpuSeconds(pool, busy);
        // A sample too quick for the clock counts as one nanosecond.
        const double wall = std::max(Seconds(t1 - t0), 1e-9);
        perIteration = wall / static_cast<double>(loops);
        result.wall.push_back(perIteration);
        result.cpu.push_back((cpu1 - cpu0) / static_cast<double>(loops));
        result.iterations += loops;
        spent = Seconds(t1 - start);
        if (result.iterations >= minLoops && spent >= budget) break;
        // Asked between samples, outside the clock: a long step need not run to its end.
        if (events.Cancelled()) throw RowCancelled{};
    }
    return result;
}

// "(size 10, restored 9)" or "(first difference at byte 3)"; empty when the bytes agree.
std::string Difference(const std::uint8_t* source, std::int64_t size, const std::uint8_t* restored,
                       std::int64_t restoredSize, std::int64_t offset) {
    if (restoredSize != size)
        return "(size " + std::to_string(size) + ", restored " + std::to_string(restoredSize) + ")";
    if (size == 0 || std::memcmp(source, restored, static_cast<std::size_t>(size)) == 0) return {};
    const auto at = std::mismatch(source, source + size, restored).first - source;
    return "(first difference at byte " + std::to_string(offset + at) + ")";
}

// The window row's own container, once and untimed: what the row would save must restore the file.
std::string CheckRowContainer(const CodecEntry& row, MemoryStream& source) {
    RunScratch scratch;
    MemoryStream container, restored;
    row.Compress(source, container, scratch);
    row.Decompress(container, restored, scratch);
    return Difference(source.Memory(), source.Size(), restored.Memory(), restored.Size(), 0);
}

// A file's blocks come in two lengths at most: a full one and the file's tail. Their compressed
// bounds are asked of a codec made and dropped here, so that no idle instance holds memory while
// the phases run.
struct BlockBounds {
    std::int64_t fullLength, fullBound, tailLength, tailBound;
    std::int64_t Of(std::int64_t length) const { return length == fullLength ? fullBound : tailBound; }
};

BlockBounds BoundsOf(const BlockCodec& codec, std::int64_t unit, std::int64_t size) {
    const auto bound = [&](std::int64_t n) {
        return static_cast<std::int64_t>(codec.CompressBound(static_cast<std::size_t>(n)));
    };
    const std::int64_t full = std::min(unit, size), tail = size % unit;
    return {full, bound(full), tail, bound(tail)};
}

// The buffers of the blocks in [at, at + segment): whole blocks of unit bytes, the last perhaps
// shorter (an empty file is one empty block), each with room for its compressed bound; all
// zero-filled now, so that no page is first touched under the clock.
SegmentBuffers MakeSegment(std::int64_t at, std::int64_t segment, std::int64_t unit, const BlockBounds& bounds) {
    SegmentBuffers b;
    b.at = at;
    b.outputAt.push_back(0);
    for (std::int64_t o = 0; o < segment || b.blocks.empty(); o += unit) {
        const std::int64_t length = std::min(unit, segment - o);
        b.blocks.push_back({o, length});
        b.outputAt.push_back(b.outputAt.back() + bounds.Of(length));
    }
    b.compressedLength.assign(b.blocks.size(), 0);
    b.output.assign(static_cast<std::size_t>(b.outputAt.back()) + 1, 0);
    b.restored.assign(static_cast<std::size_t>(segment) + 1, 0);
    return b;
}

}  // namespace

std::string measuring::FailureText(const std::exception& e, const char* doing) {
    if (dynamic_cast<const std::bad_alloc*>(&e) == nullptr) return e.what();
    return std::string("out of memory ").append(doing);
}

std::string measuring::MeasureSegment(Context& ctx, const std::string& file, const std::uint8_t* source,
                                      const CodecChoice& choice, SegmentBuffers& b, double budget, CompareRow& row,
                                      const char*& phase) {
    phase = "compress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult c =
        RunPhase(choice, true, source, b, ctx.pool, ctx.sampleSeconds, budget, ctx.options.minLoops, ctx.events);
    phase = "decompress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult d =
        RunPhase(choice, false, source, b, ctx.pool, ctx.sampleSeconds, budget, ctx.options.minLoops, ctx.events);
    Timing ct = Summarize(c.wall, c.cpu), dt = Summarize(d.wall, d.cpu);
    ct.iterations = c.iterations;
    dt.iterations = d.iterations;
    AddTiming(row.compress, ct);
    AddTiming(row.decompress, dt);
    row.compressHeap = std::max(row.compressHeap.value_or(0), c.heap);
    row.decompressHeap = std::max(row.decompressHeap.value_or(0), d.heap);
    const std::int64_t length = b.blocks.back().offset + b.blocks.back().length;
    return Difference(source, length, b.restored.data(), length, b.at);
}

namespace {

// The blocks a file of size bytes makes at blockSize (0: the whole file); an empty file is one.
std::int64_t BlockCount(std::int64_t size, std::int64_t blockSize) {
    if (blockSize <= 0 || size == 0) return 1;
    return (size + blockSize - 1) / blockSize;
}

// One codec at one block size on one file.
CompareRow MeasureOne(Context& ctx, const std::string& file, SourceFile& source, const CodecChoice& choice,
                      std::int64_t blockSize, bool& allOk) {
    CompareRow row;
    row.file = file;
    row.codec = choice.label;
    if (choice.codec->hasLevels) row.level = choice.level;
    row.blockSize = blockSize;
    row.threads = ctx.pool.Size();
    row.sourceBytes = source.Size();

    const std::int64_t size = source.Size();
    const std::int64_t unit = blockSize > 0 ? blockSize : std::max<std::int64_t>(size, 1);
    const char* phase = "compress";
    try {
        if (blockSize == 0 && size > MemoryStream::kMaxSize)
            throw Error("the file is too large to measure as one block; give --block SIZE");
        if (static_cast<std::uint64_t>(std::min(unit, size)) > choice.codec->maxInput) {
            std::string text(choice.codec->name);
            text.append(" takes blocks of at most ")
                .append(std::to_string(choice.codec->maxInput))
                .append(" bytes; give a smaller --block");
            throw Error(text);
        }
        // Measured whole, the file is its one block and is held; in blocks, it is read a segment
        // at a time.
        if (blockSize == 0) source.Whole();
        const BlockBounds bounds = BoundsOf(*choice.codec->make(choice.level), unit, size);
        std::int64_t compressed = 0;
        bool verified = true;
        const double perByte = ctx.options.minSeconds / static_cast<double>(std::max<std::int64_t>(size, 1));
        std::vector<std::uint8_t> sourceBuffer;  // a segment's bytes when the file is read in parts
        for (std::int64_t at = 0; at < size || (at == 0 && size == 0);) {
            // The segment: whole blocks up to the segment size (at least one block).
            const std::int64_t segment = std::min(size - at, std::max(unit, kSegmentBytes / unit * unit));
            phase = "compress";  // a read that fails stops the segment's first step
            const std::uint8_t* bytes = source.Read(at, segment, sourceBuffer);
            SegmentBuffers b = MakeSegment(at, segment, unit, bounds);
            const std::string difference =
                MeasureSegment(ctx, file, bytes, choice, b, perByte * static_cast<double>(segment), row, phase);
            for (const std::int64_t n : b.compressedLength) compressed += n;
            if (!difference.empty() && verified) {
                ctx.events.Mismatch(file, choice.label, difference);
                verified = false;
            }
            at += segment;
            if (segment == 0) break;
        }
        row.compressedBytes = compressed;
        if (size > 0) row.ratio = static_cast<double>(compressed) / static_cast<double>(size);
        row.compressMBps = MegabytesPerSecond(size, row.compress->fastest);
        row.decompressMBps = MegabytesPerSecond(size, row.decompress->fastest);

        phase = "container";
        if (verified && choice.row != nullptr && blockSize == 0 && source.Stream() != nullptr) {
            const std::string difference = CheckRowContainer(*choice.row, *source.Stream());
            if (!difference.empty()) {
                ctx.events.Mismatch(file, choice.label, "in its container " + difference);
                verified = false;
            }
        }
        row.verified = verified;
        if (!verified) allOk = false;
    } catch (const std::exception& e) {
        ctx.events.StepFailed(file, choice.label, phase, FailureText(e, "for the buffers of its blocks"));
        row.failed = true;
        allOk = false;
    }
    return row;
}

}  // namespace

const CatalogueCodec& MemcpyCodec() { return kMemcpy; }

CodecChoice ChooseCodec(const CatalogueCodec& codec, int level) {
    CodecChoice choice{&codec, codec.hasLevels ? level : 0, std::string(codec.name), nullptr, {}, {}};
    // Appended piece by piece: `":" + std::to_string(level)` inserts at the front of a temporary,
    // which g++ 12 at -O3 misreads as an overlapping copy (-Wrestrict).
    if (codec.hasLevels) choice.label.append(1, ':').append(std::to_string(level));
    return choice;
}

CodecChoice WithFilter(CodecChoice choice, const filters::Filter& filter) {
    if (filter.kind == filters::Kind::None) return choice;
    choice.filter = filter;
    choice.row = nullptr;
    choice.label.append(" +").append(filters::Name(filter));
    return choice;
}

std::vector<CodecChoice> WithFilters(const std::vector<CodecChoice>& choices,
                                     const std::vector<filters::Filter>& list) {
    std::vector<CodecChoice> filtered;
    for (const CodecChoice& choice : choices)
        for (const filters::Filter& filter : list) filtered.push_back(WithFilter(choice, filter));
    return filtered;
}

ClockFloor MeasureClockFloor(unsigned threads) {
    ThreadPool pool(threads);
    return MeasureFloor(pool);
}

std::vector<CompareRow> MeasureRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk) {
    if (options.records != RecordUnit::None) return MeasureRecordRows(options, events, allOk);
    allOk = true;
    std::vector<CompareRow> rows;
    ThreadPool pool(options.threads);
    // Before anything is measured: a step that cannot fit is refused, a long run told of.
    if (options.estimate) ApplyEstimate(EstimateRun(options, pool.Size()), events);
    Context ctx{options, events,
                pool,    SampleSeconds(MeasureFloor(pool)),
                0,       options.files.size() * options.codecs.size() * options.blockSizes.size()};
    for (const std::string& file : options.files) {
        std::unique_ptr<SourceFile> source;
        try {
            source = std::make_unique<SourceFile>(file);
        } catch (const std::exception& e) {
            events.FileFailed(file, FailureText(e, "while reading the file"));
            allOk = false;
            ctx.index += options.codecs.size() * options.blockSizes.size();
            continue;
        }
        for (const std::int64_t blockSize : options.blockSizes) {
            const std::int64_t blocks = BlockCount(source->Size(), blockSize);
            if (blocks < static_cast<std::int64_t>(pool.Size()) && !options.codecs.empty())
                events.IdleThreads(file, blockSize, blocks, pool.Size());
            if (blockSize == 0 && source->Size() > kWholeFileNoticeBytes && !options.codecs.empty())
                events.WholeFileHeld(file, source->Size());
            for (const CodecChoice& choice : options.codecs) {
                if (events.Cancelled()) return rows;
                ++ctx.index;
                try {
                    rows.push_back(MeasureOne(ctx, file, *source, choice, blockSize, allOk));
                } catch (const RowCancelled&) {
                    return rows;
                }
                events.RowDone(rows.back());
            }
            source->Release();
        }
    }
    return rows;
}

}  // namespace bb
