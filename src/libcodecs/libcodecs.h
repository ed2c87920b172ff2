// The steps of the four library rows: LZ4 and zlib linked in, Snappy and our QuickLZ-compatible
// library opened on first use.
#pragma once

#include "bench/memory_stream.h"

namespace bb {

void CompressStreamLz4(MemoryStream& source, MemoryStream& destination);
void DecompressStreamLz4(MemoryStream& source, MemoryStream& destination);

void CompressStreamSnappy(MemoryStream& source, MemoryStream& destination);
void DecompressStreamSnappy(MemoryStream& source, MemoryStream& destination);

void CompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch);
void DecompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch);

void CompressStreamZLib(MemoryStream& source, MemoryStream& destination);
void DecompressStreamZLib(MemoryStream& source, MemoryStream& destination);

}  // namespace bb
