// Compare's blocks plan: the rows of a file at one block size, measured a segment at a time. Rows
// whose buffers and codec states fit together in a memory bound are measured in the same rounds,
// interleaved in a shuffled order, so that a slow second (another process, a frequency change)
// falls on every codec alike and their rounds pair up; a row alone runs its two steps in turn.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "bench/estimate.h"
#include "bench/measure_segment.h"
#include "bench/source_file.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/memory_stream.h"

namespace bb {
using namespace measuring;
namespace {

using Clock = std::chrono::steady_clock;

// The window row's own container, once and untimed: what the row would save must restore the file.
std::string CheckRowContainer(const WindowRow& row, MemoryStream& source) {
    RunScratch scratch;
    MemoryStream container, restored;
    row.Compress(source, container, scratch);
    row.Decompress(container, restored, scratch);
    return Difference(source.Memory(), source.Size(), restored.Memory(), restored.Size(), 0);
}

// A file's blocks come in two lengths at most: a full one and the file's tail.
struct BlockBounds {
    std::int64_t fullLength = 0, fullBound = 0, tailLength = 0, tailBound = 0;
    std::int64_t Of(std::int64_t length) const { return length == fullLength ? fullBound : tailBound; }
};

// The buffers of a segment of segment bytes at file offset at: whole blocks of unit bytes, the
// last perhaps shorter (an empty file is one empty block), each with room for its compressed bound.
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

// A segment of a file as the rows measure it: the bytes [at, at + length), or over a sample the
// pieces it takes, laid end to end in the segment, one block each (only the file's last piece
// may be short, and it comes last).
struct Span {
    std::int64_t at = 0, length = 0;
    std::vector<std::int64_t> pieces;  // over a sample: each block's offset in the file
};

// The segment's bytes, read into the copy that the rounds move about when there is one (so that
// a file read in parts is not held twice), else into buffer or where the loaded file holds them
// (one block above the segment size: a single piece over a sample). A sample's adjacent pieces
// are read at once.
const std::uint8_t* ReadSegment(const SourceFile& source, const Span& span, std::int64_t unit, SegmentBuffers& b,
                                std::vector<std::uint8_t>& buffer) {
    if (b.sourceCopy.empty()) return source.Read(span.at, span.length, buffer);
    if (span.pieces.empty()) {
        source.ReadTo(span.at, span.length, b.sourceCopy.data());
        return b.sourceCopy.data();
    }
    std::int64_t placed = 0;
    for (std::size_t first = 0, next = 1; first < span.pieces.size(); first = next++) {
        while (next < span.pieces.size() && span.pieces[next] == span.pieces[next - 1] + unit) ++next;
        // Only the span's last piece may be short.
        const auto count = static_cast<std::int64_t>(next - first);
        const std::int64_t length = std::min(count * unit, span.length - placed);
        source.ReadTo(span.pieces[first], length, b.sourceCopy.data() + placed);
        placed += length;
    }
    return b.sourceCopy.data();
}

// How the restored bytes differ from the source, placed in the file: a sample's pieces lie apart.
std::string SegmentDifference(const Span& span, const std::uint8_t* source, SegmentBuffers& b) {
    if (span.pieces.empty()) return Difference(source, span.length, b.Restored(), span.length, span.at);
    for (std::size_t i = 0; i < b.blocks.size(); ++i) {
        const Block& block = b.blocks[i];
        std::string difference =
            Difference(source + block.offset, block.length, b.Restored() + block.offset, block.length, span.pieces[i]);
        if (!difference.empty()) return difference;
    }
    return {};
}

// One row of a group and what it holds for the segment under way.
struct GroupRow {
    CompareRow row;
    const CodecChoice* choice = nullptr;
    BlockBounds bounds;
    std::int64_t stateBytes = 0;  // one instance's heap as made, before any call
    std::int64_t compressed = 0;
    bool verified = true;
    const char* phase = "compress";
    SegmentBuffers b;
    std::unique_ptr<PhaseStep> compress, decompress;
    std::shared_ptr<UnitSizes> units;  // over a sample: each block measured
};

class FileRows {
public:
    FileRows(Context& ctx, const std::string& file, SourceFile& source, const FilePart& part)
        : ctx_(ctx),
          file_(file),
          source_(source),
          part_(part),
          blockSize_(part.blockSize),
          size_(source.Size()),
          bytes_(part.bytes),
          unit_(blockSize_ > 0 ? blockSize_ : std::max<std::int64_t>(size_, 1)) {}

