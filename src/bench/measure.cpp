#include "bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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
                             [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<MemcpyBlockCodec>(); }};

// ---------------------------------------------------------------- the source

// A file's bytes: loaded into memory when a stream can hold it, mapped otherwise, so that a file
// of 2 GiB or more can still be measured block by block.
class SourceFile {
public:
    explicit SourceFile(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MemoryStream::kMaxSize) {
            Map(path, st.st_size);
            return;
        }
        stream_.LoadFromFile(path);
        data_ = stream_.Memory();
        size_ = stream_.Size();
    }
    ~SourceFile() {
        if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const std::uint8_t* Data() const { return data_; }
    std::int64_t Size() const { return size_; }
    // The whole file as a stream, for the window rows' container check; nullptr when mapped.
    MemoryStream* Stream() { return mapped_ ? nullptr : &stream_; }

private:
    void Map(const std::string& path, std::int64_t size) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) ThrowFileError("Cannot open file", path, errno);
        void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        const int error = errno;
        ::close(fd);
        if (p == MAP_FAILED) ThrowFileError("Cannot open file", path, error);
        data_ = static_cast<const std::uint8_t*>(p);
        size_ = size;
        mapped_ = true;
    }

    MemoryStream stream_;
    const std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    bool mapped_ = false;
};

// ---------------------------------------------------------------- one segment

// At most this many bytes of a file are held in compressed and restored form at once; a larger
// file is measured a segment at a time, and its figures are the sums over the segments.
constexpr std::int64_t kSegmentBytes = std::int64_t{256} << 20;

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Block {
    std::int64_t offset, length;
};

// The buffers of one segment's blocks, owned by the harness and touched before any clock starts.
struct SegmentBuffers {
    std::vector<Block> blocks;
    std::vector<std::int64_t> outputAt;  // where each block's compressed bytes start in output
    std::vector<std::int64_t> compressedLength;
    std::vector<std::uint8_t> output, restored;
    std::vector<double> cpu;  // per worker
};

struct StepResult {
    std::vector<double> wall, cpu;
    std::int64_t heap = 0;
};

