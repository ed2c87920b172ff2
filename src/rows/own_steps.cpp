/*
 * Binds the SynLZ and LZO block codecs to the shared container code. Each BlockFormat gathers a
 * codec's name, limits and functions, and the four stream functions only pass the matching one on.
 */
#include "rows/own_steps.h"

#include "codecs/common.h"
#include "codecs/lzo/lzo.h"
#include "codecs/synlz/synlz.h"
#include "core/block_container.h"

namespace bb {
namespace {

// The entries are positional, so their order must follow BlockFormat's fields. At the largest
// accepted input, 1908874343 bytes, the container's bound is 4 + 4 + 1908874343 + 4 * 59652324 =
// 2147483647.
const BlockFormat kSynLZ{
    "SynLZ",
    SynLZContainerFits,
    synlz::SynLZCompressBound,
    synlz::SynLZCompressBlock,
    codecs::BlockHeaderLength,
    synlz::SynLZStoredLength,
    synlz::SynLZBodyCanFill,
    synlz::SynLZDecompressBlock,
};

const BlockFormat kLzo{
    "LZO",
    LzoCompressFits,
    lzo::LzoCompressBound,
    lzo::LzoCompressBlock,
    codecs::BlockHeaderLength,
    lzo::LzoStoredLength,
    lzo::LzoBodyCanFill,
    lzo::LzoDecompressBlock,
};

}  // namespace

void CompressStreamSynLZ(MemoryStream& source, MemoryStream& destination) {
    CompressBlockContainer(kSynLZ, source, destination);
}
void DecompressStreamSynLZ(MemoryStream& source, MemoryStream& destination) {
    DecompressBlockContainer(kSynLZ, source, destination);
}

void CompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    CompressBlockContainer(kLzo, source, destination);
}
void DecompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    DecompressBlockContainer(kLzo, source, destination);
}

}  // namespace bb
