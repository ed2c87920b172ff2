// LZO decompressor: one pass over the body as a state machine (Start, AnyItem, MatchOnly).
// Every length is bounded by what is left of the block and of the output before it is used;
// copies go wide while both sides have slack and byte-exact near the ends.
#include <array>
#include <cstring>

#include "codecs/common.h"
#include "codecs/lzo/lzo.h"
#include "codecs/lzo/lzo_internal.h"

namespace bb::lzo {
namespace {

using namespace bb::codecs;

// Room the fast path needs on both sides: a literal run without a length extension, the match
// after it, its state literals, the next instruction byte and the overshoot of the wide copies.
constexpr std::ptrdiff_t kSlack = 80;

// Lengths of the matches without a length extension, by instruction byte; 0 for literal runs
// and for the matches whose length follows in an extension.
constexpr auto kMatchLength = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 16; b < 256; ++b) {
        if (b >= 64) {
            table[b] = static_cast<std::uint8_t>((b >> 5) + 1);
        } else {
            const unsigned low = b & (b >= 32 ? 31u : 7u);
            table[b] = static_cast<std::uint8_t>(low == 0 ? 0 : low + 2);
        }
    }
    return table;
}();

// What a near or far match adds to the distance field of its word, by instruction byte.
constexpr auto kDistanceBase = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 16; b < 64; ++b) table[b] = static_cast<std::uint16_t>(b >= 32 ? 1 : 0x4000 + ((b & 8u) << 11));
    return table;
}();

// For a distance d below 8, the smallest multiple of d that is at least 4, and at least 8: a
// pattern of period d repeats from that far back, and a wide copy from there reads only bytes
// already written.
constexpr std::uint8_t kRepeat4[8] = {0, 4, 4, 6, 4, 5, 6, 7};
constexpr std::uint8_t kRepeat8[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Reads a length extension: 00 bytes worth 255 each, closed by a byte of 1 to 255. 64-bit, so a
// run of zeros as long as any block cannot overflow. Returns false when the block ends first.
inline bool ReadExtension(const std::uint8_t*& ip, const std::uint8_t* ipEnd, std::uint64_t& value) {
    const std::uint8_t* const zeros = ip;
    while (ip != ipEnd && *ip == 0) ++ip;
    if (ip == ipEnd) return false;
    value = 255 * static_cast<std::uint64_t>(ip - zeros) + *ip;
    ++ip;
    return true;
}

// 8-byte pieces from `from` on to op on until op reaches end (at least one). Each piece reads only
// bytes already final when from lies at least 8 behind op.
inline void CopyPieces8(std::uint8_t* op, const std::uint8_t* from, const std::uint8_t* end) {
    do {
        Copy8(op, from);
        op += 8;
        from += 8;
    } while (op < end);
}

// Copies l bytes from d bytes back, front to back (a short distance repeats with period d).
// avail is the room left in the output, at least l; the chunked paths may write up to 15 bytes
// past the match, inside that room.
inline void CopyMatch(std::uint8_t* op, std::size_t d, std::size_t l, std::size_t avail) {
    const std::uint8_t* from = op - d;
    std::uint8_t* const end = op + l;
    if (avail >= l + 16) {
        if (d >= 16) {
            do {
                Copy16(op, from);
                op += 16;
                from += 16;
            } while (op < end);
            return;
        }
        if (d >= 8) {
            // Sequential 8-byte steps read only bytes already final, as d >= 8.
            Copy8(op, from);
            Copy8(op + 8, from + 8);
            if (l > 16) CopyPieces8(op + 16, from + 16, end);
            return;
        }
        if (d == 1) {
            std::memset(op, op[-1], l);
            return;
        }
        if (l >= 16) {
            // Eight bytes one by one, then the same pattern from a multiple of d at least 8 back.
            for (int k = 0; k < 8; ++k) op[k] = from[k];
            op += 8;
            CopyPieces8(op, op - d * (1 + 8 / d), end);
            return;
        }
    }
    while (op != end) *op++ = *from++;
}

}  // namespace

std::uint32_t LzoStoredLength(const std::uint8_t* block) { return BlockStoredLength(block); }

