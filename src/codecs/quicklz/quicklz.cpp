// The block codec behind quicklz.h. Plain C++ over byte buffers with no use of the C++ runtime,
// so that the shared library needs nothing beyond libc.
#include "codecs/quicklz/quicklz.h"

#include <stdint.h>
#include <string.h>

#include "codecs/common.h"

namespace bb::qlz {
namespace {

using namespace bb::codecs;

constexpr unsigned char kMagic = 0xB4;  // the first byte of a stored block; compressed blocks add 1
constexpr unsigned char kCompressed = 1;
constexpr size_t kHeaderSize = 9;
constexpr size_t kMaxOverhead = 400;

constexpr unsigned kMinMatch = 4;
constexpr unsigned kHashLogMax = 14;
constexpr unsigned kHashLogMin = 8;
constexpr uint32_t kMaxOffset = 1u << 24;
constexpr uint32_t kRepStart = 1;
// Inputs shorter than this are always stored: too short to pay for a token.
constexpr size_t kMinCompressInput = 16;
// Matches are searched only while this many bytes remain, so the search reads 8 bytes freely.
constexpr size_t kSearchTail = 12;
// Miss count after which the search starts to skip ahead in incompressible stretches.
constexpr unsigned kSkipTrigger = 6;

// Token: bits 7-5 literal count (7: more in extension bytes), bits 4-3 offset kind, bits 2-0
// match length minus 4 (7: more in extension bytes).
enum OffsetKind : unsigned { kRepeat = 0, kOffset1 = 1, kOffset2 = 2, kOffset3 = 3 };
constexpr unsigned kLiteralField = 7;
constexpr unsigned kMatchField = 7;
// Little-endian masks that keep an offset kind's bytes of a 4-byte load.
constexpr uint32_t kOffsetMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
// Room past the current positions in which the decoder moves 32 bytes without further checks.
constexpr ptrdiff_t kSlack = 40;

// The state area holds the hash table of input positions, from the first 4-byte boundary on. The
// part a call uses is cleared at its start, so no candidate ever comes from an earlier call and
// the block depends on the input alone, whatever the area held.
constexpr size_t kTableBytes = sizeof(uint32_t) << kHashLogMax;
constexpr size_t kStateSize = kTableBytes + sizeof(uint32_t) - 1;

// Hashes the next 6 bytes: candidates then mostly match that far, which keeps 4- and 5-byte
// matches (that barely pay for their token) out and the search fast.
inline uint32_t Hash(const unsigned char* p, unsigned hashLog) {
    return uint32_t(((Load64(p) << 16) * 0x9E3779B185EBCA87ull) >> (64 - hashLog));
}

inline unsigned char* PutExtension(unsigned char* op, size_t rest) {
    while (rest >= 255) {
        *op++ = 255;
        rest -= 255;
    }
    *op++ = static_cast<unsigned char>(rest);
    return op;
}

inline bool IsBlock(const unsigned char* header) { return (header[0] & ~kCompressed) == kMagic; }

size_t WriteStored(const unsigned char* src, unsigned char* dst, size_t n) {
    dst[0] = kMagic;
    Store32(dst + 1, static_cast<uint32_t>(n + kHeaderSize));
    Store32(dst + 5, static_cast<uint32_t>(n));
    if (n) memcpy(dst + kHeaderSize, src, n);
    return n + kHeaderSize;
}

uint32_t* ClearTable(char* state, unsigned hashLog) {
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(state) % sizeof(uint32_t);
    char* const first = misalignment ? state + sizeof(uint32_t) - misalignment : state;
    memset(first, 0, sizeof(uint32_t) << hashLog);
    return reinterpret_cast<uint32_t*>(first);
}

// Encodes src[0, n) into out; returns the payload length, or 0 when it would pass n bytes.
// kFar: the input is longer than the largest offset, so candidates are also checked for reach.
// The hot block routine stays one function: the control word, its bit count and the three
// pointers live in registers across the literal and match paths.
template <bool kFar>
size_t CompressPayload(const unsigned char* src, size_t n, unsigned char* out, uint32_t* table, unsigned hashLog) {
    const unsigned char* const start = src;
    const unsigned char* const end = src + n;
    const unsigned char* const searchEnd = end - kSearchTail;
    const unsigned char* const matchLimit = end;
    unsigned char* op = out;
    // Every sequence is checked to end before this point, with 16 bytes to spare for the wide
    // literal move, so nothing is written more than n + 32 bytes past out.
    unsigned char* const outLimit = out + n;
    const unsigned char* anchor = src;
    const unsigned char* ip = src;
    uint32_t rep = kRepStart;

    table[Hash(ip, hashLog)] = 0;
    ++ip;
    for (;;) {
        // Find the next match: first the last offset, then the hash table's candidate.
        // The next position's hash is computed before the current one is tested, so the table
        // loads overlap.
        const unsigned char* ref;
        {
            if (ip > searchEnd) goto last_literals;
            unsigned misses = 1u << kSkipTrigger;
            const unsigned char* next = ip;
            uint32_t h = Hash(ip, hashLog);
            for (;;) {
                const unsigned char* const cur = next;
                next += misses++ >> kSkipTrigger;
                if (next > searchEnd) goto last_literals;
                const uint32_t nextHash = Hash(next, hashLog);
                const uint32_t pos = uint32_t(cur - start);
                const uint32_t candidate = table[h];
                table[h] = pos;
                h = nextHash;
                const uint32_t here = Load32(cur);
                if (Load32(cur - rep) == here) {
                    ip = cur;
                    ref = cur - rep;
                    break;
                }
                // Every entry is a position of this call before cur; an empty one reads as 0.
                if ((!kFar || pos - candidate <= kMaxOffset) && Load32(start + candidate) == here) {
                    ip = cur;
                    ref = start + candidate;
                    break;
                }
            }
        }
        // Grow the match backwards over literals that also match.
        while (ip > anchor && ref > start && ip[-1] == ref[-1]) {
            --ip;
            --ref;
        }
        {
            const size_t length =
                kMinMatch + CommonLength(ref + kMinMatch, ip + kMinMatch, size_t(matchLimit - (ip + kMinMatch)));
            const size_t literals = size_t(ip - anchor);
            const uint32_t offset = uint32_t(ip - ref);
            if (op + literals + literals / 255 + 16 + length / 255 > outLimit) return 0;

            const unsigned kind = offset == rep ? kRepeat : 1u + (offset > 256) + (offset > 65536);

            unsigned char* const token = op++;
            unsigned litField = literals < kLiteralField ? unsigned(literals) : kLiteralField;
            if (litField == kLiteralField) op = PutExtension(op, literals - kLiteralField);
            // The room check above leaves 16 bytes of slack past the literals on the output side.
            if (literals <= 16 && end - anchor >= 16) Copy16(op, anchor);
            else memcpy(op, anchor, literals);
            op += literals;

            // All four bytes are written; the kind says how many of them count.
            Store32(op, offset - 1);
            op += kind;
            const size_t extra = length - kMinMatch;
            unsigned matchField = extra < kMatchField ? unsigned(extra) : kMatchField;
            if (matchField == kMatchField) op = PutExtension(op, extra - kMatchField);
            *token = static_cast<unsigned char>(litField << 5 | kind << 3 | matchField);

            rep = offset;
            ip += length;
            anchor = ip;
        }
        if (ip > searchEnd) break;
        // Remember a position inside the match so that nearby repeats find it.
        table[Hash(ip - 2, hashLog)] = uint32_t(ip - 2 - start);
    }

last_literals : {
    const size_t literals = size_t(end - anchor);
    if (op + literals + literals / 255 + 2 > outLimit) return 0;
    const unsigned litField = literals < kLiteralField ? unsigned(literals) : kLiteralField;
    *op++ = static_cast<unsigned char>(litField << 5);
    if (litField == kLiteralField) op = PutExtension(op, literals - kLiteralField);
    memcpy(op, anchor, literals);
    op += literals;
}
    return size_t(op - out);
}

// Reads an extension run onto length; false when the input ends or the length passes limit.
inline bool GetExtension(const unsigned char*& ip, const unsigned char* end, size_t& length, size_t limit) {
    for (;;) {
        if (ip >= end) return false;
        const unsigned b = *ip++;
        length += b;
        if (length > limit) return false;
        if (b != 255) return true;
    }
}

// Copies a run of literals; false when it passes either end. Wide moves while both sides keep
// 16 bytes of slack past the run.
inline bool CopyLiterals(const unsigned char*& ip, const unsigned char* iend, unsigned char*& op,
                         const unsigned char* oend, size_t literals) {
    if (size_t(iend - ip) >= literals + 16 && size_t(oend - op) >= literals + 16) {
        for (size_t i = 0; i < literals; i += 16) Copy16(op + i, ip + i);
    } else {
        if (literals > size_t(iend - ip) || literals > size_t(oend - op)) return false;
        memcpy(op, ip, literals);
    }
    ip += literals;
    op += literals;
    return true;
}

// Decodes the payload in[0, inSize) into exactly outSize bytes at out; false on any corruption.
// Kept whole for the same reason: the control word and both pointers stay in registers per token.
bool DecompressPayload(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) {
    const unsigned char* ip = in;
    const unsigned char* const iend = in + inSize;
    unsigned char* op = out;
    unsigned char* const oend = out + outSize;
    size_t rep = kRepStart;

    for (;;) {
        if (ip >= iend) goto corrupt;
        const unsigned token = *ip++;

        // Literals. Far from both ends, a single extension byte is added without a branch and a
        // run of up to 32 is two 16-byte moves; elsewhere every step is checked.
        size_t literals = token >> 5;
        if (iend - ip >= kSlack && oend - op >= kSlack) {
            const size_t more = literals == kLiteralField;
            const size_t extension = ip[0] & (0 - more);
            literals += extension;
            ip += more;
            if (extension == 255 && !GetExtension(ip, iend, literals, size_t(oend - op))) goto corrupt;
            if (literals <= 32) {
                Copy16(op, ip);
                Copy16(op + 16, ip + 16);
                ip += literals;
                op += literals;
            } else if (!CopyLiterals(ip, iend, op, oend, literals)) {
                goto corrupt;
            } else if (ip == iend) {
                break;
            }
        } else {
            if (literals == kLiteralField && !GetExtension(ip, iend, literals, size_t(oend - op))) goto corrupt;
            if (!CopyLiterals(ip, iend, op, oend, literals)) goto corrupt;
            if (ip == iend) break;
        }

        // Offset: one masked 4-byte load while the input has the slack.
        const unsigned kind = (token >> 3) & 3;
        uint32_t stored;
        if (iend - ip >= 4) {
            stored = Load32(ip) & kOffsetMask[kind];
        } else {
            if (size_t(iend - ip) < kind) goto corrupt;
            stored = 0;
            for (unsigned i = 0; i < kind; ++i) stored |= uint32_t(ip[i]) << (8 * i);
        }
        ip += kind;
        const size_t offset = kind ? size_t(stored) + 1 : rep;
        if (offset > size_t(op - out)) goto corrupt;
        rep = offset;
        const unsigned char* const ref = op - offset;

        // Match, taking its extension like the literals'.
        size_t length = token & 7;
        if (iend - ip >= 1 && oend - op >= kSlack) {
            const size_t more = length == kMatchField;
            const size_t extension = ip[0] & (0 - more);
            length += extension;
            ip += more;
            if (extension == 255 && !GetExtension(ip, iend, length, size_t(oend - op))) goto corrupt;
        } else if (length == kMatchField && !GetExtension(ip, iend, length, size_t(oend - op))) {
            goto corrupt;
        }
        length += kMinMatch;
        if (length > size_t(oend - op)) goto corrupt;
        if (size_t(oend - op) >= length + 32) {
            if (offset >= 16) {
                Copy16(op, ref);
                Copy16(op + 16, ref + 16);
                for (size_t i = 32; i < length; i += 16) Copy16(op + i, ref + i);
            } else if (offset >= 8) {
                for (size_t i = 0; i < length; i += 8) Copy8(op + i, ref + i);
            } else {
                // Spread the short pattern over 8 bytes, then copy from a multiple of the offset
                // that is at least 8 back.
                for (size_t i = 0; i < 8; ++i) op[i] = ref[i];
                const size_t step = offset * ((8 + offset - 1) / offset);
                for (size_t i = 8; i < length; i += 8) Copy8(op + i, op + i - step);
            }
        } else {
            for (size_t i = 0; i < length; ++i) op[i] = ref[i];
        }
        op += length;
    }
    return op == oend;

corrupt:
    return false;
}

}  // namespace
}  // namespace bb::qlz

