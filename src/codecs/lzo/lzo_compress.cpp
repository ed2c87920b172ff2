// LZO compressor: single pass, greedy, one hashed dictionary slot per tested position and at
// most one second probe. No room checks: the destination holds LzoCompressBound(n) bytes, and
// the few stores that reach past an item's end stay inside that slack.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "codecs/common.h"
#include "codecs/lzo/lzo.h"
#include "codecs/lzo/lzo_internal.h"

#if BB_CODECS_X86_64_ASM
#include <immintrin.h>
#define BB_LZO_HASH_LANES 1
#endif

namespace bb::lzo {
namespace {

using namespace bb::codecs;

constexpr std::uint32_t kDictSize = 1u << 14;
constexpr std::uint32_t kCloseMax = 0x800;  // farthest close match
constexpr std::uint32_t kNearMax = 0x4000;  // farthest near match
constexpr std::uint32_t kFarMax = 0xBFFF;   // farthest match of all

// Length extension for r >= 1: a 00 byte for every 255 while more than 255 is left, then the rest.
inline std::uint8_t* PutExtension(std::uint8_t* op, std::uint32_t r) {
    if (r > 255) [[unlikely]] {
        const std::uint32_t zeros = (r - 1) / 255;
        std::memset(op, 0, zeros);
        op += zeros;
        r -= 255 * zeros;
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

struct LongMatch {
    std::uint8_t* op;  // past the item
    std::uint32_t length;
};

// A match of 9 bytes or more starting at ip with candidate c at distance d, whose first `agreed`
// bytes (at least 9) are known to agree: finds its length and writes its item. Kept out of line:
// most matches are shorter.
[[gnu::noinline]] LongMatch PutLongMatch(const std::uint8_t* in, std::uint32_t len, std::uint32_t ip, std::uint32_t c,
                                         std::uint32_t d, std::uint32_t agreed, std::uint8_t* op) {
    const std::uint32_t l =
        agreed + static_cast<std::uint32_t>(CommonLength(in + c + agreed, in + ip + agreed, len - ip - agreed));
    if (d <= kNearMax) {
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
    return {op, l};
}

}  // namespace

std::uint32_t LzoCompressBound(std::uint32_t n) { return n + (n >> 3) + 71; }

namespace {

// x <= kLimit ? a : b, as a cmov.
template <std::uint32_t kLimit, typename T>
inline T SelectIfAtMost(std::uint32_t x, T a, T b) {
#if BB_CODECS_X86_64_ASM
    asm("cmpl %2, %1\n\tcmovbe %3, %0" : "+r"(b) : "r"(x), "i"(kLimit), "r"(a) : "cc");
    return b;
#else
    return x <= kLimit ? a : b;
#endif
}

// The bytes of a candidate at distance d that must agree with the tested position: all four
// from kCloseMax + 1 to kFarMax back, else the first three (a candidate farther back fails its
// distance test anyway). The x86-64 forms below fold it into their own compares; they are written
// as cmov because, left to itself, the compiler branches, and these outcomes follow no pattern.
[[maybe_unused]] inline std::uint32_t AgreeMask(std::uint32_t d) {
    return d - (kCloseMax + 1) <= kFarMax - kCloseMax - 1 ? ~0u : 0xFFFFFFu;
}

// Moves to the second probe's slot and entry when the first candidate, at distance d, lies more
// than kCloseMax back (within reach) and its fourth byte differs (f, that byte's difference, is
// nonzero): only then does the fourth byte count.
inline void SelectSecondProbe(std::uint32_t d, std::uint32_t f, std::uint64_t& e, std::uint64_t& i, std::uint64_t e2,
                              std::uint64_t i2) {
#if BB_CODECS_X86_64_ASM
    // The compare's borrow masks f: the flags of that AND decide.
    std::uint32_t r = d - (kCloseMax + 1);
    asm("cmpl %4, %2\n\tsbbl %2, %2\n\tandl %3, %2\n\tcmovnzq %5, %0\n\tcmovnzq %6, %1"
        : "+r"(e), "+r"(i), "+r"(r)
        : "r"(f), "i"(kFarMax - kCloseMax), "r"(e2), "r"(i2)
        : "cc");
#else
    if ((f << 24 & AgreeMask(d)) != 0) {
        e = e2;
        i = i2;
    }
#endif
}

// Whether the selected candidate fails: bytes that must agree differ, or it lies too far back.
// d - (kCloseMax + 1), compared once, tells all three ranges apart: unsigned, at most
// kFarMax - kCloseMax - 1 exactly for a candidate where all four bytes count; signed, above that
// exactly for one too far back (d stays below 2^31), whose difference is then made nonzero.
inline bool MatchMisses(std::uint32_t x, std::uint32_t d) {
#if BB_CODECS_X86_64_ASM
    std::uint32_t m = d - (kCloseMax + 1);
    asm("cmpl %2, %0\n\tcmovge %3, %1\n\tsbbl %0, %0" : "+r"(m), "+r"(x) : "i"(kFarMax - kCloseMax), "r"(1u) : "cc");
    m |= 0xFFFFFF;
#else
    const std::uint32_t m = AgreeMask(d);
    if (d > kFarMax) x = 1;
#endif
    return (x & m) != 0;
}

#if defined(BB_LZO_HASH_LANES)
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));

// An index needs only 14 bits of h + (h >> 5), so it is summed from those two terms cut to
// 16 bits: h's low bits come from bytes 0 to 2, the bits of h >> 5 from all four. Lane k is the
// index of the position whose bytes 0 and 1 are lane k of w01, bytes 2 and 3 lane k of w23.
// (Vectors go by reference: by value, 32-byte ones would change the ABI of a function built
// without AVX.)
template <typename V>
[[gnu::always_inline]] inline void HashLanes(const V& w01, const V& w23, V& index) {
    const V b0 = w01 & 0xFF;
    const V low = b0 ^ ((w01 >> 3) & 0x1FE0) ^ (w23 << 10);
    const V high = (b0 >> 5) ^ (w01 >> 8) ^ ((w23 << 5) & 0x1FE0) ^ ((w23 << 3) & 0xF800);
    index = (low + high) & 0x3FFF;
}

// The indices of count positions from p into out, count a multiple of 16 and count + 3 bytes
// readable from p.
void HashRunSse2(const std::uint8_t* p, std::uint32_t count, std::uint16_t* out) {
    const auto load = [p](std::uint32_t at) {
        return (Lanes8)_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    };
    for (std::uint32_t k = 0; k < count; k += 16) {
        Lanes8 even, odd;  // positions k, k + 2, ..., k + 14 and k + 1, ..., k + 15
        HashLanes(load(k), load(k + 2), even);
        HashLanes(load(k + 1), load(k + 3), odd);
        const __m128i e = (__m128i)even, o = (__m128i)odd;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi16(e, o));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), _mm_unpackhi_epi16(e, o));
    }
}

