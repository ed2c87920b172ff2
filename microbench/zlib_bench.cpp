// zlib's one-shot API at level 1, the slowest and strongest codec of the benchmark, for scale.
#include <zlib.h>

#include "codec_bench.h"

namespace {

const bool kRegistered = bbbench::AddCodec({
    "ZLib",
    6,
    [](std::size_t n) { return static_cast<std::size_t>(compressBound(static_cast<uLong>(n))); },
    [](const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t capacity) {
        uLongf length = static_cast<uLongf>(capacity);
        return compress2(dst, &length, src, static_cast<uLong>(n), 1) == Z_OK ? static_cast<std::size_t>(length) : 0;
    },
    [](const std::uint8_t* block, std::size_t length, std::uint8_t* dst, std::size_t n) {
        uLongf restored = static_cast<uLongf>(n);
        return uncompress(dst, &restored, block, static_cast<uLong>(length)) == Z_OK && restored == n;
    },
});

}  // namespace
