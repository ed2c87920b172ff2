// The SynLZ row's two steps over the container: a 4-byte little-endian block length, then the block.
#pragma once

#include <cstdint>

#include "bench/memory_stream.h"

namespace bb {

// Reads the whole source and writes one container at the destination's start; bytes the
// destination held beyond it stay. Throws an Error, before allocating anything, for a source
// whose container could exceed 2^31 - 1 bytes (see SynLZContainerFits).
void CompressStreamSynLZ(MemoryStream& source, MemoryStream& destination);

// Reads one container and writes the restored bytes at the destination's start; bytes after
// the block are ignored. A corrupt container throws "Corrupt SynLZ data: ..." and writes nothing.
void DecompressStreamSynLZ(MemoryStream& source, MemoryStream& destination);

// Whether n input bytes can be compressed: the largest block for them (header, n literals and a
// control word per 32 items) plus the 4-byte length must stay within 2^31 - 1 bytes, which holds
// up to n = 1,908,874,343.
bool SynLZContainerFits(std::int64_t n);

}  // namespace bb
