// LZ4, the yardstick every other codec is measured against in the same run.
#include <lz4.h>

#include "codec_bench.h"

namespace {

// The ratio table finds its reference figures by the exact name "LZ4", and rank 0 sorts it to the
// front.
const bool kRegistered = bbbench::AddCodec({
    "LZ4",
    0,
    [](std::size_t n) { return static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(n))); },
    [](const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t capacity) {
        // LZ4 returns 0 if the output does not fit, which a capacity of at least the bound rules
        // out.
        return static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(src),
                                                             reinterpret_cast<char*>(dst), static_cast<int>(n),
                                                             static_cast<int>(capacity)));
    },
    [](const std::uint8_t* block, std::size_t length, std::uint8_t* dst, std::size_t n) {
        // A malformed block yields a negative result, so one comparison with n catches both errors
        // and short output.
        return LZ4_decompress_safe(reinterpret_cast<const char*>(block), reinterpret_cast<char*>(dst),
                                   static_cast<int>(length), static_cast<int>(n)) == static_cast<int>(n);
    },
});

}  // namespace
