// The Snappy row: a 4-byte little-endian bound, then raw Snappy data to the container's end.
// libsnappy is never linked: its C interface is opened on first use.
#include <string>

#include "formats/library_blocks.h"
#include "formats/library_steps.h"
#include "formats/stream_bytes.h"

namespace bb {
namespace {

constexpr int kBoundField = 4;

[[noreturn]] void ThrowCorrupt(const char* why) { throw Error(std::string("Corrupt Snappy data: ") + why); }

}  // namespace

void CompressStreamSnappy(MemoryStream& source, MemoryStream& destination) {
    const std::int64_t n = source.Size();
    const std::size_t bound = SnappyBlock::Bound(static_cast<std::size_t>(n));
    destination.SetSize(kBoundField + static_cast<std::int64_t>(bound));
    const StreamBytes in(source);
    const StreamBytes out(destination);
    StoreLittleEndian(out.at(0), bound, kBoundField);

    // The bound's room always suffices.
    std::size_t written = bound;
    SnappyBlock::Compress(in.chars(0), static_cast<std::size_t>(n), out.chars(kBoundField), written);
    destination.SetSize(kBoundField + static_cast<std::int64_t>(written));
}

void DecompressStreamSnappy(MemoryStream& source, MemoryStream& destination) {
    const std::int64_t size = source.Size();
    if (size < kBoundField) ThrowCorrupt("the container is shorter than its bound field");
    // The bound field plays no part: the data runs from the field's end to the container's end.
    const auto dataLength = static_cast<std::size_t>(size - kBoundField);
    const StreamBytes in(source);

    std::size_t stored = 0;
    if (!SnappyBlock::RestoredLength(in.chars(kBoundField), dataLength, stored))
        ThrowCorrupt("the restored length cannot be read");
    if (stored > static_cast<std::size_t>(MemoryStream::kMaxSize)) ThrowCorrupt("the restored length is out of range");
    // A claim no data of this length can hold is refused before its room is allocated.
    if (stored / SnappyBlock::kMaxExpansion > dataLength)
        ThrowCorrupt("the restored length is more than the data can hold");

    const std::int64_t before = destination.Size();
    destination.SetSize(static_cast<std::int64_t>(stored));
    const StreamBytes out(destination);
    std::size_t restored = stored;
    if (!SnappyBlock::Decompress(in.chars(kBoundField), dataLength, out.chars(0), restored) || restored != stored) {
        destination.SetSize(before);
        ThrowCorrupt("the data is damaged");
    }
}

}  // namespace bb
