#include "bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "bench/filtered_codec.h"
#include "bench/thread_pool.h"
#include "core/error.h"
#include "core/files.h"
#include "core/heap.h"
#include "core/memory_stream.h"

namespace bb {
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

// ---------------------------------------------------------------- the source

// A file's bytes: loaded into memory when a stream can hold it; otherwise read a segment at a time
// into a buffer of the harness, so that a file of any size is measured in bounded memory, and a
// file that shrinks meanwhile gives a short read (an error of its row), not a fault.
class SourceFile {
public:
    explicit SourceFile(const std::string& path) : path_(path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MemoryStream::kMaxSize) {
            Open();
            return;
        }
        stream_.LoadFromFile(path);
        size_ = stream_.Size();
    }
    ~SourceFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    std::int64_t Size() const { return size_; }
    // The whole file as a stream, for the window rows' container check; nullptr when read in parts.
    MemoryStream* Stream() { return fd_ >= 0 ? nullptr : &stream_; }
    // The bytes [at, at + length): in place when loaded, otherwise read now into buffer (every page
    // of it written here, before any clock starts).
    const std::uint8_t* Read(std::int64_t at, std::int64_t length, std::vector<std::uint8_t>& buffer) const {
        if (fd_ < 0) return stream_.Memory() + at;
        buffer.resize(static_cast<std::size_t>(length) + 1);
        std::int64_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd_, buffer.data() + done, static_cast<std::size_t>(length - done), at + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ThrowFileError("Cannot read file", path_, errno);
            if (n == 0) throw Error(path_ + " changed size while it was measured");
            done += n;
        }
        return buffer.data();
    }

private:
    void Open() {
        // Non-blocking, so that whatever now stands at the path (a FIFO put there meanwhile) is
        // refused below rather than waited on.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) ThrowFileError("Cannot open file", path_, errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) ThrowFileError("Cannot open file", path_, errno);
        if (!S_ISREG(st.st_mode)) ThrowFileError("Cannot open file", path_, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        size_ = st.st_size;
    }

    std::string path_;
    MemoryStream stream_;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// ---------------------------------------------------------------- one segment

// At most this many bytes of a file are held in compressed and restored form at once (and, for a
// file read in parts, as source); a larger file is measured a segment at a time, and its figures
// are the sums over the segments.
constexpr std::int64_t kSegmentBytes = std::int64_t{64} << 20;

struct Block {
    std::int64_t offset, length;  // within the segment
};

// The buffers of one segment's blocks, owned by the harness and touched before any clock starts.
struct SegmentBuffers {
    std::int64_t at = 0;  // where the segment starts in the file
    std::vector<Block> blocks;
    std::vector<std::int64_t> outputAt;  // where each block's compressed bytes start in output
    std::vector<std::int64_t> compressedLength;
    std::vector<std::uint8_t> output, restored;
};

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

// What one reading of the clock and one hand-off to the pool's workers (an empty job) cost.
ClockFloor MeasureFloor(ThreadPool& pool) {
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

// How long a timed sample runs: long enough that the clock's two readings and the hand-off are
// well under a percent of it, and at least a millisecond.
double SampleSeconds(const ClockFloor& floor) {
    return std::max({1e-3, 1000 * floor.clockNs * 1e-9, 200 * floor.handoffNs * 1e-9});
}

// Runs one phase over the segment's blocks until it has run minLoops iterations and budget seconds
// have passed. One iteration is the phase over all the blocks; a timed sample runs as many whole
// iterations as fill the sample time (calibrated from the sample before), handed to the workers
// once, and its figure is its time over its iterations. The codecs (one per busy worker, made on
// that worker) and one untimed iteration give the step's heap, counted on those workers alone.
// Thrown between two samples when the front end asks to stop: the row under way is dropped, the
// rows finished are kept. Not an Error, so that no step reports it as a failure.
struct RowCancelled {};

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

struct Context {
    const MeasureOptions& options;
    MeasureEvents& events;
    ThreadPool& pool;
    double sampleSeconds;
    std::size_t index, total;
};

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

// Both phases over one segment, whose source bytes are at source, their figures added to the
// row's; returns how the restored bytes differ from the source (empty when they agree).
std::string MeasureSegment(Context& ctx, const std::string& file, const std::uint8_t* source, const CodecChoice& choice,
                           SegmentBuffers& b, double budget, CompareRow& row, const char*& phase) {
    phase = "compress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult c = RunPhase(choice, true, source, b, ctx.pool, ctx.sampleSeconds, budget, ctx.options.minLoops,
                                  ctx.events);
    phase = "decompress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult d = RunPhase(choice, false, source, b, ctx.pool, ctx.sampleSeconds, budget, ctx.options.minLoops,
                                  ctx.events);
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
        ctx.events.StepFailed(file, choice.label, phase, e.what());
        row.failed = true;
        allOk = false;
    }
    return row;
}

