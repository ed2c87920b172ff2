// Pieces of the LZO codec shared with its steps and tests, not part of the public interface.
#pragma once

#include <cstdint>

namespace bb::lzo {

// Dictionary slot of four input bytes (a 14-bit hash), given as a little-endian word or in place,
// and the slot of the second probe.
inline std::uint32_t LzoDictIndexOfWord(std::uint32_t w) {
    // The shifts and XORs of the hash place each byte on its own; written as independent terms
    // they do not wait on one another.
    const std::uint32_t h = (w & 0xFF) ^ ((w >> 3) & 0x1FE0) ^ ((w >> 6) & 0x3FC00) ^ ((w >> 8) & 0xFF0000);
    return ((h * 33) >> 5) & 0x3FFF;
}
inline std::uint32_t LzoDictIndex(const std::uint8_t* p) {
    return LzoDictIndexOfWord(p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                              (std::uint32_t{p[3]} << 24));
}
inline std::uint32_t LzoSecondProbeIndex(std::uint32_t index) { return (index & 0x7FF) ^ 0x201F; }

// The compressor hashes the dictionary indices of the positions ahead a run at a time, in vector
// lanes where the processor has them. LzoHashAhead writes the indices of the positions q, q + 1,
// ... of an input of len bytes into out, as many of kLzoAhead as have their four bytes, and
// returns how many; q + 4 <= len. wide allows 256-bit lanes (when the processor has AVX2).
constexpr std::uint32_t kLzoAhead = 1024;
std::uint32_t LzoHashAhead(const std::uint8_t* in, std::uint32_t len, std::uint32_t q, std::uint16_t* out,
                           bool wide = true);

struct LzoCoreResult {
    std::int32_t written;  // bytes of items written
    std::int32_t pending;  // input bytes at the end left unwritten (n - ii at the scan's end)
};

// The main loop over n >= 14 input bytes, writing items right after the header. The last item
// it writes, if any, is a match whose state bits are still 0.
LzoCoreResult LzoCompressCore(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination);

}  // namespace bb::lzo
