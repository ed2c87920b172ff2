// The QuickLZ row: the container is exactly the block that qlz_compress wrote, header included.
// The library is never linked: it is opened on first use. The run's scratch is the library's
// state area, sized by the first compress iteration and kept for the rest of the run.
#include <string>

#include "rows/stream_bytes.h"
#include "rows/library_steps.h"
#include "rows/library_functions.h"

namespace bb {
namespace {

// Room that qlz_compress may take beyond the source's length.
constexpr std::int64_t kMaxOverhead = 400;
// Bytes of the block's header, from which the two size queries read.
constexpr std::int64_t kHeaderSize = 9;
constexpr std::size_t kMaxRatio = 256;

[[noreturn]] void ThrowCorrupt(const char* why) { throw Error(std::string("Corrupt QuickLZ data: ") + why); }

// Makes the state area exactly as long as the library asks; new bytes are zero, existing bytes
// stay, so after the first call this neither reallocates nor clears.
void SizeStateArea(RunScratch& scratch) {
    const int length = kQlzGetSetting.get()(1);
    if (length < 0) throw Error("QuickLZ library reports no state area length");
    scratch.bytes.resize(static_cast<std::size_t>(length));
}

}  // namespace

void CompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) {
    SizeStateArea(scratch);
    const std::int64_t n = source.Size();
    destination.SetSize(n + kMaxOverhead);
    const StreamBytes in(source);
    const StreamBytes out(destination);
    const std::size_t written = kQlzCompress.get()(in.at(0), out.chars(0), static_cast<std::size_t>(n),
                                                   reinterpret_cast<char*>(scratch.bytes.data()));
    // A longer block has already run past the destination; its bytes can't be trusted.
    if (written > static_cast<std::size_t>(n + kMaxOverhead)) throw Error("QuickLZ library wrote more than its bound");
    destination.SetSize(static_cast<std::int64_t>(written));
}

void DecompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) {
    const std::int64_t size = source.Size();
    // An empty source compresses to no block at all; there is nothing to ask the library about.
    if (size == 0) {
        destination.SetSize(0);
        return;
    }
    if (size < kHeaderSize) ThrowCorrupt("the container is shorter than a block header");
    // Decompressing outside a run (a single conversion) starts with no state area yet.
    if (scratch.bytes.empty()) SizeStateArea(scratch);

    const StreamBytes in(source);
    const std::size_t stored = kQlzSizeDecompressed.get()(in.chars(0));
    if (kQlzSizeCompressed.get()(in.chars(0)) != static_cast<std::size_t>(size))
        ThrowCorrupt("the block's length does not match the container");
    if (stored > static_cast<std::size_t>(MemoryStream::kMaxSize)) ThrowCorrupt("the restored length is out of range");
    // The library's lengths grow by at most 255 per payload byte, so a larger claim is refused
    // before its room is allocated.
    if (stored / kMaxRatio > static_cast<std::size_t>(size - kHeaderSize))
        ThrowCorrupt("the restored length is more than the block can hold");

    const std::int64_t before = destination.Size();
    destination.SetSize(static_cast<std::int64_t>(stored));
    const StreamBytes out(destination);
    const std::size_t restored =
        kQlzDecompress.get()(in.chars(0), out.at(0), reinterpret_cast<char*>(scratch.bytes.data()));
    if (restored != stored) {
        destination.SetSize(before);
        ThrowCorrupt("the block is damaged");
    }
}

}  // namespace bb