// ---------------------------------------------------------------- records

// At most this many bytes of records train a dictionary: far more than the trainer needs (about
// a hundred times the dictionary), and its memory bounded. Training records past it are
// neither trained on nor measured.
constexpr std::int64_t kMaxTrainingBytes = kSegmentBytes;

// What the first pass over the records finds.
struct RecordCount {
    std::int64_t records = 0, measured = 0, measuredBytes = 0, training = 0, longest = 0;
    std::int64_t segments = 0, segmentBytes = 0;  // the measured records cut as the second pass cuts them
    TrainingSet set;
    std::vector<std::string> trainingFiles;
};

// One row over the records: the choice (with its dictionary) and what it has summed so far.
struct RecordRow {
    CodecChoice choice;
    CompareRow row;
    std::int64_t compressed = 0;
    bool verified = true;
    bool done = false;  // failed: no more segments
    const char* phase = "compress";
    std::int64_t segments = 0;  // measured so far
};

// " +16K dict", " +1M dict", " +1000 dict".
std::string DictLabel(std::int64_t requested) {
    std::string text = " +";
    if (requested % (1 << 20) == 0) text.append(std::to_string(requested >> 20)).append(1, 'M');
    else if (requested % 1024 == 0) text.append(std::to_string(requested >> 10)).append(1, 'K');
    else text.append(std::to_string(requested));
    return text.append(" dict");
}

// The measured records gathered into one segment: their bytes end to end, one block each.
struct RecordSegment {
    std::vector<std::uint8_t> bytes;
    std::vector<Block> blocks;
    std::int64_t at = 0;  // where the segment starts among the measured bytes
};

// Every row over one segment. Throws RowCancelled when the front end asks to stop: the rows that
// have measured every segment by then are kept.
void MeasureRecordSegment(Context& ctx, RecordSegment& segment, std::vector<RecordRow>& rows, double budget,
                          bool& allOk) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        RecordRow& rr = rows[r];
        if (rr.done) continue;
        if (ctx.events.Cancelled()) throw RowCancelled{};
        ctx.index = r + 1;
        try {
            SegmentBuffers b;
            b.at = segment.at;
            b.blocks = segment.blocks;
            {
                // Bounds from an instance made and dropped here, as for blocks.
                const std::unique_ptr<BlockCodec> probe = rr.choice.codec->make(rr.choice.level);
                b.outputAt.push_back(0);
                for (const Block& block : b.blocks)
                    b.outputAt.push_back(b.outputAt.back() + static_cast<std::int64_t>(probe->CompressBound(
                                                                 static_cast<std::size_t>(block.length))));
            }
            b.compressedLength.assign(b.blocks.size(), 0);
            b.output.assign(static_cast<std::size_t>(b.outputAt.back()) + 1, 0);
            b.restored.assign(segment.bytes.size() + 1, 0);
            const std::string difference =
                MeasureSegment(ctx, rr.row.file, segment.bytes.data(), rr.choice, b, budget, rr.row, rr.phase);
            for (const std::int64_t n : b.compressedLength) rr.compressed += n;
            ++rr.segments;
            if (!difference.empty() && rr.verified) {
                ctx.events.Mismatch(rr.row.file, rr.choice.label, difference);
                rr.verified = false;
                allOk = false;
            }
        } catch (const std::exception& e) {
            ctx.events.StepFailed(rr.row.file, rr.choice.label, rr.phase, e.what());
            rr.row.failed = true;
            rr.done = true;
            allOk = false;
        }
    }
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