    // Prepares the row of choice (its checks, bounds and state): false when it failed.
    bool Prepare(GroupRow& r, const CodecChoice& choice);
    // The bytes the row holds while its segment is measured: buffers, and its codecs' states.
    std::int64_t Footprint(const GroupRow& r) const;
    // Measures the rows together, a segment at a time.
    void Measure(std::vector<std::unique_ptr<GroupRow>>& rows);

private:
    // The most bytes a segment holds: whole blocks up to kSegmentBytes, one block at least.
    std::int64_t Most() const { return std::max(unit_, kSegmentBytes / unit_ * unit_); }
    // The segment after the one in span (first: the first), false past the last; cursor is where
    // the search goes on: a file offset, or over a sample the next piece's.
    bool Next(Span& span, std::int64_t& cursor, bool first) const;
    // Each row's buffers for the segment, its bytes read once (into the first row's copy) and
    // copied into the others': the rows that hold them go to live; returns where the first holds them.
    const std::uint8_t* Load(std::vector<std::unique_ptr<GroupRow>>& rows, const Span& span,
                             std::vector<std::uint8_t>& buffer, std::vector<GroupRow*>& live);
    // After the segment's steps: the row's compressed bytes and units added, its round trip checked.
    void Settle(GroupRow& r, const Span& span, const std::uint8_t* bytes);
    void Fail(GroupRow& r, const std::exception& e) {
        ctx_.events.StepFailed(file_, r.choice->label, r.phase, FailureText(e, "for the buffers of its blocks"));
        r.row.failed = true;
        r.compress.reset();
        r.decompress.reset();
    }
    void Interleave(std::vector<GroupRow*>& live, double share);
    void Finish(GroupRow& r);

