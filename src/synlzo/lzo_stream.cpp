#include "synlzo/lzo_stream.h"

#include "bench/block_container.h"
#include "synlzo/lzo.h"
#include "synlzo/lzo_internal.h"

namespace bb {
namespace {

const BlockFormat kLzo{
    "LZO",
    [](std::int64_t n) { return LzoCompressFits(n); },
    LzoCompressBound,
    LzoCompressBlock,
    LzoStoredLength,
    [](std::int64_t n, std::int64_t bodyLength) { return LzoBodyCanFill(n, bodyLength); },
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
