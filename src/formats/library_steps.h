// The steps of the four library rows: LZ4 and zlib linked in, Snappy and our QuickLZ-compatible
// library opened on first use.
//
// Each compress step leaves the whole container for the source's content in the destination;
// each decompress step restores a container into the destination. Steps never change the source.
// Failures are bb::Error:
// - "External exception C06D007E" when Snappy or QuickLZ can't be opened, "External exception
//   C06D007F" when a function is missing from it (the next call tries again);
// - "Corrupt LZ4 data: ...", "Corrupt Snappy data: ...", "Corrupt QuickLZ data: ..." for a
//   damaged or truncated container, and zlib's own text ("data error", ...) for ZLib, thrown as
//   ZLibError so that a front end can say whose text it is. A refused
//   container leaves the destination at the size it had before the step;
// - the MemoryStream's error when memory runs out.
#pragma once

#include "core/error.h"
#include "core/memory_stream.h"

namespace bb {

// zlib's own text, bare as the window shows it ("data error").
class ZLibError : public Error {
public:
    using Error::Error;
};

// Container: the source length as 8 bytes, then one LZ4 block. Sources beyond the library's
// limit (0x7E000000 bytes) are refused.
void CompressStreamLz4(MemoryStream& source, MemoryStream& destination);
void DecompressStreamLz4(MemoryStream& source, MemoryStream& destination);

// Container: the library's bound for the source length as 4 bytes, then raw Snappy data to the
// end. The bound plays no part in decoding.
void CompressStreamSnappy(MemoryStream& source, MemoryStream& destination);
void DecompressStreamSnappy(MemoryStream& source, MemoryStream& destination);

// Container: exactly the library's block. The scratch is the library's state area: the compress
// step makes it as long as the library asks (zero-filling only what it adds), and the decompress
// step uses it as it finds it (sizing it only when it is still empty).
void CompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch);
void DecompressStreamQuickLz(MemoryStream& source, MemoryStream& destination, RunScratch& scratch);

// Container: one zlib stream at level 1. Both steps write from the destination's offset 0 over
// what it holds without shortening it. Decompressing decodes the container twice: once to learn
// the restored length, once into the destination; a stream that ends early is "data error".
void CompressStreamZLib(MemoryStream& source, MemoryStream& destination);
void DecompressStreamZLib(MemoryStream& source, MemoryStream& destination);

}  // namespace bb