// The hot block routine stays one function: the state machine over the instruction kinds jumps
// between its cases with the input and output pointers in registers, which calls would spill.
std::int32_t LzoDecompressBlock(const std::uint8_t* block, std::int32_t blockLength, std::uint8_t* destination,
                                std::int32_t capacity) {
    if (block == nullptr || blockLength < 2 || capacity < 0) return -1;
    if ((block[0] | block[1]) == 0) return 0;
    const int header = BlockHeaderLength(block);
    if (header > blockLength) return -1;
    const std::uint32_t n = LzoStoredLength(block);
    if (n > static_cast<std::uint32_t>(capacity)) return -1;

    const std::uint8_t* ip = block + header;
    const std::uint8_t* const ipEnd = block + blockLength;
    if (!LzoBodyCanFill(n, ipEnd - ip)) return -1;
    std::uint8_t* op = destination;
    std::uint8_t* const opEnd = destination + n;

    std::uint64_t t;  // literal count, or match length
    std::uint64_t d;  // match distance
    std::size_t s;    // state literals
    unsigned b;       // instruction byte

    // Start: a first byte above 17 opens a literal run of b - 17 bytes; any other byte is read as
    // the first item.
    if (ip == ipEnd) goto body_end;
    if (*ip > 17) {
        t = *ip++ - 17u;
        goto literals;
    }
    s = 0;
    b = *ip++;
    goto item;

literals:
    if (t > static_cast<std::uint64_t>(ipEnd - ip) || t > static_cast<std::uint64_t>(opEnd - op)) goto fail;
    if (t <= 32 && ipEnd - ip >= 32 && opEnd - op >= 32) {
        Copy16(op, ip);
        Copy16(op + 16, ip + 16);
    } else {
        std::memcpy(op, ip, t);
    }
    op += t;
    ip += t;
    // Only a match may follow literals.
    if (ip == ipEnd) goto body_end;
    b = *ip++;
    if (b < 16) goto fail;

item:
    // b is the instruction byte just read; s != 0 when only a match may come.
    while (ipEnd - ip >= kSlack && opEnd - op >= kSlack) {
        // Fast path: a short literal run, the match after it, the match's state literals and the
        // next instruction byte lie inside the block, and the wide copies of all of them fit in
        // the output. The state bits are taken from the bytes already read.
        if (b < 16) {
            // A literal run without a length extension, where one may come.
            if ((b == 0) | (s != 0)) break;
            Copy16(op, ip);
            Copy16(op + 16, ip + 16);
            op += b + 3;
            ip += b + 3;
            b = *ip++;
            if (b < 16) goto fail;  // a literal run is followed by a match
        }

        // The three match forms are decoded side by side and one is selected with masks: the
        // kind of the next item is as good as random on most data.
        t = kMatchLength[b];
        if (t == 0) goto match_checked;
        const std::uint32_t w = ip[0] | (std::uint32_t{ip[1]} << 8);
        const std::uint32_t close = 0u - static_cast<std::uint32_t>(b >= 64);
        const std::uint32_t dClose = ((b >> 2) & 7) + ((w & 0xFF) << 3) + 1;
        const std::uint32_t dWide = (w >> 2) + kDistanceBase[b];
        d = dWide ^ ((dWide ^ dClose) & close);
        s = (w ^ ((w ^ b) & close)) & 3u;
        ip += 2 + static_cast<std::int32_t>(close);
        if (d > static_cast<std::uint64_t>(op - destination)) goto fail;
        const std::uint8_t* from = op - d;
        if (d >= 16) {
            Copy16(op, from);
            Copy16(op + 16, from + 16);
            if (t > 32) Copy16(op + 32, from + 32);
        } else {
            // Eight bytes first, then 8-byte steps from a source at least 8 bytes back.
            if (d >= 8) {
                Copy8(op, from);
                from += 8;
            } else {
                op[0] = from[0];
                op[1] = from[1];
                op[2] = from[2];
                op[3] = from[3];
                std::memcpy(op + 4, op + 4 - kRepeat4[d], 4);
                from = op + 8 - kRepeat8[d];
            }
            if (t > 8) CopyPieces8(op + 8, from, op + t);
        }
        op += t;
        std::memcpy(op, ip, 4);
        op += s;
        ip += s;
        b = *ip++;
    }
    if (b >= 16) goto match_checked;
    if (s != 0) goto fail;  // after state literals only a match may come
    if (b != 0) {
        t = b + 3;
    } else {
        if (!ReadExtension(ip, ipEnd, t)) goto fail;
        t += 18;
    }
    goto literals;

match_checked:
    if (b >= 64) {
        if (ip == ipEnd) goto fail;
        t = (b >> 5) + 1;
        d = ((b >> 2) & 7) + (std::uint64_t{*ip++} << 3) + 1;
        if (d >= 8 && d <= static_cast<std::uint64_t>(op - destination) && opEnd - op >= 8) {
            // A close match is at most 8 bytes: one wide copy while the output has room.
            Copy8(op, op - d);
            op += t;
            goto state_bits;
        }
    } else {
        if (b >= 32) {
            t = b & 31;
            if (t == 0) {
                if (!ReadExtension(ip, ipEnd, t)) goto fail;
                t += 33;
            } else {
                t += 2;
            }
        } else {
            t = b & 7;
            if (t == 0) {
                if (!ReadExtension(ip, ipEnd, t)) goto fail;
                t += 9;
            } else {
                t += 2;
            }
        }
        if (ipEnd - ip < 2) goto fail;
        const std::uint32_t w = ip[0] | (std::uint32_t{ip[1]} << 8);
        ip += 2;
        d = b >= 32 ? (w >> 2) + 1 : 0x4000 + ((b & 8u) << 11) + (w >> 2);
    }
    if (d > static_cast<std::uint64_t>(op - destination)) goto fail;
    {
        const std::size_t avail = static_cast<std::size_t>(opEnd - op);
        const std::size_t l = t < avail ? static_cast<std::size_t>(t) : avail;
        CopyMatch(op, static_cast<std::size_t>(d), l, avail);
        op += l;
    }

state_bits:
    // State bits: the two low bits of the byte two places back, in every match form; that many
    // literals follow. The state only matters when the next byte is below 16.
    s = ip[-2] & 3u;
    if (ipEnd - ip >= 4 && opEnd - op >= 4) {
        std::memcpy(op, ip, 4);
    } else {
        if (s > static_cast<std::size_t>(ipEnd - ip) || s > static_cast<std::size_t>(opEnd - op)) goto fail;
        for (std::size_t k = 0; k < s; ++k) op[k] = ip[k];
    }
    op += s;
    ip += s;
    if (ip == ipEnd) goto body_end;
    b = *ip++;
    goto item;

body_end:
    if (op != opEnd) goto fail;
    return static_cast<std::int32_t>(n);

fail:
    return -1;
}

}  // namespace bb::lzo