// As HashRunSse2, count a multiple of 32, where the processor has AVX2.
__attribute__((target("avx2"))) void HashRunAvx2(const std::uint8_t* p, std::uint32_t count, std::uint16_t* out) {
    for (std::uint32_t k = 0; k < count; k += 32) {
        // Loads written out: a lambda would not take this function's target.
        const Lanes16 w0 = (Lanes16)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        const Lanes16 w1 = (Lanes16)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + 1));
        const Lanes16 w2 = (Lanes16)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + 2));
        const Lanes16 w3 = (Lanes16)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + 3));
        Lanes16 even, odd;
        HashLanes(w0, w2, even);
        HashLanes(w1, w3, odd);
        const __m256i e = (__m256i)even, o = (__m256i)odd;
        // Each 128-bit half interleaves on its own: positions 0-7 and 16-23, then 8-15 and 24-31.
        const __m256i lo = _mm256_unpacklo_epi16(e, o), hi = _mm256_unpackhi_epi16(e, o);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}
#endif

struct CoreState {
    std::uint32_t ip, ii;
    std::uint8_t* op;
};

// The distance given to an empty slot: too far back, and below 2^31 like every distance.
constexpr std::uint32_t kStale = 0x7FFFFFFF;

// Tests positions from st.ip on while ip < stop, writing the items found. A slot holds the
// position in its low half and the four input bytes there in its high half, so a test reads the
// candidate's bytes along with its position instead of waiting on a second load from the input.
// Empty slots hold 0, a position that is never entered. Early (ip may be at most kFarMax) its
// distance would pass, so there an empty slot is told apart explicitly; from kFarMax + 1 on, its
// distance fails by itself and the loop does without that test.
// The hot scan stays one function: it is the match search itself, and its dictionary, input and
// literal-run pointers stay in registers across the emit paths.
template <bool kEarly>
inline void ScanPositions(const std::uint8_t* in, std::uint32_t len, std::uint32_t stop, std::uint64_t* dict,
                          CoreState& st) {
    std::uint32_t ip = st.ip, ii = st.ii;
    std::uint8_t* op = st.op;
    // One tested position: both probes are made and one is selected without branches (on data
    // with few matches the outcomes are unpredictable, and mispredictions cost more than the
    // second probe's loads). The whole entry is selected, and the distance and differing bits
    // are then taken from it once. Enters ip, gives the candidate's distance in d and whether it
    // fails.
    auto misses = [dict](std::uint32_t ip, std::uint32_t cur, std::uint64_t i1, std::uint32_t& d) {
        const std::uint64_t i2 = LzoSecondProbeIndex(static_cast<std::uint32_t>(i1));
        // The distance of entry e; early on an empty slot's is made too far (later it is by itself).
        const auto distance = [ip](std::uint64_t e) {
            const std::uint32_t v = static_cast<std::uint32_t>(e);
            return kEarly && v == 0 ? kStale : ip - v;
        };
        std::uint64_t e = dict[i1];
        const std::uint64_t e2 = dict[i2];
        // A first candidate more than kCloseMax back whose fourth byte differs sends the test to
        // the second slot (and only then is the fourth byte among those that count).
        std::uint64_t i = i1;
        const std::uint64_t entry = ip | (std::uint64_t{cur} << 32);
        SelectSecondProbe(distance(e), static_cast<std::uint32_t>((e ^ entry) >> 56), e, i, e2, i2);
        dict[i] = entry;
        d = distance(e);
        const std::uint32_t x = static_cast<std::uint32_t>((e ^ entry) >> 32);
        return MatchMisses(x, d);
    };

    if (ip >= stop) return;
    // ahead[k] is the index of position aheadFrom + k, for positions below aheadEnd. Positions
    // asked for only grow.
    std::uint16_t ahead[kLzoAhead];
    std::uint32_t aheadFrom = 0, aheadEnd = 0;
    for (;;) {
        // The slot of the position two ahead is fetched early, for when this one and the next do
        // not match.
        if (ip + 2 >= aheadEnd) [[unlikely]] {
            aheadFrom = ip;
            aheadEnd = ip + LzoHashAhead(in, len, ip, ahead);
        }
        __builtin_prefetch(dict + ahead[ip + 2 - aheadFrom]);
        std::uint32_t d;
        if (misses(ip, Load32(in + ip), ahead[ip - aheadFrom], d)) {
            if (++ip >= stop) break;
            continue;
        }
        const std::uint32_t c = ip - d;

        // Pending literals. One to three ride in the state bits of the match item before them
        // (there always is one: the first match follows at least four literals).
        const std::uint32_t t = ip - ii;
        if (t <= 18 && ip + 32 <= len) [[likely]] {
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
        // open-ended up to the input's end. ip + 8 < n, so bytes 1 to 8 are loaded in one go.
        const std::uint64_t head = Load64(in + c + 1) ^ Load64(in + ip + 1);
        if (head != 0) {
            // 3 to 8 bytes: all three forms are built and one is chosen without branches; 4
            // bytes are stored, of which 2 or 3 count.
            const std::uint32_t l = (static_cast<std::uint32_t>(__builtin_ctzll(head)) >> 3) + 1;
            const std::uint32_t e = d - kNearMax;
            const std::uint32_t close = ((l - 1) << 5) | (((d - 1) & 7) << 2) | (((d - 1) >> 3) << 8);
            const std::uint32_t near = (0x20 | (l - 2)) | ((d - 1) << 10);
            const std::uint32_t far = (0x10 | ((e & 0x4000) >> 11) | (l - 2)) | ((e << 10) & 0xFFFF00);
            const std::uint32_t item = SelectIfAtMost<kCloseMax>(d, close, SelectIfAtMost<kNearMax>(d, near, far));
            std::memcpy(op, &item, 4);
            op += SelectIfAtMost<kCloseMax>(d, std::uint64_t{2}, std::uint64_t{3});
            ip += l;
        } else {
            // 9 to 32 bytes within near reach are the common long case: up to three more 8-byte
            // compares decide them here (their item needs no extension); longer or far ones go
            // out of line.
            std::uint64_t tail = 0;
            std::uint32_t base = 9;  // where tail's eight bytes start; all before it agree
            if (ip + 33 <= len) [[likely]] {
                tail = Load64(in + c + 9) ^ Load64(in + ip + 9);
                if (tail == 0) {
                    tail = Load64(in + c + 17) ^ Load64(in + ip + 17);
                    base = 17;
                    if (tail == 0) {
                        tail = Load64(in + c + 25) ^ Load64(in + ip + 25);
                        base = 25;
                    }
                }
            }
            if (tail != 0 && d <= kNearMax) {
                const std::uint32_t l = (static_cast<std::uint32_t>(__builtin_ctzll(tail)) >> 3) + base;
                const std::uint32_t item = (0x20 | (l - 2)) | ((d - 1) << 10);
                std::memcpy(op, &item, 4);
                op += 3;
                ip += l;
            } else {
                // The bytes compared here are not compared again.
                const std::uint32_t agreed = tail != 0 || ip + 33 > len ? base : 33;
                const LongMatch m = PutLongMatch(in, len, ip, c, d, agreed, op);
                op = m.op;
                ip += m.length;
            }
        }
        ii = ip;
        if (ip >= stop) break;
    }
    st = {ip, ii, op};
}

}  // namespace

