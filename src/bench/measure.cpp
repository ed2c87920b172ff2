/*
 * Turns the options of a comparison into finished rows, and supplies the codec choices and the
 * plain-copy baseline that go into them. MeasureRows opens each file, has PartOf work out how much
 * of it is measured at each block size, and hands that part to MeasureFileRows, which appends the
 * rows. One thread pool and one Context serve the whole run, and the Context's index must advance
 * by one for each codec, block size and file, skipped ones included, to stay in step with its
 * total.
 */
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
    // The n > 0 test matters because memcpy must not be given a null pointer, even for zero bytes,
    // and an empty block may come with one.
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

// The initializer is positional, so its order must follow the members of CatalogueCodec. The
// factory ignores the level it is given.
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

}  // namespace

// The cast is made on a pointer so that a mismatch gives null instead of throwing. Running out of
// memory reads, for example, "out of memory while reading the file"; other exceptions keep their
// own text.
std::string measuring::FailureText(const std::exception& e, const char* doing) {
    if (dynamic_cast<const std::bad_alloc*>(&e) == nullptr) return e.what();
    return std::string("out of memory ").append(doing);
}

namespace {

// The blocks a file of size bytes makes at blockSize (0: the whole file); an empty file is one.
std::int64_t BlockCount(std::int64_t size, std::int64_t blockSize) {
    if (blockSize <= 0 || size == 0) return 1;
    // Rounds up so that a short tail counts as a block: 10 bytes at 4 make 13 / 4 = 3 blocks.
    return (size + blockSize - 1) / blockSize;
}

}  // namespace

measuring::FilePart measuring::PartOf(const MeasureOptions& options, std::size_t index, std::int64_t size,
                                      std::int64_t blockSize) {
    FilePart part{index, blockSize, size, BlockCount(size, blockSize), false};
    // Whole files are chosen before the run: the files given are those sampled.
    if (!options.sample || blockSize <= 0) return part;
    part.sampled = true;
    // The totals for the full file are dropped and counted again from the pieces the sample takes;
    // both may end at 0, which MeasureRows treats as no rows.
    part.bytes = part.blocks = 0;
    // An empty file is one empty piece, at offset 0.
    for (std::int64_t at = 0; at < size || (at == 0 && size == 0); at += blockSize) {
        // FileRows::Next asks the same question at the same offsets when it reads the pieces, so
        // the two must agree or the byte and block totals would be wrong.
        if (!options.sample->Takes(index, at)) continue;
        ++part.blocks;
        // The last piece may be short: in a file of 10 bytes at block size 4, the piece at 8 adds
        // 2.
        part.bytes += std::min(blockSize, size - at);
    }
    return part;
}

const CatalogueCodec& MemcpyCodec() { return kMemcpy; }

CodecChoice ChooseCodec(const CatalogueCodec& codec, int level) {
    // The choice keeps a pointer to the codec, which must therefore outlive it. A codec without
    // levels gets level 0 whatever was asked.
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
    // The returned pointer refers to the codec's own row, not to a copy.
    return plain && choice.level == row.level ? &row : nullptr;
}

CodecChoice WithFilter(CodecChoice choice, const filters::Filter& filter) {
    if (filter.kind == filters::Kind::None) return choice;
    choice.filter = filter;
    choice.label.append(" +").append(filters::Name(filter));
    return choice;
}

// Two choices and three filters give six entries. An empty filter list gives none at all, so an
// unfiltered run needs a filter of kind None in the list.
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
    // From here on allOk is only ever lowered, so one failure marks the whole run.
    allOk = true;
    std::vector<CompareRow> rows;
    ThreadPool pool(options.threads);
    // Before anything is measured: a step that cannot fit is refused, a long run told of.
    if (options.estimate) ApplyEstimate(EstimateRun(options, pool.Size()), events);
    // The length of a timed sample is derived from the clock floor measured on this same pool. The
    // total for 2 files, 3 codecs and 2 block sizes is 12.
    Context ctx{options, events,
                pool,    SampleSeconds(MeasureFloor(pool)),
                0,       options.files.size() * options.codecs.size() * options.blockSizes.size()};
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const std::string& file = options.files[f];
        std::unique_ptr<SourceFile> source;
        try {
            source = std::make_unique<SourceFile>(file);
        } catch (const std::exception& e) {
            events.FileFailed(file, FailureText(e, "while reading the file"));
            allOk = false;
            // Steps over all the rows the unreadable file would have had, and the run goes on with
            // the next file.
            ctx.index += options.codecs.size() * options.blockSizes.size();
            continue;
        }
        for (const std::int64_t blockSize : options.blockSizes) {
            const FilePart part = PartOf(options, f, source->Size(), blockSize);
            if (part.blocks == 0) {
                // The sample takes none of the file's pieces at this size: it has no rows.
                ctx.index += options.codecs.size();
                continue;
            }
            // Counts the blocks actually measured, so a sample that takes 3 pieces leaves threads
            // idle in a pool of 8 even if the file has many more.
            if (part.blocks < static_cast<std::int64_t>(pool.Size()) && !options.codecs.empty())
                events.IdleThreads(file, blockSize, part.blocks, pool.Size());
            if (blockSize == 0 && source->Size() > kWholeFileNoticeBytes && !options.codecs.empty())
                events.WholeFileHeld(file, source->Size());
            try {
                MeasureFileRows(ctx, file, *source, part, rows, allOk);
            } catch (const RowCancelled&) {
                // Cancelling is not a failure: the rows finished so far are returned and allOk
                // keeps its value.
                return rows;
            }
            source->Release();
        }
    }
    return rows;
}

}  // namespace bb
