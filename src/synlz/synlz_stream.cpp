/*
 * Runs SynLZ over memory streams by giving the shared container routines a table of its block
 * functions and size checks; both directions use that one table.
 */
#include "synlz/synlz_stream.h"

#include "bench/block_container.h"
#include "synlz/synlz.h"

namespace bb {
namespace {

const BlockFormat kSynLZ{
    "SynLZ",
    SynLZContainerFits,
    SynLZCompressBound,
    SynLZCompressBlock,
    SynLZStoredLength,
    // The most output one body byte can stand for: a 3-byte long match of 273 bytes.
    [](std::int64_t n, std::int64_t bodyLength) { return n <= 273 / 3 * bodyLength; },
    SynLZDecompressBlock,
};

}  // namespace

bool SynLZContainerFits(std::int64_t n) {
    if (n < 0 || n > MemoryStream::kMaxSize) return false;
    // The stored length fits 2 bytes up to 0x7FFF. For n = 100 the bound is 2 + 100 + 4 * (3 + 1)
    // = 118.
    const std::int64_t header = n < 0x8000 ? 2 : 4;
    const std::int64_t worstBlock = header + n + 4 * (n / 32 + 1);
    return 4 + worstBlock <= MemoryStream::kMaxSize;
}

void CompressStreamSynLZ(MemoryStream& source, MemoryStream& destination) {
    CompressBlockContainer(kSynLZ, source, destination);
}

void DecompressStreamSynLZ(MemoryStream& source, MemoryStream& destination) {
    DecompressBlockContainer(kSynLZ, source, destination);
}

}  // namespace bb
