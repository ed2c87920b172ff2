// The LZO codec's block routines.
#include "codec_bench.h"
#include "synlzo/lzo.h"

namespace {

const bool kRegistered = bbbench::AddCodec({
    "LZO",
    1,
    [](std::size_t n) { return static_cast<std::size_t>(bb::LzoCompressBound(static_cast<std::uint32_t>(n))); },
    [](const std::uint8_t* src, std::size_t n, std::uint8_t* dst) {
        return static_cast<std::size_t>(bb::LzoCompressBlock(src, static_cast<std::int32_t>(n), dst));
    },
    [](const std::uint8_t* block, std::size_t length, std::uint8_t* dst, std::size_t n) {
        return bb::LzoDecompressBlock(block, static_cast<std::int32_t>(length), dst, static_cast<std::int32_t>(n)) ==
               static_cast<std::int32_t>(n);
    },
});

}  // namespace
