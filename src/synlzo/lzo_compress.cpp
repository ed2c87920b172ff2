// LZO compressor: single pass, greedy, one hashed dictionary slot per tested position and at
// most one second probe. No room checks: the destination holds LzoCompressBound(n) bytes, and
// the few stores that reach past an item's end stay inside that slack.
#include <bit>
#include <cstring>
#include <memory>

#include "synlzo/lzo.h"
#include "synlzo/lzo_internal.h"

namespace bb {
namespace {

static_assert(std::endian::native == std::endian::little, "items are packed as little-endian words");

constexpr std::uint32_t kDictSize = 1u << 14;
constexpr std::uint32_t kCloseMax = 0x800;    // farthest close match
constexpr std::uint32_t kNearMax = 0x4000;    // farthest near match
constexpr std::uint32_t kFarMax = 0xBFFF;     // farthest match of all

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
inline void Copy8(std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, 8); }

inline std::uint8_t* PutExtension(std::uint8_t* op, std::uint32_t r) {
    while (r > 255) {
        *op++ = 0;
        r -= 255;
    }
    *op++ = static_cast<std::uint8_t>(r);
    return op;
}

inline std::uint8_t* PutWord(std::uint8_t* op, std::uint32_t w) {
    op[0] = static_cast<std::uint8_t>(w);
    op[1] = static_cast<std::uint8_t>(w >> 8);
    return op + 2;
}

// A run of t >= 4 literals: its instruction byte, [extension], then the bytes. The copy runs in
// 8-byte chunks; the caller guarantees 7 readable bytes past the run and room for the overshoot.
inline std::uint8_t* PutLiteralRunWide(std::uint8_t* op, const std::uint8_t* src, std::uint32_t t) {
    if (t <= 18) {
        *op++ = static_cast<std::uint8_t>(t - 3);
    } else {
        *op++ = 0;
        op = PutExtension(op, t - 18);
    }
    std::uint8_t* const end = op + t;
    do {
        Copy8(op, src);
        op += 8;
        src += 8;
    } while (op < end);
    return end;
}

}  // namespace

std::uint32_t LzoCompressBound(std::uint32_t n) { return n + (n >> 3) + 71; }

LzoCoreResult LzoCompressCore(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination) {
    // Position 0 is never entered, so 0 marks an empty slot.
    std::unique_ptr<std::uint32_t[]> dict(new std::uint32_t[kDictSize]);
    std::memset(dict.get(), 0, kDictSize * sizeof(std::uint32_t));

    const std::uint8_t* const in = source;
    const std::uint32_t len = static_cast<std::uint32_t>(n);
    const std::uint32_t limit = len - 9;
    std::uint8_t* op = destination;
    std::uint32_t ii = 0;
    std::uint32_t ip = 4;

    for (;;) {
        std::uint32_t index = LzoDictIndex(in + ip);
        std::uint32_t c = dict[index];
        std::uint32_t d = ip - c;
        bool found = false;
        if (c != 0 && d <= kFarMax) {
            bool candidate = d <= kCloseMax || in[c + 3] == in[ip + 3];
            if (!candidate) {
                index = LzoSecondProbeIndex(index);
                c = dict[index];
                d = ip - c;
                candidate = c != 0 && d <= kFarMax && (d <= kCloseMax || in[c + 3] == in[ip + 3]);
            }
            found = candidate && in[c] == in[ip] && in[c + 1] == in[ip + 1] && in[c + 2] == in[ip + 2];
        }
        dict[index] = ip;
        if (!found) {
            if (++ip >= limit) break;
            continue;
        }

        // Pending literals. One to three ride in the state bits of the match item before them
        // (there always is one: the first match follows at least four literals).
        const std::uint32_t t = ip - ii;
        if (t != 0) {
            if (t <= 3) {
                op[-2] = static_cast<std::uint8_t>(op[-2] | t);
                std::memcpy(op, in + ii, 4);
                op += t;
            } else {
                op = PutLiteralRunWide(op, in + ii, t);
            }
        }

        // Match length: bytes 3 to 8 one at a time, then open-ended up to the input's end.
        std::uint32_t l = 3;
        while (l <= 8 && in[c + l] == in[ip + l]) ++l;
        if (l > 8) {
            while (ip + l + 8 <= len) {
                const std::uint64_t diff = Load64(in + c + l) ^ Load64(in + ip + l);
                if (diff != 0) {
                    l += static_cast<std::uint32_t>(__builtin_ctzll(diff)) >> 3;
                    goto length_found;
                }
                l += 8;
            }
            while (ip + l < len && in[c + l] == in[ip + l]) ++l;
        }
    length_found:

        if (l <= 8) {
            if (d <= kCloseMax) {
                op[0] = static_cast<std::uint8_t>(((l - 1) << 5) | (((d - 1) & 7) << 2));
                op[1] = static_cast<std::uint8_t>((d - 1) >> 3);
                op += 2;
            } else {
                std::uint32_t item;
                if (d <= kNearMax) {
                    item = (0x20 | (l - 2)) | ((d - 1) << 10);
                } else {
                    const std::uint32_t e = d - kNearMax;
                    item = (0x10 | ((e & 0x4000) >> 11) | (l - 2)) | ((e << 10) & 0xFFFF00);
                }
                std::memcpy(op, &item, 4);  // 4 bytes stored, 3 count
                op += 3;
            }
        } else if (d <= kNearMax) {
            if (l <= 33) {
                *op++ = static_cast<std::uint8_t>(0x20 | (l - 2));
            } else {
                *op++ = 0x20;
                op = PutExtension(op, l - 33);
            }
            op = PutWord(op, (d - 1) << 2);
        } else {
            const std::uint32_t e = d - kNearMax;
            const std::uint8_t b = static_cast<std::uint8_t>(0x10 | ((e & 0x4000) >> 11));
            if (l == 9) {
                *op++ = static_cast<std::uint8_t>(b | 7);
            } else {
                *op++ = b;
                op = PutExtension(op, l - 9);
            }
            op = PutWord(op, (e << 2) & 0xFFFF);
        }

        ip += l;
        ii = ip;
        if (ip >= limit) break;
    }
    return {static_cast<std::int32_t>(op - destination), static_cast<std::int32_t>(len - ii)};
}

std::int32_t LzoCompressBlock(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination) {
    const std::uint32_t len = static_cast<std::uint32_t>(n);
    std::uint8_t* op = destination;
    if (len < 0x8000) {
        op = PutWord(op, len);
    } else {
        op = PutWord(op, (len & 0x7FFF) | 0x8000);
        op = PutWord(op, len >> 15);
    }
    if (len == 0) return 2;
    if (len <= 13) {
        *op++ = static_cast<std::uint8_t>(len + 17);
        std::memcpy(op, source, len);
        return static_cast<std::int32_t>(op - destination + len);
    }

    const LzoCoreResult core = LzoCompressCore(source, n, op);
    op += core.written;
    const std::uint32_t t = static_cast<std::uint32_t>(core.pending);
    if (t != 0) {
        if (t <= 3) {
            op[-2] = static_cast<std::uint8_t>(op[-2] | t);
        } else if (t <= 18) {
            *op++ = static_cast<std::uint8_t>(t - 3);
        } else {
            *op++ = 0;
            op = PutExtension(op, t - 18);
        }
        std::memcpy(op, source + len - t, t);
        op += t;
    }
    return static_cast<std::int32_t>(op - destination);
}

}  // namespace bb
