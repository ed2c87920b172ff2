// The container of the SynLZ and LZO rows, a signed 32-bit little-endian block length followed
// by one block, and the two steps over it, shared by both codecs.
#pragma once

#include <cstdint>

#include "core/memory_stream.h"

namespace bb {

// A block codec whose block starts with the 2- or 4-byte length header (bit 15 of the first word
// selects the long form): what the container steps below and any other caller of its block
// routines need to know of it.
struct BlockFormat {
    const char* name;  // opens the messages: "Corrupt SynLZ data: ..."
    // The largest input whose container stays within 2^31 - 1 bytes; every block routine takes it.
    std::int64_t maxInput;
    std::uint32_t (*bound)(std::uint32_t n);
    std::int32_t (*compress)(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination);
    // The header's length (2 or 4) from the block's first two bytes, and the length it stores.
    int (*headerLength)(const std::uint8_t* block);
    std::uint32_t (*storedLength)(const std::uint8_t* block);
    // Whether a body of bodyLength bytes could restore n bytes at all: checked before allocating,
    // so that a few forged bytes cannot claim gigabytes.
    bool (*canHold)(std::int64_t n, std::int64_t bodyLength);
    // Returns n, or -1 for a corrupt block.
    std::int32_t (*decompress)(const std::uint8_t* block, std::int32_t length, std::uint8_t* destination,
                               std::int32_t capacity);
};

// Reads the whole source and writes one container at the destination's start; bytes the
// destination held beyond it stay. Refuses, before allocating, a source that does not fit.
void CompressBlockContainer(const BlockFormat& format, MemoryStream& source, MemoryStream& destination);

// Reads one container and writes the restored bytes at the destination's start; bytes after the
// block are ignored. A corrupt container throws "Corrupt <name> data: ..." and writes nothing.
void DecompressBlockContainer(const BlockFormat& format, MemoryStream& source, MemoryStream& destination);

}  // namespace bb
