// SynLZ's block routines.
#include "codec_bench.h"
#include "codecs/synlz/synlz.h"

namespace {

// Hands SynLZ's bound, compress and decompress routines to the benchmark's codec list while the
// program's globals are initialised.
const bool kRegistered =
    bbbench::AddCodec(bbbench::Int32BlockCodec<bb::synlz::SynLZCompressBound, bb::synlz::SynLZCompressBlock,
                                               bb::synlz::SynLZDecompressBlock>("SynLZ", 3));

}  // namespace
