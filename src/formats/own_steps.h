// The steps of our own two rows, SynLZ and LZO, over the same container: a signed 32-bit
// little-endian block length, then one block.
//
// Compress reads the whole source and writes one container at the destination's start; bytes the
// destination held beyond it stay. It refuses, before allocating anything, a source whose
// container could exceed 2^31 - 1 bytes. Decompress reads one container and writes the restored
// bytes at the destination's start; bytes after the block are ignored. A corrupt container throws
// "Corrupt SynLZ data: ..." (or LZO) and writes nothing.
#pragma once

#include "core/memory_stream.h"
#include "formats/own_formats.h"  // the limits, which callers check against

namespace bb {

void CompressStreamSynLZ(MemoryStream& source, MemoryStream& destination);
void DecompressStreamSynLZ(MemoryStream& source, MemoryStream& destination);

void CompressStreamLzo(MemoryStream& source, MemoryStream& destination);
void DecompressStreamLzo(MemoryStream& source, MemoryStream& destination);

}  // namespace bb
