// SynLZ block codec: an LZ77 format whose matches name a hash-table slot instead of a distance.
// Plain functions over byte buffers; depends on nothing but the standard library.
#pragma once

#include <cstdint>

namespace bb {

// Destination capacity SynLZCompressBlock needs for n input bytes: n + n/8 + 16.
std::uint32_t SynLZCompressBound(std::uint32_t n);

// The uncompressed length stored in a block's header (reads 2 bytes, or 4 in the long form).
std::uint32_t SynLZStoredLength(const std::uint8_t* block);

// Compresses n bytes (0 <= n <= 2^31-1) into destination, which must hold SynLZCompressBound(n)
// bytes. Returns the block length, header included (2 for an empty input).
std::int32_t SynLZCompressBlock(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination);

// Decompresses the block of blockLength bytes into destination, which holds capacity bytes.
// Returns the stored n, or -1 when the block is corrupt or n exceeds capacity. Never reads outside
// the block nor writes outside the capacity, whatever the input.
std::int32_t SynLZDecompressBlock(const std::uint8_t* block, std::int32_t blockLength, std::uint8_t* destination,
                                  std::int32_t capacity);

}  // namespace bb
