#include "codecs/synlz/synlz.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/common.h"

namespace bb::synlz {
namespace {

using namespace bb::codecs;

constexpr int kSlots = 4096;
constexpr int kMaxMatch = 273;
// Enough to decode any group (control word plus 32 long matches) and to over-read a 32-byte literal copy.
constexpr std::ptrdiff_t kFastInputRoom = 4 + 32 * 3 + 32;
// Enough for a whole group of longest matches plus the over-write of the widest copy.
constexpr std::int32_t kFastOutputRoom = 32 * kMaxMatch + 32;

// Only the low 12 bits are kept, so the fourth byte of a 32-bit load never reaches the slot.
inline std::uint32_t SlotOf(std::uint32_t v) { return (v ^ (v >> 12)) & 0xFFF; }

// x > y ? a : b without a branch. Left to itself, the compiler branches around the computation
// of a, and in the decoder that branch follows no pattern. 64-bit, so that the result indexes a
// table without a widening move.
inline std::uint64_t SelectIfGreater(std::int64_t x, std::int64_t y, std::uint64_t a, std::uint64_t b) {
#if BB_CODECS_X86_64_ASM
    asm("cmpq %3, %2\n\tcmovgq %1, %0" : "+r"(b) : "r"(a), "r"(x), "re"(y) : "cc");
    return b;
#else
    const std::uint64_t m = 0u - static_cast<std::uint64_t>(x > y);
    return b ^ ((a ^ b) & m);
#endif
}

// The slots of the positions p and p + 1 from the four bytes at p: the second is the first's
// hash shifted by one byte.
inline std::uint64_t SlotMix(std::uint32_t v) { return v ^ (v >> 12); }

// Bit k set when a[k] == b[k], for k = 0..15.
inline std::uint32_t EqualMask16(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
#else
    std::uint32_t mask = 0;
    for (int k = 0; k < 16; ++k) mask |= static_cast<std::uint32_t>(a[k] == b[k]) << k;
    return mask;
#endif
}

// Number of equal bytes at a and b, counting from the start, at most max. Reads only below max.
// Out of line: inlined into the compressor's scan, GCC takes its starting count from a zero that
// the scan computes at every tested position and then spills that zero at every one of them.
[[gnu::noinline]] std::int32_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::int32_t max) {
    std::int32_t k = 0;
    while (k + 16 <= max) {
        const std::uint32_t equal = EqualMask16(a + k, b + k);
        if (equal != 0xFFFF) return k + TrailingZeros(~equal);
        k += 16;
    }
    return k + static_cast<std::int32_t>(codecs::CommonLength(a + k, b + k, static_cast<std::size_t>(max - k)));
}

}  // namespace

std::uint32_t SynLZCompressBound(std::uint32_t n) { return n + n / 8 + 16; }

std::uint32_t SynLZStoredLength(const std::uint8_t* block) { return BlockStoredLength(block); }

