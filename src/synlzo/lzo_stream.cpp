/*
 * Runs LZO over memory streams: one constant table carries the codec's block functions and size
 * checks, and the shared container routines call through it for both directions.
 */
#include "synlzo/lzo_stream.h"

#include "bench/block_container.h"
#include "synlzo/lzo.h"
#include "synlzo/lzo_internal.h"

namespace bb {
namespace {

const BlockFormat kLzo{
    "LZO",
    LzoCompressFits,
    LzoCompressBound,
    LzoCompressBlock,
    LzoStoredLength,
    LzoBodyCanFill,
    LzoDecompressBlock,
};

}  // namespace

void CompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    CompressBlockContainer(kLzo, source, destination);
}

void DecompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    DecompressBlockContainer(kLzo, source, destination);
}

}  // namespace bb
