// Our QuickLZ-compatible library, through its C interface with one state area kept across calls
// as a benchmark run keeps it.
#include <vector>

#include "codec_bench.h"
#include "codecs/quicklz/quicklz.h"

namespace {

char* State() {
    static std::vector<char> state(static_cast<std::size_t>(qlz_get_setting(1)));
    return state.data();
}

const bool kRegistered = bbbench::AddCodec({
    "QuickLZ",
    5,
    [](std::size_t n) { return n + 400; },
    [](const std::uint8_t* src, std::size_t n, std::uint8_t* dst) {
        return qlz_compress(src, reinterpret_cast<char*>(dst), n, State());
    },
    [](const std::uint8_t* block, std::size_t length, std::uint8_t* dst, std::size_t n) {
        const char* b = reinterpret_cast<const char*>(block);
        return qlz_size_compressed(b) == length && qlz_size_decompressed(b) == n &&
               qlz_decompress(b, dst, State()) == n;
    },
});

}  // namespace