// The hot block routine stays one function: its input, output and table pointers and the control
// word live in registers across the literal and match paths, which calls between pieces would spill.
std::int32_t SynLZCompressBlock(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination) {
    if (n < 0) return -1;
    std::uint8_t* op = PutBlockHeader(destination, static_cast<std::uint32_t>(n));
    if (n == 0) return 2;

    std::uint8_t* control = op;
    op += 4;
    std::uint32_t bits = 0;
    std::uint32_t bit = 1;  // the bit of the next item; 0 once the group holds 32 items
    const auto nextItem = [&] {
        bit <<= 1;
        if (bit == 0) {
            Store32(control, bits);
            control = op;
            op += 4;
            bits = 0;
            bit = 1;
        }
    };

    // An empty slot holds position INT32_MAX, for which p - c is never positive, so the distance
    // test rejects it too. A value entry holds the eight bytes at its position (the first four
    // near the input's end), so that the lengths of most matches follow from the entry alone; the
    // value entries are cleared as well, since a test reads its entry before it knows whether the
    // slot is empty.
    std::int32_t positions[kSlots];
    std::uint64_t values[kSlots];
    std::fill(positions, positions + kSlots, INT32_MAX);
    std::fill(values, values + kSlots, 0);

    std::int32_t p = 0;
    // The probe of a tested position: its slot and the candidate there, entered before the test.
    struct Probe {
        std::uint64_t v, diff;  // the bytes at the tested position; the candidate's against them
        std::uint32_t s;
        std::int32_t c;
        // The candidate's three bytes agree and it lies at least 3 back.
        bool Matches(std::int32_t at) const { return (diff & 0xFFFFFF) == 0 && at - c >= 3; }
    };
    const auto probe = [&](std::uint64_t v) __attribute__((always_inline)) {
        const std::uint32_t s = SlotOf(static_cast<std::uint32_t>(v));
        const std::int32_t c = positions[s];
        const std::uint64_t diff = values[s] ^ v;
        positions[s] = p;
        values[s] = v;
        return Probe{v, diff, s, c};
    };
    // Up to here the eight bytes at a tested position and a 16-byte comparison after them stay
    // inside the input and below the length cap, so only matches of 25 bytes or more need the
    // general loop.
    const std::int32_t lastQuick = n - 25;
    // Writes the match at p with candidate c in slot s, whose bytes differ from p's by diff (the
    // first three agree), and moves past it.
    const auto quickMatch = [&](std::uint64_t diff, std::int32_t c, std::uint32_t s) __attribute__((always_inline)) {
        // The value entry settles matches of up to 7 bytes without touching the candidate's
        // bytes, which keeps their load off the path from one match to the next.
        std::int32_t length;
        if (diff != 0) [[likely]] {
            length = TrailingZeros(diff) >> 3;
        } else {
            const std::uint32_t equal = EqualMask16(source + c + 8, source + p + 8);
            length = equal != 0xFFFF
                         ? 8 + TrailingZeros(~equal)
                         : 24 + MatchLength(source + c + 24, source + p + 24, std::min(n - p - 25, kMaxMatch - 24));
        }
        // Both forms written without a branch: a short match's stray third byte lies inside
        // the bound and is overwritten by what follows.
        const std::uint32_t code = static_cast<std::uint32_t>(length) - 2;
        const bool isLong = code > 15;
        Store16(op, (s << 4) | (isLong ? 0 : code));
        op[2] = static_cast<std::uint8_t>(code - 16);
        op += 2 + isLong;
        p += length;
    };
    // One tested position; the match bit goes to the current control word.
    const auto quickStep = [&](std::uint32_t itemBit) __attribute__((always_inline)) {
        const Probe t = probe(Load64(source + p));
        if (t.Matches(p)) {
            bits |= itemBit;
            quickMatch(t.diff, t.c, t.s);
        } else {
            *op++ = static_cast<std::uint8_t>(t.v);
            ++p;
        }
    };
    // Whole groups while even 32 longest matches stay within the quick range: no per-item checks.
    // Here the next position's slot entries are read before the test of the current one, as if
    // it were a literal: when it is, the next test has its operands at hand, which shortens the
    // way back from a mispredicted test. Such an early read misses only the current position's
    // own store, which matters only when both share a slot; the next candidate is then the
    // current position, one byte back, which never matches.
    struct Peek {
        std::uint64_t v, cv;  // the bytes at the position and its candidate's value entry
        std::uint32_t s;
        std::int32_t c;
    };
    const auto peek = [&](std::int32_t at) __attribute__((always_inline)) {
        const std::uint64_t v = Load64(source + at);
        const std::uint32_t s = SlotOf(static_cast<std::uint32_t>(v));
        return Peek{v, values[s], s, positions[s]};
    };
    if (p <= lastQuick - 32 * kMaxMatch) {
        Peek cur = peek(p);
        do {
            std::uint32_t itemBit = 1;
            do {
                // Opaque to GCC, which would otherwise count the 32 rounds in a second variable
                // kept in memory: the item's bit is its own counter.
                asm("" : "+r"(itemBit));
                Peek next = peek(p + 1);
                positions[cur.s] = p;
                values[cur.s] = cur.v;
                const std::uint64_t diff = cur.cv ^ cur.v;
                if ((diff & 0xFFFFFF) == 0 && p - cur.c >= 3) {
                    bits |= itemBit;
                    if (diff != 0) [[likely]] {
                        // A match of 3 to 7 bytes, always the short form. The eight bytes after
                        // it are shifted together from the eight in hand and the eight that
                        // follow them, whose load does not wait for the length: one load fewer
                        // on the way to the next test.
                        const std::uint64_t after = Load64(source + p + 8);
                        const std::uint32_t shift = TrailingZeros(diff) & ~7u;  // 8 x length
                        const std::uint32_t length = shift >> 3;
                        Store16(op, (cur.s << 4) | (length - 2));
                        op += 2;
                        p += static_cast<std::int32_t>(length);
                        const std::uint64_t v = (cur.v >> shift) | (after << (64 - shift));
                        const std::uint32_t s = SlotOf(static_cast<std::uint32_t>(v));
                        cur = Peek{v, values[s], s, positions[s]};
                    } else {
                        quickMatch(diff, cur.c, cur.s);
                        cur = peek(p);
                    }
                } else {
                    *op++ = static_cast<std::uint8_t>(cur.v);
                    if (next.s == cur.s) next.c = p;
                    ++p;
                    cur = next;
                }
                itemBit <<= 1;
            } while (itemBit != 0);
            Store32(control, bits);
            control = op;
            op += 4;
            bits = 0;
        } while (p <= lastQuick - 32 * kMaxMatch);
    }
    while (p <= lastQuick) {
        quickStep(bit);
        nextItem();
    }
    const std::int32_t lastTested = n - 11;
    while (p <= lastTested) {
        const Probe t = probe(Load32(source + p));
        if (t.Matches(p)) {
            bits |= bit;
            // Capped at min(n - p - 1, 273): the last input byte is never covered nor read.
            const std::int32_t length =
                3 + MatchLength(source + t.c + 3, source + p + 3, std::min(n - p - 4, kMaxMatch - 3));
            const std::uint32_t code = static_cast<std::uint32_t>(length) - 2;
            if (code <= 15) {
                Store16(op, (t.s << 4) | code);
                op += 2;
            } else {
                Store16(op, t.s << 4);
                op[2] = static_cast<std::uint8_t>(code - 16);
                op += 3;
            }
            p += length;
        } else {
            *op++ = static_cast<std::uint8_t>(t.v);
            ++p;
        }
        nextItem();
    }
    while (p < n) {
        *op++ = source[p++];
        nextItem();
    }
    Store32(control, bits);
    return static_cast<std::int32_t>(op - destination);
}

