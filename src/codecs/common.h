// What the block codecs share: unaligned little-endian loads and stores, short copies, the
// compiler guard of the hand-written x86-64 selects, the common-prefix count, and the 2- or 4-byte
// length header that opens a SynLZ and an LZO block. Standard library only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Selects written as inline assembly where the compiler would branch on outcomes that follow no
// pattern; elsewhere the portable form.
#if defined(__GNUC__) && defined(__x86_64__)
#define BB_CODECS_X86_64_ASM 1
#else
#define BB_CODECS_X86_64_ASM 0
#endif

namespace bb::codecs {

static_assert(std::endian::native == std::endian::little, "the loads below read little-endian fields natively");

// Unaligned loads and stores go through memcpy, which compilers turn into single moves.
inline std::uint32_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store16(std::uint8_t* p, std::uint32_t v) {
    const std::uint16_t w = static_cast<std::uint16_t>(v);
    std::memcpy(p, &w, 2);
}
inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Each piece is read whole before it is stored, so the copies are defined also when the two
// ranges overlap (a match less than the piece's width back).
inline void Copy8(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t piece[8];
    std::memcpy(piece, from, 8);
    std::memcpy(to, piece, 8);
}
inline void Copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t piece[16];
    std::memcpy(piece, from, 16);
    std::memcpy(to, piece, 16);
}

// Trailing zero count of a value known to be nonzero, without the zero test that std::countr_zero
// adds where the target's instruction leaves zero undefined.
inline int TrailingZeros(std::uint64_t v) { return __builtin_ctzll(v); }

// Number of equal bytes at a and b, counting from the start, at most max; reads only below max.
inline std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t max) {
    std::size_t k = 0;
    while (k + 8 <= max) {
        const std::uint64_t diff = Load64(a + k) ^ Load64(b + k);
        if (diff != 0) return k + static_cast<std::size_t>(TrailingZeros(diff) >> 3);
        k += 8;
    }
    while (k < max && a[k] == b[k]) ++k;
    return k;
}

// The length header of a SynLZ or LZO block: n < 0x8000 as one little-endian word; otherwise its
// low 15 bits with bit 15 set, then n >> 15 as a second word.
constexpr std::uint32_t kShortHeaderLimit = 0x8000;

inline std::uint8_t* PutBlockHeader(std::uint8_t* op, std::uint32_t n) {
    if (n < kShortHeaderLimit) {
        Store16(op, n);
        return op + 2;
    }
    Store16(op, (n & 0x7FFF) | 0x8000);
    Store16(op + 2, n >> 15);
    return op + 4;
}
// 2 or 4, from the block's first two bytes.
inline int BlockHeaderLength(const std::uint8_t* block) { return (block[1] & 0x80) != 0 ? 4 : 2; }
// The stored length; reads the whole header, whose bytes the caller makes sure exist.
inline std::uint32_t BlockStoredLength(const std::uint8_t* block) {
    const std::uint32_t w = Load16(block);
    if ((w & 0x8000) == 0) return w;
    return (w & 0x7FFF) | (Load16(block + 2) << 15);
}

}  // namespace bb::codecs