    Context& ctx_;
    const std::string& file_;
    SourceFile& source_;
    FilePart part_;
    std::int64_t blockSize_, size_, bytes_, unit_;  // bytes_: measured (size_ but over a sample)
};

bool FileRows::Prepare(GroupRow& r, const CodecChoice& choice) {
    r.choice = &choice;
    CompareRow& row = r.row;
    row.file = file_;
    row.codec = choice.label;
    if (choice.codec->hasLevels) row.level = choice.level;
    row.blockSize = blockSize_;
    row.threads = ctx_.pool.Size();
    row.sourceBytes = bytes_;
    if (ctx_.options.sample) {
        r.units = std::make_shared<UnitSizes>();
        for (auto* sizes : {&r.units->source, &r.units->compressed})
            sizes->reserve(static_cast<std::size_t>(part_.blocks));
        r.units->stratum.reserve(static_cast<std::size_t>(part_.blocks));
    }
    try {
        if (blockSize_ == 0 && size_ > MemoryStream::kMaxSize)
            throw Error("the file is too large to measure as one block; give --block SIZE");
        if (static_cast<std::uint64_t>(std::min(unit_, size_)) > choice.codec->maxInput) {
            std::string text(choice.codec->name);
            text.append(" takes blocks of at most ")
                .append(std::to_string(choice.codec->maxInput))
                .append(" bytes; give a smaller --block");
            throw Error(text);
        }
        // The bounds are asked of an instance made and dropped here, so that no idle instance
        // holds memory while the phases run; what making it took is the state's first guess.
        const std::int64_t mark = MarkThreadHeapPeak();
        const std::unique_ptr<BlockCodec> codec = choice.codec->make(choice.level);
        r.stateBytes = ThreadHeapPeak() - mark;
        const auto bound = [&](std::int64_t n) {
            return static_cast<std::int64_t>(codec->CompressBound(static_cast<std::size_t>(n)));
        };
        const std::int64_t full = std::min(unit_, size_), tail = size_ % unit_;
        r.bounds = {full, bound(full), tail, bound(tail)};
        return true;
    } catch (const std::exception& e) {
        Fail(r, e);
        return false;
    }
}

std::int64_t FileRows::Footprint(const GroupRow& r) const {
    if (r.row.failed) return 0;
    const std::int64_t segment = std::min(bytes_, Most());
    const std::int64_t blocks = std::max<std::int64_t>((segment + unit_ - 1) / unit_, 1);
    const std::int64_t output = blocks * r.bounds.fullBound + r.bounds.tailBound;
    const std::int64_t copy = segment <= kSegmentBytes ? segment : 0;
    const auto busy = static_cast<std::int64_t>(std::min<std::int64_t>(ctx_.pool.Size(), blocks));
    // Each phase makes its own instance on each busy thread.
    return copy + output + segment + 3 * static_cast<std::int64_t>(kPlacementSlack) + 2 * busy * r.stateBytes;
}

bool FileRows::Next(Span& span, std::int64_t& cursor, bool first) const {
    if (!part_.sampled) {
        // An empty file is one empty segment.
        if (!first && cursor >= size_) return false;
        span.at = cursor;
        span.length = std::min(size_ - cursor, Most());
        cursor += span.length;
        return true;
    }
    span.pieces.clear();
    span.length = 0;
    const auto most = static_cast<std::size_t>(Most() / unit_);
    // An empty file is one empty piece, at offset 0.
    for (; cursor < size_ || (cursor == 0 && size_ == 0); cursor += unit_) {
        if (span.pieces.size() == most) break;
        if (!ctx_.options.sample->Takes(part_.index, cursor)) continue;
        span.pieces.push_back(cursor);
        span.length += std::min(unit_, size_ - cursor);
    }
    if (span.pieces.empty()) return false;
    span.at = span.pieces.front();
    return true;
}

const std::uint8_t* FileRows::Load(std::vector<std::unique_ptr<GroupRow>>& rows, const Span& span,
                                   std::vector<std::uint8_t>& buffer, std::vector<GroupRow*>& live) {
    const std::uint8_t* bytes = nullptr;
    for (const auto& r : rows) {
        if (r->row.failed) continue;
        try {
            r->phase = "compress";  // a read that fails stops the segment's first step
            if (blockSize_ == 0) source_.Whole();
            r->b = MakeSegment(span.at, span.length, unit_, r->bounds);
            if (bytes == nullptr) {
                bytes = ReadSegment(source_, span, unit_, r->b, buffer);
            } else if (!r->b.sourceCopy.empty() && span.length > 0) {
                std::memcpy(r->b.sourceCopy.data(), bytes, static_cast<std::size_t>(span.length));
            }
            live.push_back(r.get());
        } catch (const std::exception& e) {
            Fail(*r, e);
        }
    }
    return bytes;
}

void FileRows::Settle(GroupRow& r, const Span& span, const std::uint8_t* bytes) {
    for (const std::int64_t n : r.b.compressedLength) r.compressed += n;
    if (r.units) {
        const std::int32_t stratum = ctx_.options.sample->stratum[part_.index];
        for (std::size_t i = 0; i < r.b.blocks.size(); ++i) {
            r.units->stratum.push_back(stratum);
            r.units->source.push_back(r.b.blocks[i].length);
            r.units->compressed.push_back(r.b.compressedLength[i]);
        }
    }
    const std::string difference = SegmentDifference(span, r.b.Source(bytes), r.b);
    if (!difference.empty() && r.verified) {
        ctx_.events.Mismatch(file_, r.choice->label, difference);
        r.verified = false;
    }
    r.compress.reset();
    r.decompress.reset();
}

void FileRows::Measure(std::vector<std::unique_ptr<GroupRow>>& rows) {
    // Measured whole, the file is its one block and is held; in blocks, it is read a segment at a time.
    const double perByte = ctx_.options.minSeconds / static_cast<double>(std::max<std::int64_t>(bytes_, 1));
    std::vector<std::uint8_t> buffer;  // a segment's bytes when the file is read in parts and not copied
    Span span;
    std::int64_t cursor = 0;
    for (bool first = true; Next(span, cursor, first); first = false) {
        const double budget = perByte * static_cast<double>(span.length);
        // An empty file's one step is all of its row's phase.
        const double share = bytes_ > 0 ? static_cast<double>(span.length) / static_cast<double>(bytes_) : 1;
        std::vector<GroupRow*> live;
        const std::uint8_t* bytes = Load(rows, span, buffer, live);  // where the first row holds them
        if (live.size() == 1) {
            // A row alone runs its two steps in turn, as told step by step.
            GroupRow& r = *live.front();
            try {
                MeasureSegment(ctx_, file_, r.b.Source(bytes), *r.choice, r.b, budget, r.row, r.phase);
            } catch (const std::exception& e) {
                Fail(r, e);
            }
        } else if (!live.empty()) {
            for (GroupRow* r : live) {
                const std::uint8_t* source = r->b.sourceCopy.empty() ? bytes : r->b.sourceCopy.data();
                const double cap = ctx_.options.maxSeconds * share;
                r->compress = std::make_unique<PhaseStep>(ctx_, *r->choice, true, source, r->b, budget, cap, share);
                r->decompress = std::make_unique<PhaseStep>(ctx_, *r->choice, false, source, r->b, budget, cap, share);
            }
            Interleave(live, share);
        }
        for (GroupRow* r : live)
            if (!r->row.failed) Settle(*r, span, bytes);
        for (GroupRow* r : live) r->b = SegmentBuffers{};
        if (span.length == 0) break;
    }
    for (const auto& r : rows) Finish(*r);
}

// The rows' steps over one segment: each warmed up (a row's compress before its decompress,
// which reads the compressed bytes), then round after round every unfinished step takes one
// round, in an order shuffled afresh each time.
void FileRows::Interleave(std::vector<GroupRow*>& live, double share) {
    MeasureEvents& events = ctx_.events;
    std::string label = live.front()->choice->label;
    if (live.size() > 1) label.append(" and ").append(std::to_string(live.size() - 1)).append(" more");
    events.Started(ctx_.index, ctx_.total, file_, label, "compress and decompress");
    const Clock::time_point begun = Clock::now();
    Clock::time_point told = begun;
    const auto tell = [&] {
        double need = 0;
        for (GroupRow* r : live)
            if (!r->row.failed) need += r->compress->SecondsLeft() + r->decompress->SecondsLeft();
        told = Clock::now();
        const double rows = share * static_cast<double>(live.size());
        events.StepAdvanced(StepProgress{rows, std::chrono::duration<double>(told - begun).count(), need});
    };
    // The step is named, not handed over: a row that failed has dropped both of its steps.
    using StepOf = std::unique_ptr<PhaseStep> GroupRow::*;
    const auto step = [&](GroupRow& r, StepOf which, const char* phase, bool warm) {
        if (r.row.failed) return;
        r.phase = phase;
        try {
            if (warm) (r.*which)->WarmUp();
            else (r.*which)->Round();
        } catch (const std::exception& e) {
            Fail(r, e);
        }
    };
    for (GroupRow* r : live) {
        step(*r, &GroupRow::compress, "compress", true);
        step(*r, &GroupRow::decompress, "decompress", true);
    }
    tell();
    // Seeded once per run, so that runs see different orders.
    static thread_local std::mt19937_64 order{std::random_device{}()};
    std::vector<std::pair<GroupRow*, bool>> due;  // a row and its phase (true: decompress)
    for (;;) {
        due.clear();
        for (GroupRow* r : live) {
            if (r->row.failed) continue;
            if (!r->compress->Done()) due.emplace_back(r, false);
            if (!r->decompress->Done()) due.emplace_back(r, true);
        }
        if (due.empty()) break;
        std::shuffle(due.begin(), due.end(), order);
        for (const auto& [r, decompress] : due) {
            step(*r, decompress ? &GroupRow::decompress : &GroupRow::compress, decompress ? "decompress" : "compress",
                 false);
            if (Clock::now() - told >= std::chrono::milliseconds(250)) tell();
        }
    }
    for (GroupRow* r : live)
        if (!r->row.failed) FinishSteps(ctx_, r->compress->Figures(), r->decompress->Figures(), r->row);
}

void FileRows::Finish(GroupRow& r) {
    CompareRow& row = r.row;
    if (row.failed) return;
    try {
        row.compressedBytes = r.compressed;
        if (bytes_ > 0) row.ratio = static_cast<double>(r.compressed) / static_cast<double>(bytes_);
        row.compressMBps = MegabytesPerSecond(bytes_, row.compress->median);
        row.decompressMBps = MegabytesPerSecond(bytes_, row.decompress->median);
        r.phase = "container";
        const WindowRow* container = ContainerRow(*r.choice);
        if (r.verified && container != nullptr && blockSize_ == 0 && source_.Stream() != nullptr) {
            const std::string difference = CheckRowContainer(*container, *source_.Stream());
            if (!difference.empty()) {
                ctx_.events.Mismatch(file_, r.choice->label, "in its container " + difference);
                r.verified = false;
            }
        }
        row.verified = r.verified;
        row.units = std::move(r.units);
    } catch (const std::exception& e) {
        Fail(r, e);
    }
}

}  // namespace

std::int64_t measuring::RoundsMemory(const MeasureOptions& options) {
    if (options.roundsMemory > 0) return options.roundsMemory;
    // The lesser of 1 GiB and half of what the process may still take: rows measured together
    // hold their buffers at once, and the rest of the machine keeps room.
    std::int64_t bound = std::int64_t{1} << 30;
    if (const auto available = MemoryAvailable()) bound = std::min(bound, *available / 2);
    return bound;
}

void measuring::MeasureFileRows(Context& ctx, const std::string& file, SourceFile& source, const FilePart& part,
                                std::vector<CompareRow>& rows, bool& allOk) {
    const std::vector<CodecChoice>& codecs = ctx.options.codecs;
    const std::int64_t bound = RoundsMemory(ctx.options);
    FileRows plan(ctx, file, source, part);
    bool told = false;
    std::unique_ptr<GroupRow> pending;  // prepared, and left for the next group
    bool pendingOk = false;
    for (std::size_t first = 0; first < codecs.size();) {
        if (ctx.events.Cancelled()) throw RowCancelled{};
        // The group: rows in order while their footprints fit the bound together (one at least).
        std::vector<std::unique_ptr<GroupRow>> group;
        std::int64_t held = 0;
        std::size_t live = 0;
        for (std::size_t i = first; i < codecs.size(); ++i) {
            if (!pending) {
                pending = std::make_unique<GroupRow>();
                pendingOk = plan.Prepare(*pending, codecs[i]);
            }
            const std::int64_t need = plan.Footprint(*pending);
            if (live > 0 && held + need > bound) break;
            held += need;
            live += pendingOk ? 1 : 0;
            group.push_back(std::move(pending));
        }
        if (group.size() < codecs.size() && !told) {
            ctx.events.RowByRow(file, bound);
            told = true;
        }
        const int number = live > 1 ? ++ctx.roundGroups : 0;
        ++ctx.index;  // the group's first row
        plan.Measure(group);
        for (const auto& r : group) {
            r->row.roundGroup = r->row.failed ? 0 : number;
            if (r->row.failed || !r->row.verified) allOk = false;
            rows.push_back(std::move(r->row));
            ctx.events.RowDone(rows.back());
        }
        ctx.index += group.size() - 1;
        first += group.size();
    }
}

}  // namespace bb
