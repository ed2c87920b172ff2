// SynLZ block codec: an LZ77 format whose matches name a hash-table slot instead of a distance.
// Plain functions over byte buffers; depends on nothing but the standard library.
#pragma once

#include <cstdint>

namespace bb::synlz {

// Destination capacity SynLZCompressBlock needs for n input bytes: n + n/8 + 16.
std::uint32_t SynLZCompressBound(std::uint32_t n);

// The uncompressed length stored in a block's header (reads 2 bytes, or 4 in the long form).
std::uint32_t SynLZStoredLength(const std::uint8_t* block);

// Compresses n bytes (0 <= n <= 2^31-1) into destination, which must hold SynLZCompressBound(n)
// bytes. Returns the block length, header included (2 for an empty input), or -1 for a negative n.
// The block is fully determined by the input. Destination bytes after the block, within the bound,
// may be overwritten.
std::int32_t SynLZCompressBlock(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination);

// Decompresses the block of blockLength bytes into destination, which holds capacity bytes.
// Returns the stored n, or -1 when the block is corrupt (cut short, a match from an empty slot,
// more or fewer than n bytes produced) or n exceeds capacity. Never reads outside the block nor
// writes past the first n bytes of destination, whatever the input; on -1 those bytes are undefined.
std::int32_t SynLZDecompressBlock(const std::uint8_t* block, std::int32_t blockLength, std::uint8_t* destination,
                                  std::int32_t capacity);

// A valid body of bodyLength bytes produces at most 91 output bytes per body byte (a 3-byte long
// match of 273 bytes), so a larger stored n is refused before its output buffer is allocated.
constexpr std::int64_t kSynLZMaxExpansion = 273 / 3;
constexpr bool SynLZBodyCanFill(std::int64_t n, std::int64_t bodyLength) {
    return n <= kSynLZMaxExpansion * bodyLength;
}

}  // namespace bb::synlz
