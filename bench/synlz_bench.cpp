// SynLZ's block routines.
#include "codec_bench.h"
#include "synlz/synlz.h"

namespace {

// The initializer registers the codec as a side effect; the bool merely triggers it.
const bool kRegistered = bbbench::AddCodec(
    bbbench::Int32BlockCodec<bb::SynLZCompressBound, bb::SynLZCompressBlock, bb::SynLZDecompressBlock>("SynLZ", 3));

}  // namespace
