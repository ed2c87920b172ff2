// The LZO row's two steps over the container: a 4-byte block length, then the block.
#pragma once

#include "bench/memory_stream.h"

namespace bb {

// Reads the whole source and writes one container at the destination's start.
void CompressStreamLzo(MemoryStream& source, MemoryStream& destination);
// Reads one container and writes the restored bytes at the destination's start. A corrupt
// container throws an Error and writes nothing.
void DecompressStreamLzo(MemoryStream& source, MemoryStream& destination);

}  // namespace bb