// Runs one phase over the segment's blocks until it has run minLoops times and budget seconds have
// passed. The codecs (one per worker) are made first; they and one untimed iteration give the
// step's heap.
StepResult RunPhase(const CodecChoice& choice, bool compress, const std::uint8_t* source, SegmentBuffers& b,
                    ThreadPool& pool, double budget, std::int64_t minLoops) {
    StepResult result;
    const std::int64_t mark = MarkHeapPeak();
    std::vector<std::unique_ptr<BlockCodec>> codecs;
    for (unsigned w = 0; w < pool.Size(); ++w) codecs.push_back(choice.codec->make(choice.level));

    const std::size_t count = b.blocks.size();
    const std::function<void(unsigned)> job = [&](unsigned worker) {
        const double cpu0 = ThreadCpuSeconds();
        BlockCodec& codec = *codecs[worker];
        for (std::size_t i = worker; i < count; i += pool.Size()) {
            const Block& block = b.blocks[i];
            std::uint8_t* out = b.output.data() + b.outputAt[i];
            const auto capacity = static_cast<std::size_t>(b.outputAt[i + 1] - b.outputAt[i]);
            std::uint8_t* restored = b.restored.data() + (block.offset - b.blocks.front().offset);
            if (compress) {
                b.compressedLength[i] = static_cast<std::int64_t>(
                    codec.Compress(source + block.offset, static_cast<std::size_t>(block.length), out, capacity));
            } else {
                const std::size_t n = codec.Decompress(out, static_cast<std::size_t>(b.compressedLength[i]), restored,
                                                       static_cast<std::size_t>(block.length));
                if (n != static_cast<std::size_t>(block.length))
                    throw Error("restored " + std::to_string(n) + " bytes of a block of " +
                                std::to_string(block.length));
            }
        }
        b.cpu[worker] = ThreadCpuSeconds() - cpu0;
    };

    // One untimed iteration first: it warms the caches and the codec, and what the step takes of
    // the heap (making its codecs included) is counted here, apart from the harness's own figures.
    pool.Run(job);
    result.heap = HeapPeak() - mark;

    // Room for the figures of many iterations, so that none is allocated between two timed calls.
    result.wall.reserve(4096);
    result.cpu.reserve(4096);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (std::int64_t done = 1;; ++done) {
        const Clock::time_point t0 = Clock::now();
        pool.Run(job);
        const Clock::time_point t1 = Clock::now();
        // A run too quick for the clock counts as one nanosecond.
        result.wall.push_back(std::max(std::chrono::duration<double>(t1 - t0).count(), 1e-9));
        double cpu = 0;
        for (const double c : b.cpu) cpu += c;
        result.cpu.push_back(cpu);
        if (done >= minLoops && std::chrono::duration<double>(t1 - start).count() >= budget) break;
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

double MegabytesPerSecond(std::int64_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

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
SegmentBuffers MakeSegment(std::int64_t at, std::int64_t segment, std::int64_t unit, const BlockBounds& bounds,
                           unsigned threads) {
    SegmentBuffers b;
    b.outputAt.push_back(0);
    for (std::int64_t o = at; o < at + segment || b.blocks.empty(); o += unit) {
        const std::int64_t length = std::min(unit, at + segment - o);
        b.blocks.push_back({o, length});
        b.outputAt.push_back(b.outputAt.back() + bounds.Of(length));
    }
    b.compressedLength.assign(b.blocks.size(), 0);
    b.output.assign(static_cast<std::size_t>(b.outputAt.back()) + 1, 0);
    b.restored.assign(static_cast<std::size_t>(segment) + 1, 0);
    b.cpu.assign(threads, 0);
    return b;
}

// Both phases over one segment, their figures added to the row's; returns how the restored bytes
// differ from the source (empty when they agree).
std::string MeasureSegment(Context& ctx, const std::string& file, const SourceFile& source, const CodecChoice& choice,
                           SegmentBuffers& b, double budget, CompareRow& row, const char*& phase) {
    phase = "compress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult c = RunPhase(choice, true, source.Data(), b, ctx.pool, budget, ctx.options.minLoops);
    phase = "decompress";
    ctx.events.Started(ctx.index, ctx.total, file, choice.label, phase);
    const StepResult d = RunPhase(choice, false, source.Data(), b, ctx.pool, budget, ctx.options.minLoops);
    AddTiming(row.compress, Summarize(c.wall, c.cpu));
    AddTiming(row.decompress, Summarize(d.wall, d.cpu));
    row.compressHeap = std::max(row.compressHeap.value_or(0), c.heap);
    row.decompressHeap = std::max(row.decompressHeap.value_or(0), d.heap);
    const Block& first = b.blocks.front();
    const std::int64_t length = b.blocks.back().offset + b.blocks.back().length - first.offset;
    return Difference(source.Data() + first.offset, length, b.restored.data(), length, first.offset);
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
        if (static_cast<std::uint64_t>(std::min(unit, size)) > choice.codec->maxInput)
            throw Error(std::string(choice.codec->name) + " takes blocks of at most " +
                        std::to_string(choice.codec->maxInput) + " bytes; give a smaller --block");
        const BlockBounds bounds = BoundsOf(*choice.codec->make(choice.level), unit, size);
        std::int64_t compressed = 0;
        bool verified = true;
        const double perByte = ctx.options.minSeconds / static_cast<double>(std::max<std::int64_t>(size, 1));
        for (std::int64_t at = 0; at < size || (at == 0 && size == 0);) {
            // The segment: whole blocks up to the segment size (at least one block).
            const std::int64_t segment = std::min(size - at, std::max(unit, kSegmentBytes / unit * unit));
            SegmentBuffers b = MakeSegment(at, segment, unit, bounds, ctx.pool.Size());
            const std::string difference =
                MeasureSegment(ctx, file, source, choice, b, perByte * static_cast<double>(segment), row, phase);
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

}  // namespace

const CatalogueCodec& MemcpyCodec() { return kMemcpy; }

CodecChoice ChooseCodec(const CatalogueCodec& codec, int level) {
    CodecChoice choice{&codec, codec.hasLevels ? level : 0, std::string(codec.name), nullptr};
    if (codec.hasLevels) choice.label += ":" + std::to_string(level);
    return choice;
}

std::vector<CompareRow> MeasureRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk) {
    allOk = true;
    std::vector<CompareRow> rows;
    ThreadPool pool(options.threads);
    Context ctx{options, events, pool, 0, options.files.size() * options.codecs.size() * options.blockSizes.size()};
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
            for (const CodecChoice& choice : options.codecs) {
                if (events.Cancelled()) return rows;
                ++ctx.index;
                rows.push_back(MeasureOne(ctx, file, *source, choice, blockSize, allOk));
                events.RowDone(rows.back());
            }
        }
    }
    return rows;
}

}  // namespace bb