using namespace bb::qlz;

extern "C" {

int qlz_get_setting(int setting) {
    switch (setting) {
        case 0: return 1;
        case 1:
        case 2: return int(kStateSize);
        default: return -1;
    }
}

size_t qlz_compress(const void* source, char* destination, size_t size, char* state) {
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = reinterpret_cast<unsigned char*>(destination);
    if (size > UINT32_MAX - kMaxOverhead) return 0;
    if (size < kMinCompressInput) return WriteStored(src, dst, size);

    unsigned hashLog = kHashLogMin;
    while (hashLog < kHashLogMax && (size_t(1) << hashLog) < size) ++hashLog;
    uint32_t* const table = ClearTable(state, hashLog);

    const size_t payload = size > kMaxOffset ? CompressPayload<true>(src, size, dst + kHeaderSize, table, hashLog)
                                             : CompressPayload<false>(src, size, dst + kHeaderSize, table, hashLog);
    if (payload == 0) return WriteStored(src, dst, size);
    const size_t total = payload + kHeaderSize;
    dst[0] = kMagic | kCompressed;
    Store32(dst + 1, static_cast<uint32_t>(total));
    Store32(dst + 5, static_cast<uint32_t>(size));
    return total;
}

size_t qlz_size_decompressed(const char* source) {
    const auto* p = reinterpret_cast<const unsigned char*>(source);
    return IsBlock(p) ? Load32(p + 5) : 0;
}

size_t qlz_size_compressed(const char* source) {
    const auto* p = reinterpret_cast<const unsigned char*>(source);
    return IsBlock(p) ? Load32(p + 1) : 0;
}

size_t qlz_decompress(const char* source, void* destination, char* /*state*/) {
    const auto* src = reinterpret_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    if (!IsBlock(src)) return 0;
    const size_t total = Load32(src + 1);
    const size_t size = Load32(src + 5);
    if (total < kHeaderSize) return 0;
    if (!(src[0] & kCompressed)) {
        if (total - kHeaderSize != size) return 0;
        if (size) memcpy(dst, src + kHeaderSize, size);
        return size;
    }
    if (size == 0) return 0;
    return DecompressPayload(src + kHeaderSize, total - kHeaderSize, dst, size) ? size : 0;
}

}  // extern "C"
