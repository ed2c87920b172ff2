// The LZO codec's block routines.
#include "codec_bench.h"
#include "codecs/lzo/lzo.h"

namespace {

// The block routines are bound as template arguments; rank 1 sorts LZO behind LZ4's 0 and ahead of
// QuickLZ's 5.
const bool kRegistered = bbbench::AddCodec(
    bbbench::Int32BlockCodec<bb::lzo::LzoCompressBound, bb::lzo::LzoCompressBlock, bb::lzo::LzoDecompressBlock>("LZO",
                                                                                                                1));

}  // namespace
