// LZO block codec: literal runs and matches whose distance is stored in one of three forms.
// Plain functions over byte buffers; depends on nothing but the standard library.
//
// Block: a 2-byte header (n < 0x8000) or a 4-byte header (bit 15 of the first word set), then
// the items. No end marker and no checksum: the block's length is carried by its container.
#pragma once

#include <cstdint>

namespace bb::lzo {

// Destination capacity LzoCompressBlock needs for n input bytes: n + n/8 + 71.
// Exact in 32 bits for every n up to 2^31 - 1.
std::uint32_t LzoCompressBound(std::uint32_t n);

// The uncompressed length stored in a block's header. Reads 2 bytes, or 4 when bit 15 of the
// first little-endian word is set; the caller makes sure those bytes exist.
std::uint32_t LzoStoredLength(const std::uint8_t* block);

// Compresses n bytes (0 <= n <= 2^31-1) into destination, which must hold LzoCompressBound(n)
// bytes; the destination's size is not checked, and bytes past the returned length may be
// overwritten. Returns the block length, header included (2 for an empty input). The output is
// fully determined by the input.
std::int32_t LzoCompressBlock(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination);

// Decompresses the block of blockLength bytes into destination, which holds capacity bytes.
// Returns the stored n (0 for a block whose first header word is 0, writing nothing), or -1
// when the block is corrupt or n exceeds capacity. On success exactly n bytes are written.
// Never reads outside the block, never writes outside the first min(n, capacity) bytes, never
// copies from before the output's start, and ends on every input. After -1 the destination's
// content is unspecified.
std::int32_t LzoDecompressBlock(const std::uint8_t* block, std::int32_t blockLength, std::uint8_t* destination,
                                std::int32_t capacity);

// A valid body of bodyLength bytes produces at most 255 output bytes per body byte (a run of
// zero extension bytes), so a larger stored n is refused before its output buffer is allocated.
constexpr std::int64_t kLzoMaxExpansion = 255;
constexpr bool LzoBodyCanFill(std::int64_t n, std::int64_t bodyLength) { return n <= kLzoMaxExpansion * bodyLength; }

}  // namespace bb::lzo