// Hashing the positions ahead keeps the hash off the way from one tested position to the next.
// Where most positions lie inside matches this hashes many in vain, but a lane costs far less
// than a hash in general registers. Kept out of line: it runs once per kLzoAhead positions.
[[gnu::noinline]] std::uint32_t LzoHashAhead(const std::uint8_t* in, std::uint32_t len, std::uint32_t q,
                                             std::uint16_t* out, bool wide) {
    const std::uint32_t count = std::min(kLzoAhead, len - 3 - q);
    std::uint32_t k = 0;
#if defined(BB_LZO_HASH_LANES)
    // Whole rounds of lanes; their loads end 3 bytes past the last position, inside the input.
    const std::uint32_t whole = count & ~31u;
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (wide && hasAvx2) {
        HashRunAvx2(in + q, whole, out);
    } else {
        HashRunSse2(in + q, whole, out);
    }
    k = whole;
#else
    (void)wide;
#endif
    for (; k < count; ++k) out[k] = static_cast<std::uint16_t>(LzoDictIndex(in + q + k));
    return count;
}

LzoCoreResult LzoCompressCore(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination) {
    std::unique_ptr<std::uint64_t[]> dict(new std::uint64_t[kDictSize]);
    std::memset(dict.get(), 0, kDictSize * sizeof(std::uint64_t));
    const std::uint32_t len = static_cast<std::uint32_t>(n);
    const std::uint32_t limit = len - 9;
    CoreState st{4, 0, destination};
    ScanPositions<true>(source, len, std::min(limit, kFarMax + 1), dict.get(), st);
    ScanPositions<false>(source, len, limit, dict.get(), st);
    return {static_cast<std::int32_t>(st.op - destination), static_cast<std::int32_t>(len - st.ii)};
}

std::int32_t LzoCompressBlock(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination) {
    const std::uint32_t len = static_cast<std::uint32_t>(n);
    std::uint8_t* op = PutBlockHeader(destination, len);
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

}  // namespace bb::lzo
