// The QuickLZ row: the container is exactly the block that qlz_compress wrote, header included.
// The library is never linked: it is opened on first use. The run's scratch is the library's
// state area, sized by the first compress iteration and kept for the rest of the run.
#include <string>

#include "formats/library_blocks.h"
#include "formats/library_steps.h"
#include "formats/stream_bytes.h"

namespace bb {
namespace {

[[noreturn]] void ThrowCorrupt(const char* why) { throw Error(std::string("Corrupt QuickLZ data: ") + why); }

// Makes the state area exactly as long as the library asks; new bytes are zero, existing bytes
// stay, so after the first call this neither reallocates nor clears.
void SizeStateArea(RunScratch& scratch) { scratch.bytes.resize(QuickLzBlock::StateLength()); }

}  // namespace

void CompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) {
    SizeStateArea(scratch);
    const std::int64_t n = source.Size();
    const std::size_t bound = QuickLzBlock::Bound(static_cast<std::size_t>(n));
    destination.SetSize(static_cast<std::int64_t>(bound));
    const StreamBytes in(source);
    const StreamBytes out(destination);
    const std::size_t written = QuickLzBlock::Compress(in.at(0), static_cast<std::size_t>(n), out.chars(0),
                                                       reinterpret_cast<char*>(scratch.bytes.data()));
    // A longer block has already run past the destination; its bytes can't be trusted.
    if (written > bound) throw Error("QuickLZ library wrote more than its bound");
    destination.SetSize(static_cast<std::int64_t>(written));
}

void DecompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) {
    const std::int64_t size = source.Size();
    // An empty source compresses to no block at all; there is nothing to ask the library about.
    if (size == 0) {
        destination.SetSize(0);
        return;
    }
    constexpr auto kHeaderLength = static_cast<std::int64_t>(QuickLzBlock::kHeaderLength);
    if (size < kHeaderLength) ThrowCorrupt("the container is shorter than a block header");
    // Decompressing outside a run (a single conversion) starts with no state area yet.
    if (scratch.bytes.empty()) SizeStateArea(scratch);

    const StreamBytes in(source);
    const std::size_t stored = QuickLzBlock::RestoredLength(in.chars(0));
    if (QuickLzBlock::CompressedLength(in.chars(0)) != static_cast<std::size_t>(size))
        ThrowCorrupt("the block's length does not match the container");
    if (stored > static_cast<std::size_t>(MemoryStream::kMaxSize)) ThrowCorrupt("the restored length is out of range");
    // A claim no payload of this length can hold is refused before its room is allocated.
    if (stored / QuickLzBlock::kMaxExpansion > static_cast<std::size_t>(size - kHeaderLength))
        ThrowCorrupt("the restored length is more than the block can hold");

    const std::int64_t before = destination.Size();
    destination.SetSize(static_cast<std::int64_t>(stored));
    const StreamBytes out(destination);
    const std::size_t restored =
        QuickLzBlock::Decompress(in.chars(0), out.at(0), reinterpret_cast<char*>(scratch.bytes.data()));
    if (restored != stored) {
        destination.SetSize(before);
        ThrowCorrupt("the block is damaged");
    }
}

}  // namespace bb
