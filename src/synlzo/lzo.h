// LZO block codec: literal runs and matches whose distance is stored in one of three forms.
// Plain functions over byte buffers; depends on nothing but the standard library.
#pragma once

#include <cstdint>

namespace bb {

// Destination capacity LzoCompressBlock needs for n input bytes: n + n/8 + 71.
std::uint32_t LzoCompressBound(std::uint32_t n);

// The uncompressed length stored in a block's header (reads 2 bytes, or 4 in the long form).
std::uint32_t LzoStoredLength(const std::uint8_t* block);

// Compresses n bytes (0 <= n <= 2^31-1) into destination, which must hold LzoCompressBound(n)
// bytes. Returns the block length, header included (2 for an empty input).
std::int32_t LzoCompressBlock(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination);

// Decompresses the block of blockLength bytes into destination, which holds capacity bytes.
// Returns the stored n, or -1 when the block is corrupt or n exceeds capacity. Never reads outside
// the block, never writes outside the capacity and never copies from before the output's start.
std::int32_t LzoDecompressBlock(const std::uint8_t* block, std::int32_t blockLength, std::uint8_t* destination,
                                std::int32_t capacity);

}  // namespace bb
