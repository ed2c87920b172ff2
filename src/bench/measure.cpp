#include "bench/measure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include <time.h>

#include "bench/estimate.h"
#include "bench/measure_segment.h"
#include "bench/source_file.h"
#include "bench/thread_pool.h"
#include "core/error.h"
#include "core/files.h"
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

// ---------------------------------------------------------------- the blocks

// The window row's own container, once and untimed: what the row would save must restore the file.
std::string CheckRowContainer(const WindowRow& row, MemoryStream& source) {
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
// shorter (an empty file is one empty block), each with room for its compressed bound.
SegmentBuffers MakeSegment(std::int64_t at, std::int64_t segment, std::int64_t unit, const BlockBounds& bounds) {
    SegmentBuffers b;
    b.at = at;
    b.outputAt.push_back(0);
    for (std::int64_t o = 0; o < segment || b.blocks.empty(); o += unit) {
        const std::int64_t length = std::min(unit, segment - o);
        b.blocks.push_back({o, length});
        b.outputAt.push_back(b.outputAt.back() + bounds.Of(length));
    }
    AllocateBuffers(b, segment);
    return b;
}

// The segment's bytes, read into the copy that the rounds move about when there is one (so that
// a file read in parts is not held twice), else into buffer or where the loaded file holds them.
const std::uint8_t* ReadSegment(const SourceFile& source, std::int64_t at, std::int64_t segment, SegmentBuffers& b,
                                std::vector<std::uint8_t>& buffer) {
    if (b.sourceCopy.empty()) return source.Read(at, segment, buffer);
    const std::uint8_t* bytes = source.Read(at, segment, b.sourceCopy);
    if (bytes != b.sourceCopy.data() && segment > 0) std::memcpy(b.sourceCopy.data(), bytes, static_cast<std::size_t>(segment));
    // Read sized it to the segment; its room (and slack) stays allocated.
    b.sourceCopy.resize(static_cast<std::size_t>(segment) + kPlacementSlack);
    return b.sourceCopy.data();
}

}  // namespace

std::string measuring::FailureText(const std::exception& e, const char* doing) {
    if (dynamic_cast<const std::bad_alloc*>(&e) == nullptr) return e.what();
    return std::string("out of memory ").append(doing);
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
            SegmentBuffers b = MakeSegment(at, segment, unit, bounds);
            const std::uint8_t* bytes = ReadSegment(source, at, segment, b, sourceBuffer);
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
        row.compressMBps = MegabytesPerSecond(size, row.compress->median);
        row.decompressMBps = MegabytesPerSecond(size, row.decompress->median);

        phase = "container";
        const WindowRow* container = ContainerRow(choice);
        if (verified && container != nullptr && blockSize == 0 && source.Stream() != nullptr) {
            const std::string difference = CheckRowContainer(*container, *source.Stream());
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
    CodecChoice choice{&codec, codec.hasLevels ? level : 0, std::string(codec.name), {}, {}};
    // Appended piece by piece: `":" + std::to_string(level)` inserts at the front of a temporary,
    // which g++ 12 at -O3 misreads as an overlapping copy (-Wrestrict).
    if (codec.hasLevels) choice.label.append(1, ':').append(std::to_string(level));
    return choice;
}

const WindowRow* ContainerRow(const CodecChoice& choice) {
    if (choice.codec == nullptr || !choice.codec->window) return nullptr;
    const WindowRow& row = *choice.codec->window;
    const bool plain = choice.filter.kind == filters::Kind::None && choice.dictionary.empty();
    return plain && choice.level == row.level ? &row : nullptr;
}

CodecChoice WithFilter(CodecChoice choice, const filters::Filter& filter) {
    if (filter.kind == filters::Kind::None) return choice;
    choice.filter = filter;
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

std::vector<CompareRow> MeasureRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk,
                                    std::vector<TrainedDictionary>* dictionaries) {
    if (options.records != RecordUnit::None) return MeasureRecordRows(options, events, allOk, dictionaries);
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
