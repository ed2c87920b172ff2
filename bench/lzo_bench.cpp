// The LZO codec's block routines.
#include "codec_bench.h"
#include "synlzo/lzo.h"

namespace {

const bool kRegistered = bbbench::AddCodec(
    bbbench::Int32BlockCodec<bb::LzoCompressBound, bb::LzoCompressBlock, bb::LzoDecompressBlock>("LZO", 1));

}  // namespace