std::vector<CompareRow> MeasureRecordRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk,
                                          std::vector<TrainedDictionary>* dictionaries) {
    allOk = true;
    const bool dictionary =
        std::any_of(options.dictSizes.begin(), options.dictSizes.end(), [](std::int64_t size) { return size > 0; });
    const std::int64_t every = dictionary ? std::max<std::int64_t>(options.trainEvery, 1) : 0;

    // The first pass: count, and gather the training share.
    RecordCount count;
    ForEachRecord(
        options.files, options.records,
        [&](std::int64_t index, const std::string& file, std::span<const std::uint8_t> bytes) {
            ++count.records;
            const auto n = static_cast<std::int64_t>(bytes.size());
            if (!IsTrainingRecord(index, every)) {
                if (count.measured == 0 || (count.segmentBytes > 0 && count.segmentBytes + n > kSegmentBytes)) {
                    ++count.segments;
                    count.segmentBytes = 0;
                }
                count.segmentBytes += n;
                ++count.measured;
                count.measuredBytes += n;
                count.longest = std::max(count.longest, n);
                return;
            }
            if (static_cast<std::int64_t>(count.set.bytes.size()) + n > kMaxTrainingBytes) return;
            ++count.training;
            count.set.bytes.insert(count.set.bytes.end(), bytes.begin(), bytes.end());
            count.set.sizes.push_back(bytes.size());
            if (options.records == RecordUnit::Files) count.trainingFiles.push_back(file);
        });
    if (count.records == 0)
        throw Error(options.records == RecordUnit::Files ? "no records: every input file is empty"
                                                         : "no records: the input files hold no lines");
    if (count.measured == 0) {
        std::string text = "the training share (";
        text.append(TrainingRule(options.records, every))
            .append(") takes all ")
            .append(std::to_string(count.records))
            .append(" records and leaves none to measure; give more records or a larger --train-every");
        throw Error(text);
    }

    // The dictionaries, all trained before any row is measured.
    std::vector<TrainedDictionary> trained;
    for (const std::int64_t size : options.dictSizes)
        if (size > 0) {
            trained.push_back(TrainDictionary(count.set, size));
            events.DictionaryTrained(trained.back(), count.training, count.measured);
        }

    ThreadPool pool(options.threads);
    std::vector<RecordRow> rows;
    const auto add = [&](const CodecChoice& choice, const TrainedDictionary* dict) {
        RecordRow rr;
        rr.choice = choice;
        CompareRow& row = rr.row;
        row.file = options.recordSetName;
        row.codec = choice.label;
        if (choice.codec->hasLevels) row.level = choice.level;
        row.threads = pool.Size();
        row.sourceBytes = count.measuredBytes;
        row.records = count.measured;
        if (dictionary) {
            auto training = std::make_shared<RecordTraining>();
            training->records = count.training;
            training->rule = TrainingRule(options.records, every);
            if (options.records == RecordUnit::Files) training->files = count.trainingFiles;
            if (dict != nullptr) training->seconds = dict->seconds;
            row.training = std::move(training);
        }
        if (dict != nullptr) {
            rr.choice.dictionary = dict->bytes;
            rr.choice.row = nullptr;
            rr.choice.label.append(DictLabel(dict->requested));
            row.codec = rr.choice.label;
            row.dictBytes = static_cast<std::int64_t>(dict->bytes.size());
        }
        rows.push_back(std::move(rr));
    };
    // Which codecs take a dictionary, asked of an instance made and dropped here.
    std::vector<bool> takesDict;
    for (const CodecChoice& choice : options.codecs) {
        bool takes = false;
        if (dictionary && !trained.empty() && !trained.front().bytes.empty()) {
            takes = choice.codec->make(choice.level)->SetDictionary(trained.front().bytes);
            if (!takes) events.NoDictionary(choice.label);
        }
        takesDict.push_back(takes);
    }
    const bool plainGiven = std::find(options.dictSizes.begin(), options.dictSizes.end(), 0) != options.dictSizes.end();
    // Each codec's rows side by side, in the order of the sizes: "zstd:3", "zstd:3 +16K dict". A
    // codec without dictionaries is still measured once, without, when no size 0 was asked for.
    for (std::size_t c = 0; c < options.codecs.size(); ++c) {
        if (!takesDict[c] && !plainGiven) add(options.codecs[c], nullptr);
        std::size_t next = 0;
        for (const std::int64_t size : options.dictSizes) {
            const TrainedDictionary* dict = size > 0 ? &trained[next++] : nullptr;
            if (dict != nullptr && !takesDict[c]) continue;
            add(options.codecs[c], dict);
        }
    }
    for (RecordRow& rr : rows)
        if (static_cast<std::uint64_t>(count.longest) > rr.choice.codec->maxInput) {
            std::string text(rr.choice.codec->name);
            text.append(" takes blocks of at most ").append(std::to_string(rr.choice.codec->maxInput)).append(" bytes");
            events.StepFailed(rr.row.file, rr.choice.label, "compress", text);
            rr.row.failed = rr.done = true;
            allOk = false;
        }

    // The second pass: the measured records, a segment at a time.
    Context ctx{options, events, pool, SampleSeconds(MeasureFloor(pool)), 0, rows.size()};
    const double perByte = options.minSeconds / static_cast<double>(std::max<std::int64_t>(count.measuredBytes, 1));
    RecordSegment segment;
    // Room for a whole segment at once: grown by doubling, it would take twice the segment.
    segment.bytes.reserve(static_cast<std::size_t>(std::min(count.measuredBytes, kSegmentBytes)));
    std::int64_t measured = 0, measuredBytes = 0;
    bool cancelled = false;
    const auto flush = [&] {
        if (segment.blocks.empty() || cancelled) return;
        try {
            MeasureRecordSegment(ctx, segment, rows, perByte * static_cast<double>(segment.bytes.size()), allOk);
        } catch (const RowCancelled&) {
            cancelled = true;
            return;
        }
        segment.at += static_cast<std::int64_t>(segment.bytes.size());
        segment.bytes.clear();
        segment.blocks.clear();
    };
    ForEachRecord(options.files, options.records,
                  [&](std::int64_t index, const std::string&, std::span<const std::uint8_t> bytes) {
                      if (IsTrainingRecord(index, every) || cancelled) return;
                      ++measured;
                      measuredBytes += static_cast<std::int64_t>(bytes.size());
                      if (!segment.blocks.empty() &&
                          static_cast<std::int64_t>(segment.bytes.size() + bytes.size()) > kSegmentBytes)
                          flush();
                      segment.blocks.push_back(
                          {static_cast<std::int64_t>(segment.bytes.size()), static_cast<std::int64_t>(bytes.size())});
                      segment.bytes.insert(segment.bytes.end(), bytes.begin(), bytes.end());
                  });
    flush();
    // Files rewritten between the two passes would make the figures belong to no set of records.
    if (!cancelled && (measured != count.measured || measuredBytes != count.measuredBytes))
        throw Error("the input files changed while their records were measured");

    std::vector<CompareRow> result;
    for (RecordRow& rr : rows) {
        CompareRow& row = rr.row;
        // A cancelled run keeps the rows that measured every record (and those that failed).
        if (cancelled && !row.failed && rr.segments != count.segments) continue;
        if (!row.failed) {
            row.compressedBytes = rr.compressed;
            if (row.sourceBytes > 0)
                row.ratio = static_cast<double>(rr.compressed) / static_cast<double>(row.sourceBytes);
            row.compressMBps = MegabytesPerSecond(row.sourceBytes, row.compress->fastest);
            row.decompressMBps = MegabytesPerSecond(row.sourceBytes, row.decompress->fastest);
            row.verified = rr.verified;
        }
        events.RowDone(row);
        result.push_back(std::move(row));
    }
    if (dictionaries != nullptr) *dictionaries = std::move(trained);
    return result;
}

std::vector<CompareRow> MeasureRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk) {
    if (options.records != RecordUnit::None) return MeasureRecordRows(options, events, allOk);
    allOk = true;
    std::vector<CompareRow> rows;
    ThreadPool pool(options.threads);
    Context ctx{options, events,
                pool,    SampleSeconds(MeasureFloor(pool)),
                0,       options.files.size() * options.codecs.size() * options.blockSizes.size()};
    for (const std::string& file : options.files) {
        std::unique_ptr<SourceFile> source;
        try {
            source = std::make_unique<SourceFile>(file);
        } catch (const std::exception& e) {
            events.FileFailed(file, e.what());
            allOk = false;
            ctx.index += options.codecs.size() * options.blockSizes.size();
            continue;
        }
        for (const std::int64_t blockSize : options.blockSizes) {
            const std::int64_t blocks = BlockCount(source->Size(), blockSize);
            if (blocks < static_cast<std::int64_t>(pool.Size()) && !options.codecs.empty())
                events.IdleThreads(file, blockSize, blocks, pool.Size());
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
        }
    }
    return rows;
}

}  // namespace bb