// The table is kept as the format requires it at every lookup, but literal positions are entered
// lazily, right before the next lookup. The two orders agree: after any run of literals the
// per-literal rule has entered exactly the positions up to three before the output's end, and
// the table is read nowhere else.
// Kept whole for the same reason as the compressor: the decode loop's pointers and the lazy table
// position stay in registers from one token to the next.
std::int32_t SynLZDecompressBlock(const std::uint8_t* block, std::int32_t blockLength, std::uint8_t* destination,
                                  std::int32_t capacity) {
    if (block == nullptr || blockLength < 2 || capacity < 0) return -1;
    const std::uint8_t* ip = block;
    const std::uint8_t* const iend = block + blockLength;
    const std::uint32_t first = Load16(ip);
    if (first == 0) return 0;
    if (BlockHeaderLength(ip) > blockLength) return -1;
    const auto n = static_cast<std::int32_t>(BlockStoredLength(ip));
    ip += BlockHeaderLength(ip);
    if (n > capacity || destination == nullptr) return -1;

    std::uint8_t* const out = destination;
    // One spare entry past the slots takes the stores that a branch-free step must not make.
    constexpr std::uint64_t kSpare = kSlots;
    std::int32_t table[kSlots + 1];
    std::fill(table, table + kSlots, -1);
    std::ptrdiff_t done = 0;      // bytes produced
    std::ptrdiff_t entered = -1;  // positions up to here are entered (or lie inside a match)

    for (;;) {
        if (iend - ip >= kFastInputRoom && n - done >= kFastOutputRoom) {
            // A whole group without bound checks: the room tested above covers its largest input
            // and output, over-reads and over-writes of the wide copies included.
            // The match bits are taken lowest first by clearing them, which keeps the work that
            // carries from one match to the next to a single step; the literals before a match are
            // the gap since the previous one.
            std::uint64_t items = Load32(ip) | (std::uint64_t{1} << 32);  // bit 32 ends the group
            ip += 4;
            std::ptrdiff_t previous = -1;
            for (;;) {
                const std::ptrdiff_t at = TrailingZeros(items);
                const std::ptrdiff_t literals = at - previous - 1;
                previous = at;
                items &= items - 1;
                Copy16(out + done, ip);
                Copy16(out + done + 16, ip + 16);
                ip += literals;
                done += literals;
                if (items == 0) break;

                const std::uint64_t w = Load16(ip);
                const std::uint64_t slot = w >> 4;
                std::ptrdiff_t length;
                if ((w & 0xF) != 0) [[likely]] {
                    length = static_cast<std::ptrdiff_t>(w & 0xF) + 2;
                    ip += 2;
                } else {
                    length = ip[2] + 18;
                    ip += 3;
                }

                // Catch up with the literals before the lookup: positions up to three before the
                // match start. Most runs leave none, one or two, entered without a branch; the stores
                // that must not happen go to the spare entry.
                const std::ptrdiff_t waiting = done - 3 - entered;  // below 0 when a match just ended
                const std::ptrdiff_t next = entered + 1;
                const std::uint64_t mix = SlotMix(Load32(out + next));
                table[SelectIfGreater(waiting, 0, mix & 0xFFF, kSpare)] = static_cast<std::int32_t>(next);
                table[SelectIfGreater(waiting, 1, (mix >> 8) & 0xFFF, kSpare)] = static_cast<std::int32_t>(next + 1);
                if (waiting > 2) [[unlikely]] {
                    // Longer runs four positions to a load: eight bytes hold the slots of four.
                    // The last round sends the stores past the run to the spare entry, so that
                    // runs of up to six literals take one round whatever their length.
                    const std::ptrdiff_t last = done - 3;
                    std::ptrdiff_t q = next + 2;
                    if (waiting > 16) [[unlikely]] {
                        for (; q + 3 <= last; q += 4) {
                            const std::uint64_t bytes = Load64(out + q);
                            const std::uint64_t four = bytes ^ (bytes >> 12);
                            table[four & 0xFFF] = static_cast<std::int32_t>(q);
                            table[(four >> 8) & 0xFFF] = static_cast<std::int32_t>(q + 1);
                            table[(four >> 16) & 0xFFF] = static_cast<std::int32_t>(q + 2);
                            table[(four >> 24) & 0xFFF] = static_cast<std::int32_t>(q + 3);
                        }
                    }
                    for (; q <= last; q += 4) {
                        const std::uint64_t bytes = Load64(out + q);
                        const std::uint64_t four = bytes ^ (bytes >> 12);
                        const std::ptrdiff_t left = last - q;
                        table[four & 0xFFF] = static_cast<std::int32_t>(q);
                        table[SelectIfGreater(left, 0, (four >> 8) & 0xFFF, kSpare)] = static_cast<std::int32_t>(q + 1);
                        table[SelectIfGreater(left, 1, (four >> 16) & 0xFFF, kSpare)] =
                            static_cast<std::int32_t>(q + 2);
                        table[SelectIfGreater(left, 2, (four >> 24) & 0xFFF, kSpare)] =
                            static_cast<std::int32_t>(q + 3);
                    }
                }

                const std::ptrdiff_t from = table[slot];
                if (from < 0) return -1;
                std::uint8_t* to = out + done;
                const std::uint8_t* src = out + from;
                const std::ptrdiff_t distance = done - from;
                // The two positions before the match start end in its first two bytes, which are
                // read from the source rather than from the copy about to be stored.
                // Byte loads: the two bytes may come from two different stores (a match's copy and
                // the literal after it), which a wider load could not take from the store buffer.
                const std::uint64_t around =
                    SlotMix(out[done - 2] | (std::uint32_t{out[done - 1]} << 8) | (Load16(src) << 16));
                if (distance >= std::min<std::ptrdiff_t>(length, 16)) {
                    // 16-byte pieces, each read whole before it is stored, repeat the source
                    // exactly whenever it lies at least 16 back, and a single piece does so for a
                    // match that does not overlap itself.
                    Copy16(to, src);
                    for (std::ptrdiff_t k = 16; k < length; k += 16) Copy16(to + k, src + k);
                } else {
                    for (std::ptrdiff_t k = 0; k < length; ++k) to[k] = src[k];
                }
                // A position that must not be entered goes to the match's own slot instead, which
                // the next store overwrites: a select rather than a badly predicted branch.
                table[SelectIfGreater(waiting, -1, around & 0xFFF, slot)] = static_cast<std::int32_t>(done - 2);
                table[SelectIfGreater(waiting, -2, (around >> 8) & 0xFFF, slot)] = static_cast<std::int32_t>(done - 1);
                // Every entered position lies at least 3 back, so the match start begins with the
                // same three bytes as its source and belongs to the same slot.
                table[slot] = static_cast<std::int32_t>(done);
                done += length;
                entered = done - 1;
            }
            continue;
        }

        if (iend - ip < 4) return -1;
        std::uint32_t items = Load32(ip);
        ip += 4;
        if (ip == iend) break;
        for (int k = 0; k < 32; ++k, items >>= 1) {
            if ((items & 1) == 0) {
                if (done >= n) return -1;
                out[done++] = *ip++;
                if (ip == iend) goto finished;
                continue;
            }
            if (iend - ip < 2) return -1;
            const std::uint32_t w = Load16(ip);
            ip += 2;
            std::int32_t length = static_cast<std::int32_t>(w & 0xF) + 2;
            if (length == 2) {
                if (ip == iend) return -1;
                length = *ip++ + 18;
            }
            const auto enter = [&](std::ptrdiff_t q) {
                const std::uint8_t* b = out + q;
                table[SlotOf(b[0] | (b[1] << 8) | (b[2] << 16))] = static_cast<std::int32_t>(q);
            };
            while (entered < done - 3) enter(++entered);
            const std::ptrdiff_t from = table[w >> 4];
            if (from < 0 || length > n - done) return -1;
            if (done - from >= length) {
                std::memcpy(out + done, out + from, static_cast<std::size_t>(length));
            } else {
                for (std::ptrdiff_t j = 0; j < length; ++j) out[done + j] = out[from + j];
            }
            while (entered < done) enter(++entered);
            done += length;
            if (ip == iend) goto finished;
            entered = done - 1;
        }
    }
finished:
    return done == n ? n : -1;
}

}  // namespace bb::synlz
