// The steps of our own two rows, SynLZ and LZO, over the same container: a signed 32-bit
// little-endian block length, then one block.
//
// Compress reads the whole source and writes one container at the destination's start; bytes the
// destination held beyond it stay. It refuses, before allocating anything, a source whose
// container could exceed 2^31 - 1 bytes. Decompress reads one container and writes the restored
// bytes at the destination's start; bytes after the block are ignored. A corrupt container throws
// "Corrupt SynLZ data: ..." (or LZO) and writes nothing.
#pragma once

#include <cstdint>

#include "core/memory_stream.h"

namespace bb {

void CompressStreamSynLZ(MemoryStream& source, MemoryStream& destination);
void DecompressStreamSynLZ(MemoryStream& source, MemoryStream& destination);

void CompressStreamLzo(MemoryStream& source, MemoryStream& destination);
void DecompressStreamLzo(MemoryStream& source, MemoryStream& destination);

// Whether n input bytes can be compressed: the largest block for them plus the 4-byte length
// must stay within 2^31 - 1 bytes. The header holds 31 bits either way.
// SynLZ's largest block: its header, n literals and a control word per 32 items.
constexpr bool SynLZContainerFits(std::int64_t n) {
    return n >= 0 && n <= MemoryStream::kMaxSize &&
           4 + (n < 0x8000 ? 2 : 4) + n + 4 * (n / 32 + 1) <= MemoryStream::kMaxSize;
}
// LZO's largest block: its compressor's bound.
constexpr bool LzoCompressFits(std::int64_t n) {
    return n >= 0 && n <= MemoryStream::kMaxSize && 4 + n + n / 8 + 71 <= MemoryStream::kMaxSize;
}
// The largest inputs they accept.
constexpr std::int64_t kSynLZMaxInput = 1908874343;
constexpr std::int64_t kLzoMaxInput = 1908874287;
static_assert(SynLZContainerFits(kSynLZMaxInput) && !SynLZContainerFits(kSynLZMaxInput + 1));
static_assert(LzoCompressFits(kLzoMaxInput) && !LzoCompressFits(kLzoMaxInput + 1));

}  // namespace bb
