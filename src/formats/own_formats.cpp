/*
 * Fills in the two block descriptions, each joining one codec's routines and name to its largest
 * input; both use the same header-length routine. The initialisers are positional, so their order
 * must follow BlockFormat's members.
 */
#include "formats/own_formats.h"

#include "codecs/common.h"
#include "codecs/lzo/lzo.h"
#include "codecs/synlz/synlz.h"

namespace bb {

// Constant-initialised, so usable from other files' static initialisers.
constinit const BlockFormat kSynLZFormat{
    "SynLZ",
    kSynLZMaxInput,
    synlz::SynLZCompressBound,
    synlz::SynLZCompressBlock,
    codecs::BlockHeaderLength,
    synlz::SynLZStoredLength,
    synlz::SynLZBodyCanFill,
    synlz::SynLZDecompressBlock,
};

constinit const BlockFormat kLzoFormat{
    "LZO",
    kLzoMaxInput,
    lzo::LzoCompressBound,
    lzo::LzoCompressBlock,
    codecs::BlockHeaderLength,
    lzo::LzoStoredLength,
    lzo::LzoBodyCanFill,
    lzo::LzoDecompressBlock,
};

}  // namespace bb
