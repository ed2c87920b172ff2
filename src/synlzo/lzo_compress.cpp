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

// Length extension for r >= 1: a 00 byte for every 255 while more than 255 is left, then the rest.
inline std::uint8_t* PutExtension(std::uint8_t* op, std::uint32_t r) {
    const std::uint32_t zeros = (r - 1) / 255;
    std::memset(op, 0, zeros);
    op += zeros;
    *op++ = static_cast<std::uint8_t>(r - 255 * zeros);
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
    // An empty slot holds kEmpty, which lies more than kFarMax behind every position (positions are
    // below 2^31), so it fails the distance test like any candidate too far back.
    constexpr std::uint32_t kEmpty = 0x80808080;
    static_assert(0u - kEmpty > kFarMax);
    std::unique_ptr<std::uint32_t[]> dict(new std::uint32_t[kDictSize]);
    std::memset(dict.get(), 0x80, kDictSize * sizeof(std::uint32_t));

    const std::uint8_t* const in = source;
    const std::uint32_t len = static_cast<std::uint32_t>(n);
    const std::uint32_t limit = len - 9;
    std::uint8_t* op = destination;
    std::uint32_t ii = 0;
    std::uint32_t ip = 4;

    // One tested position with both probes made, the outcome selected with masks and without
    // branches: on data with few matches the outcomes are unpredictable, and mispredictions cost
    // more than the second probe's loads. A candidate's bytes are loaded only from within
    // kFarMax, else from ip itself. v1 and v2 are the contents of the two slots. Gives the slot
    // to store into, the candidate's distance, and hit, all ones exactly when the candidate
    // passes every test.
    // A candidate within kCloseMax needs its first three bytes to agree, one farther back all
    // four: the fourth byte's test and the three-byte test are one masked compare.
    struct Probe {
        std::uint32_t index, d, hit;
    };
    auto probe = [in](std::uint32_t ip, std::uint32_t cur, std::uint32_t i1, std::uint32_t i2, std::uint32_t v1,
                      std::uint32_t v2) {
        const std::uint32_t d1 = ip - v1;
        const std::uint32_t d2 = ip - v2;
        const std::uint32_t in1 = 0u - static_cast<std::uint32_t>(d1 <= kFarMax);
        const std::uint32_t in2 = 0u - static_cast<std::uint32_t>(d2 <= kFarMax);
        const std::uint32_t x1 = Load32(in + ip - (d1 & in1)) ^ cur;
        const std::uint32_t x2 = Load32(in + ip - (d2 & in2)) ^ cur;
        const std::uint32_t far1 = 0u - static_cast<std::uint32_t>(d1 > kCloseMax);
        const std::uint32_t far2 = 0u - static_cast<std::uint32_t>(d2 > kCloseMax);
        const std::uint32_t hit1 = in1 & (0u - static_cast<std::uint32_t>((x1 & (0xFFFFFFu | far1)) == 0));
        const std::uint32_t hit2 = in2 & (0u - static_cast<std::uint32_t>((x2 & (0xFFFFFFu | far2)) == 0));
        const std::uint32_t second = in1 & far1 & (0u - static_cast<std::uint32_t>(x1 > 0xFFFFFFu));
        return Probe{i1 ^ ((i1 ^ i2) & second), d1 ^ ((d1 ^ d2) & second), hit1 | (second & hit2)};
    };

    for (;;) {
        // Two positions at a time: the second one's slots are loaded before the first one's
        // store and fixed up when that store hits one of them.
        const std::uint64_t cur8 = Load64(in + ip);
        const std::uint32_t cur = static_cast<std::uint32_t>(cur8);
        const std::uint32_t curB = static_cast<std::uint32_t>(cur8 >> 8);
        const std::uint64_t pair = LzoDictIndexPair(cur8);
        const std::uint64_t pair2 = (pair & 0x000007FF000007FF) ^ 0x0000201F0000201F;
        const std::uint32_t a1 = static_cast<std::uint32_t>(pair), a2 = static_cast<std::uint32_t>(pair2);
        const std::uint32_t b1 = static_cast<std::uint32_t>(pair >> 32), b2 = static_cast<std::uint32_t>(pair2 >> 32);
        const std::uint32_t va1 = dict[a1], va2 = dict[a2], vb1 = dict[b1], vb2 = dict[b2];
        const Probe pa = probe(ip, cur, a1, a2, va1, va2);
        dict[pa.index] = ip;
        std::uint32_t d;
        if (pa.hit != 0) {
            d = pa.d;
        } else {
            if (++ip >= limit) break;
            const Probe pb = probe(ip, curB, b1, b2, b1 == pa.index ? ip - 1 : vb1, b2 == pa.index ? ip - 1 : vb2);
            dict[pb.index] = ip;
            if (pb.hit == 0) {
                if (++ip >= limit) break;
                continue;
            }
            d = pb.d;
        }
        const std::uint32_t c = ip - d;

        // Pending literals. One to three ride in the state bits of the match item before them
        // (there always is one: the first match follows at least four literals).
        const std::uint32_t t = ip - ii;
        if (t <= 18 && ip + 32 <= len) {
            // Without branches while the input has slack: 1 to 3 literals set the state bits,
            // 4 to 18 get their instruction byte; 24 bytes are copied either way, the excess
            // overwritten by what follows.
            const bool small = t <= 3;
            op[-2] = static_cast<std::uint8_t>(op[-2] | (small ? t : 0));
            op[0] = static_cast<std::uint8_t>(t - 3);
            std::uint8_t* const lit = op + !small;
            Copy8(lit, in + ii);
            Copy8(lit + 8, in + ii + 8);
            Copy8(lit + 16, in + ii + 16);
            op = lit + t;
        } else if (t != 0) {
            if (t <= 3) {
                op[-2] = static_cast<std::uint8_t>(op[-2] | t);
                std::memcpy(op, in + ii, 4);
                op += t;
            } else {
                op = PutLiteralRunWide(op, in + ii, t);
            }
        }

        // Match length: the first differing byte among 3 to 8 (the first three agree), else
        // open-ended up to the input's end. ip + 8 < n, so both 8-byte loads stay inside.
        std::uint32_t l;
        const std::uint64_t head = Load64(in + c) ^ Load64(in + ip);
        if (head != 0) {
            l = static_cast<std::uint32_t>(__builtin_ctzll(head)) >> 3;
        } else {
            l = 8;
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
            // All three forms are built and one is chosen without branches; 4 bytes are stored,
            // of which 2 or 3 count.
            const std::uint32_t e = d - kNearMax;
            const std::uint32_t close = ((l - 1) << 5) | (((d - 1) & 7) << 2) | (((d - 1) >> 3) << 8);
            const std::uint32_t near = (0x20 | (l - 2)) | ((d - 1) << 10);
            const std::uint32_t far = (0x10 | ((e & 0x4000) >> 11) | (l - 2)) | ((e << 10) & 0xFFFF00);
            const std::uint32_t isClose = 0u - static_cast<std::uint32_t>(d <= kCloseMax);
            const std::uint32_t isNear = 0u - static_cast<std::uint32_t>(d <= kNearMax);
            const std::uint32_t wide = far ^ ((far ^ near) & isNear);
            const std::uint32_t item = wide ^ ((wide ^ close) & isClose);
            std::memcpy(op, &item, 4);
            op += 3 + static_cast<std::int32_t>(isClose);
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
