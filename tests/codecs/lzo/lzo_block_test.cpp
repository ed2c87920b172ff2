// The LZO block format: the dictionary index, the header, the bound, whole blocks and each kind of
// item as the decoder reads it, and corrupt blocks refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/lzo/lzo.h"
#include "codecs/lzo/lzo_internal.h"
#include "lzo_support.h"
#include "support/test_support.h"

namespace {

using namespace lzotest;
using bbtest::Bytes;
using bbtest::Concat;
using bbtest::Hex;
using bbtest::Repeat;
using bbtest::ToBytes;

// ---------------------------------------------------------------------------------------------

TEST(LzoDictIndex, TestVectors) {
    const struct {
        Bytes four;
        std::uint32_t index;
    } cases[] = {
        {ToBytes("abcd"), 0x2C22}, {ToBytes("aaaa"), 0x0C83}, {ToBytes("sat "), 0x2B35}, {ToBytes("at s"), 0x2B58},
        {ToBytes("cat "), 0x2B25}, {ToBytes(" the"), 0x1415}, {Hex("00000000"), 0x0000}, {Hex("FFFFFFFF"), 0x0A37},
    };
    for (const auto& c : cases) EXPECT_EQ(bb::lzo::LzoDictIndex(c.four.data()), c.index) << c.index;
    // Both expected values are the low 11 bits of the first index, xor 0x201F: 0x2C22 keeps
    // 0x0422, which becomes 0x243D.
    EXPECT_EQ(bb::lzo::LzoSecondProbeIndex(0x2C22), 0x243Du);
    EXPECT_EQ(bb::lzo::LzoSecondProbeIndex(0x0000), 0x201Fu);
}

// The indices hashed ahead in vector lanes, 128- and 256-bit, agree with the one-at-a-time hash,
// bytes with high bits included, and stop where a position's four bytes end; the lanes' loads stay
// inside the input (checked under the sanitizers).
TEST(LzoDictIndex, HashedAheadAgreesWithSingle) {
    Bytes bytes = bbtest::RandomBytes(1100, 11);
    bytes.insert(bytes.end(), 40, 0xFF);
    for (const std::size_t len : {std::size_t{4}, std::size_t{40}, std::size_t{1000}, bytes.size()}) {
        // The inputs are cut from the end of the bytes, so lengths 4 and 40 are all 0xFF and the
        // longer ones mix random bytes with them. Each is a vector of its own, so that a load past
        // its end leaves the allocation and the sanitizers can notice it.
        const Bytes in(bytes.end() - static_cast<std::ptrdiff_t>(len), bytes.end());
        // The start moves through 40 positions to try many alignments against the lanes, as long
        // as at least one position still has four bytes.
        for (std::uint32_t q = 0; q + 4 <= len && q < 40; ++q) {
            for (const bool wide : {false, true}) {
                std::vector<std::uint16_t> out(bb::lzo::kLzoAhead, 0);
                const std::uint32_t count =
                    bb::lzo::LzoHashAhead(in.data(), static_cast<std::uint32_t>(len), q, out.data(), wide);
                // A position counts only if its four bytes lie inside the input, which leaves len
                // - 3 - q of them, capped at kLzoAhead. With len 40 and q 30 that is 7: positions
                // 30 to 36, the last one reading bytes 36 to 39.
                ASSERT_EQ(count, std::min<std::size_t>(bb::lzo::kLzoAhead, len - 3 - q)) << len << " " << q;
                for (std::uint32_t k = 0; k < count; ++k)
                    ASSERT_EQ(out[k], bb::lzo::LzoDictIndex(in.data() + q + k)) << len << " " << q << " " << k << wide;
            }
        }
    }
}

TEST(LzoHeader, ShortAndLongForms) {
    // Up to 0x7FFF the length takes two bytes. From 0x8000 on, the first two hold the low 15 bits
    // with the top bit set as a mark, and two more hold the rest. 100000 is 0x186A0: its low 15
    // bits, 0x06A0, become A0 86 with the mark, and 100000 >> 15 is 3, stored as 03 00.
    const struct {
        std::uint32_t n;
        Bytes header;
    } cases[] = {
        {0, Hex("00 00")},
        {5, Hex("05 00")},
        {0x7FFF, Hex("FF 7F")},
        {0x8000, Hex("00 80 01 00")},
        {100000, Hex("A0 86 03 00")},
    };
    for (const auto& c : cases) {
        const Bytes block = Compress(Bytes(c.n, 0x55));
        ASSERT_GE(block.size(), c.header.size());
        EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<long>(c.header.size())), c.header) << c.n;
        EXPECT_EQ(bb::lzo::LzoStoredLength(block.data()), c.n);
    }
    // With all bits set, 15 + 16 = 31 bits remain, so a stored length always fits a signed 32-bit
    // number.
    EXPECT_EQ(bb::lzo::LzoStoredLength(Hex("FF FF FF FF").data()), 0x7FFFFFFFu);
}

// The bound is n + n / 8 + 71, so 8 gives 8 + 1 + 71 = 80. For the largest n the sum passes the
// signed 32-bit range and has to be unsigned.
TEST(LzoBound, Formula) {
    EXPECT_EQ(bb::lzo::LzoCompressBound(0), 71u);
    EXPECT_EQ(bb::lzo::LzoCompressBound(8), 80u);
    EXPECT_EQ(bb::lzo::LzoCompressBound(0x7FFFFFFF), 0x7FFFFFFFu + 0x0FFFFFFFu + 71u);
}

// Whole blocks: the compressor writes exactly these, and they decode back.
TEST(LzoBlock, GoldenBlocks) {
    // In "forty a", 02 opens a run of 2 + 3 = 5 literals, 20 02 is a match of 33 + 2 = 35, and 00
    // 00 is distance 1. In "dog sat", 6D 00 is a match of 4 at distance 4 whose low two bits
    // announce one literal, the 63 that follows. The inputs of 13 and 14 bytes show the change of
    // the opening run from 17 + t to t - 3.
    const struct {
        const char* name;
        Bytes input;
        Bytes block;
    } cases[] = {
        {"empty", {}, Hex("00 00")},
        {"hello", ToBytes("hello"), Hex("05 00 16 68 65 6C 6C 6F")},
        {"13 bytes", ToBytes("ABCDEFGHIJKLM"), Concat({Hex("0D 00 1E"), ToBytes("ABCDEFGHIJKLM")})},
        {"14 bytes", ToBytes("abcabcdefghijk"), Concat({Hex("0E 00 0B"), ToBytes("abcabcdefghijk")})},
        {"forty a", Repeat("a", 40), Hex("28 00 02 61 61 61 61 61 20 02 00 00")},
        {"twenty ab", Repeat("ab", 20), Hex("28 00 03 61 62 61 62 61 62 20 01 04 00")},
        {"dog sat", ToBytes("dog sat sat cat sat ran "),
         Hex("18 00 05 64 6F 67 20 73 61 74 20 6D 00 63 DC 00 01 72 61 6E 20")},
        {"the cat", ToBytes("the cat sat on the mat; the cat sat on the hat"),
         Concat({Hex("2E 00 00 05"), ToBytes("the cat sat on the mat;"), Hex("80 01 2D 5F 00 68 61 74")})},
        {"twice", Repeat("ABCDEFGHIJKLMN", 2),
         Concat({Hex("1C 00 0F"), ToBytes("ABCDEFGHIJKLMNABCD"), Hex("28 34 00")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The compressor must produce these exact bytes, so a change in how it searches for
        // matches fails here even if its blocks still decode.
        EXPECT_EQ(Compress(c.input), c.block);
        const Decoded d = Decompress(c.block);
        EXPECT_EQ(d.result, static_cast<std::int32_t>(c.input.size()));
        EXPECT_EQ(d.output, c.input);
    }
}

// Literal runs of t bytes with no match in them: one instruction byte up to 18, then extensions.
TEST(LzoBlock, LiteralRunBoundaries) {
    // Up to 18 the opener is t - 3. Beyond that it is 0, followed by t - 18, where each zero byte
    // stands for 255 more and the last byte is never zero. So 273 leaves 255 and ends in FF, while
    // 274 leaves 256 and needs 00 01.
    const struct {
        std::size_t t;
        Bytes opener;
    } cases[] = {
        {4, Hex("01")},      {14, Hex("0B")},        {18, Hex("0F")},        {19, Hex("00 01")},
        {273, Hex("00 FF")}, {274, Hex("00 00 01")}, {528, Hex("00 00 FF")}, {529, Hex("00 00 00 01")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const Bytes input = bbtest::RandomBytes(c.t, static_cast<std::uint32_t>(c.t));
        const Bytes block = Concat({Hex("00 00"), c.opener, input});
        Bytes header = block;
        header[0] = static_cast<std::uint8_t>(c.t);
        header[1] = static_cast<std::uint8_t>(c.t >> 8);
        // Shorter inputs are opened by the compressor with the first-run form 17 + t, as the
        // 13-byte golden block shows, so the run of 4 is only decoded.
        if (c.t >= 14) {
            EXPECT_EQ(Compress(input), header);
        }
        const Decoded d = Decompress(header);
        EXPECT_EQ(d.result, static_cast<std::int32_t>(c.t));
        EXPECT_EQ(d.output, input);
    }
}

// One match item after a literal run of D distinct bytes; the output is checked against a plain
// front-to-back copy.
TEST(LzoBlock, SingleMatchItems) {
    // The close form packs length and distance into two bytes: EC is length 8 with low distance
    // bits 3, and 0C adds 12 * 8, so the distance is 96 + 3 + 1 = 100. The far form counts its
    // distance from 16384, so 11 00 00 is an ordinary match of 3 at 16384 here, because the
    // block's end comes from the stored length and not from a marker.
    const struct {
        Bytes item;
        std::uint32_t length;
        std::uint32_t distance;
    } cases[] = {
        {Hex("40 00"), 3, 1},        {Hex("FC FF"), 8, 2048},       {Hex("22 00 20"), 4, 2049},
        {Hex("24 DC 2E"), 6, 3000},  {Hex("26 FC FF"), 8, 16384},   {Hex("20 00 0C 8C 01"), 300, 100},
        {Hex("3F 8C 01"), 33, 100},  {Hex("20 01 8C 01"), 34, 100}, {Hex("21 00 00"), 3, 1},
        {Hex("15 04 00"), 7, 16385}, {Hex("13 80 38"), 5, 20000},   {Hex("18 03 00 71"), 12, 40000},
        {Hex("1E FC FF"), 8, 49151}, {Hex("1F FC FF"), 9, 49151},   {Hex("18 01 FC FF"), 10, 49151},
        {Hex("11 00 00"), 3, 16384}, {Hex("1A 00 00"), 4, 32768},   {Hex("EC 0C"), 8, 100},
        {Hex("50 00"), 3, 5},        {Hex("E4 00"), 8, 2},          {Hex("20 00 01 04 00"), 33 + 256, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("D=" + std::to_string(c.distance) + " L=" + std::to_string(c.length));
        Bytes lead = bbtest::RandomBytes(c.distance, c.distance);
        // An ordinary run can't hold fewer than 4 literals, so distances up to 3 use the first-run
        // opener 17 + D. Up to 18 it is D - 3, and longer runs take the extension built below.
        Bytes run = c.distance <= 3    ? Bytes{static_cast<std::uint8_t>(c.distance + 17)}
                    : c.distance <= 18 ? Bytes{static_cast<std::uint8_t>(c.distance - 3)}
                                       : Bytes{0};
        if (c.distance > 18) {
            std::uint32_t r = c.distance - 18;
            // The comparison is strict so that a remainder of 255 ends in FF and not in a zero
            // byte. For distance 2048 the remainder is 2030: seven zeros for 1785, then 245.
            for (; r > 255; r -= 255) run.push_back(0);
            run.push_back(static_cast<std::uint8_t>(r));
        }
        const std::uint32_t n = c.distance + c.length;
        // The far matches push n past 0x7FFF, so the header is built in either form. For n = 40012
        // the bytes are 4C 9C 01 00.
        Bytes header = n < 0x8000
                           ? Bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}
                           : Bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(((n >> 8) & 0x7F) | 0x80),
                                   static_cast<std::uint8_t>(n >> 15), static_cast<std::uint8_t>(n >> 23)};
        const Bytes block = Concat({header, run, lead, c.item});

        Bytes expected = lead;
        // Copying one byte at a time lets a match read bytes it has just written, which is what a
        // length above the distance means: the last D bytes repeat.
        for (std::uint32_t k = 0; k < c.length; ++k) expected.push_back(expected[expected.size() - c.distance]);
        const Decoded d = Decompress(block);
        EXPECT_EQ(d.result, static_cast<std::int32_t>(n));
        EXPECT_EQ(d.output, expected);

        const std::vector<Item> items = ParseItems(block);
        // None of the items carries trailing literals in its low two bits, so the block consists
        // of exactly the literal run and the match.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[1].length, c.length);
        EXPECT_EQ(items[1].distance, c.distance);
    }
}

// Valid shapes the compressor never writes, and matches cut at n.
TEST(LzoBlock, AcceptedShapes) {
    // A match that would pass n is shortened, not refused: 60 00 asks for 4 bytes after the first
    // 5A, but n is 3 and only 2 are copied. With n = 1 the match adds nothing at all. The huge
    // extension describes over 25 million bytes and is still cut to fill 16. When n is 0, the
    // bytes after the header are ignored.
    const struct {
        const char* name;
        Bytes block;
        Bytes output;
    } cases[] = {
        {"first literal run then match", Hex("04 00 12 5A 40 00"), Hex("5A 5A 5A 5A")},
        {"first literal run of 3 then match", Hex("06 00 14 01 02 03 21 00 00"), Hex("01 02 03 03 03 03")},
        {"match cut at n", Hex("03 00 12 5A 60 00"), Hex("5A 5A 5A")},
        {"match into a full output", Hex("01 00 12 5A 40 00"), Hex("5A")},
        {"state literals then match", Hex("07 00 12 5A 41 00 62 44 00"), Hex("5A 5A 5A 5A 62 5A 62")},
        {"state literals end the body", Hex("07 00 12 5A 43 00 62 63 64"), Hex("5A 5A 5A 5A 62 63 64")},
        {"near match with state bits", Hex("06 00 12 5A 21 02 00 62 63"), Hex("5A 5A 5A 5A 62 63")},
        {"literal run after a match", Hex("08 00 12 5A 40 00 01 61 62 63 64"), Hex("5A 5A 5A 5A 61 62 63 64")},
        {"long header with a small n", Hex("03 80 00 00 14 01 02 03"), Hex("01 02 03")},
        {"huge length extension cut at n", Concat({Hex("10 00 12 5A 20"), Bytes(100000, 0), Hex("01 00 00")}),
         Bytes(16, 0x5A)},
        {"empty block with trailing bytes", Hex("00 00 16 68"), Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decompress(c.block);
        EXPECT_EQ(d.result, static_cast<std::int32_t>(c.output.size()));
        EXPECT_EQ(d.output, c.output);
    }
}

// Matches of every short distance and every length without an extension, each in the middle of a
// block so that the decoder takes them on its fast path: a period below the copy width must repeat.
TEST(LzoBlock, ShortDistancesAwayFromTheEnds) {
    const Bytes head = bbtest::RandomBytes(40, 3);
    const Bytes tail = bbtest::RandomBytes(100, 4);
    // The largest distance equals the length of the head, so the longest reach goes back to the
    // block's first output byte. 33 is the longest length that needs no extension byte.
    for (unsigned d = 1; d <= 40; ++d) {
        for (unsigned l = 3; l <= 33; ++l) {
            // The state is the number of literals, 0 to 3, stored in the match's low two bits and
            // copied straight after it.
            for (unsigned state = 0; state < 4; ++state) {
                SCOPED_TRACE("distance " + std::to_string(d) + ", length " + std::to_string(l) + ", state " +
                             std::to_string(state));
                Bytes match;
                // Lengths up to 8 fit the two-byte form: length - 1 in the top three bits, the low
                // three bits of d - 1 below it, and the rest of d - 1 in the second byte. Length 3
                // at distance 5 with state 0 is 50 00.
                if (l <= 8) {
                    match = {static_cast<std::uint8_t>(((l - 1) << 5) | (((d - 1) & 7) << 2) | state),
                             static_cast<std::uint8_t>((d - 1) >> 3)};
                } else {
                    // Longer matches store d - 1 above the two state bits in a little-endian word.
                    // Length 33 at distance 40 with state 0 is 3F 9C 00.
                    const unsigned w = ((d - 1) << 2) | state;
                    match = {static_cast<std::uint8_t>(0x20 | (l - 2)), static_cast<std::uint8_t>(w),
                             static_cast<std::uint8_t>(w >> 8)};
                }
                // state literals, then (after state literals only a match may come) a close match
                // of 3 at distance 1, then a literal run where any item may come again
                Bytes after(tail.begin(), tail.begin() + state);
                if (state != 0) after.insert(after.end(), {0x40, 0x00});
                Bytes expected = head;
                for (unsigned k = 0; k < l; ++k) expected.push_back(expected[expected.size() - d]);
                expected.insert(expected.end(), tail.begin(), tail.begin() + state);
                // The extra match of 3 at distance 1 repeats the last state literal three times.
                if (state != 0) expected.insert(expected.end(), 3, expected.back());
                expected.insert(expected.end(), tail.begin(), tail.end());
                const std::uint32_t n = static_cast<std::uint32_t>(expected.size());
                // The layout relies on its sizes. The output is at most 40 + 33 + 3 + 3 + 100 =
                // 179 bytes, so the short header is enough, and head and tail each need one
                // nonzero extension byte, 22 and 82. A head or tail outside 19 to 273 bytes would
                // need another opener.
                const Bytes block = Concat({{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0x00,
                                             static_cast<std::uint8_t>(head.size() - 18)},
                                            head,
                                            match,
                                            after,
                                            {0x00, static_cast<std::uint8_t>(tail.size() - 18)},
                                            tail});
                const Decoded out = Decompress(block);
                EXPECT_EQ(out.result, static_cast<std::int32_t>(n));
                EXPECT_TRUE(out.output == expected);
            }
        }
    }
}

// Every corrupt class is refused with -1, and nothing is written past the capacity.
TEST(LzoBlockCorrupt, Refused) {
    // The distance cases have a single byte of output and ask for more: 44 00 and 21 04 00 both
    // mean distance 2, and 11 00 00 means 16384. A byte that opens a literal run is refused
    // directly after other literals, whether they came from a run or from a match's state bits.
    // "body ends early" stores n = 6 but brings only five literals.
    const struct {
        const char* name;
        Bytes block;
        std::int32_t capacity;  // -1: the stored n
    } cases[] = {
        {"block of one byte", Hex("05"), 8},
        {"long header cut short", Hex("00 80 01"), 0x8000},
        {"n above capacity", Hex("05 00 16 68 65 6C 6C 6F"), 4},
        {"literal run cut short", Hex("0A 00 05 61 62"), -1},
        {"first literal run cut short", Hex("0A 00 1B 61 62"), -1},
        {"literal extension cut short", Hex("1E 00 00 00"), -1},
        {"literal run beyond n", Hex("04 00 02 61 62 63 64 65"), -1},
        {"huge literal extension", Concat({Hex("10 00 00"), Bytes(100000, 0), Hex("01 61")}), -1},
        {"close match cut short", Hex("08 00 12 5A 40"), -1},
        {"near match word cut short", Hex("08 00 12 5A 21 00"), -1},
        {"match extension cut short", Hex("40 00 12 5A 20 00 00"), -1},
        {"far match word cut short", Hex("08 00 12 5A 11"), -1},
        {"state literals cut short", Hex("05 00 12 5A 42 00 62"), -1},
        {"state literals beyond n", Hex("04 00 12 5A 41 00 62 63"), -1},
        {"close distance before start", Hex("05 00 12 5A 44 00"), -1},
        {"near distance before start", Hex("05 00 12 5A 21 04 00"), -1},
        {"far distance before start", Hex("05 00 12 5A 11 00 00"), -1},
        {"literal byte after first literal run", Hex("09 00 12 5A 01 61 62 63 64"), -1},
        {"literal byte after literal run", Hex("0C 00 01 61 62 63 64 01 61 62 63 64 65 66 67 68"), -1},
        {"literal byte after state literals", Hex("0A 00 12 5A 41 00 62 01 61 62 63 64"), -1},
        {"body ends early", Hex("06 00 16 68 65 6C 6C 6F"), -1},
        {"no body for n", Hex("05 00"), -1},
        {"n far beyond the body", Hex("FF FF FF FF 16"), 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For -1 the destination has exactly the size the block claims, so the refusal must come
        // from the damage and not from a lack of room.
        const std::int32_t capacity =
            c.capacity >= 0 ? c.capacity : static_cast<std::int32_t>(bb::lzo::LzoStoredLength(c.block.data()));
        // Only the last case, with a capacity of 0x7FFFFFFF, gets here. It must be refused because
        // its few bytes of body can't fill such a length.
        if (capacity > (1 << 20)) {
            // Refused before touching the destination, so a small buffer stands for a huge one.
            std::uint8_t tiny[1];
            EXPECT_EQ(
                bb::lzo::LzoDecompressBlock(c.block.data(), static_cast<std::int32_t>(c.block.size()), tiny, capacity),
                -1);
            continue;
        }
        EXPECT_EQ(Decompress(c.block, capacity).result, -1);
    }
    // A source length of 1 can't hold even the two-byte header, and a negative one must be caught
    // before it is used as a size.
    EXPECT_EQ(bb::lzo::LzoDecompressBlock(Hex("05 00").data(), 1, nullptr, 0), -1);
    EXPECT_EQ(bb::lzo::LzoDecompressBlock(Hex("05 00").data(), -3, nullptr, 0), -1);
}

// The same classes deep inside a long block, where both buffers have room for wide copies: a
// literal run of 100 bytes, the damaged item, then 100 bytes that are never reached.
TEST(LzoBlockCorrupt, RefusedAwayFromTheEnds) {
    // After 100 bytes of output, 5C 0F and 21 FC 01 both ask for distance 128, only a little
    // before the start, and 11 00 00 asks for 16384. The last item is a match of 3 and then a run
    // of 18 + 255 = 273 literals, which would bring the output to 376 bytes, past the stored 300.
    const struct {
        const char* name;
        Bytes item;
    } cases[] = {
        {"close distance before start", Hex("5C 0F")},
        {"near distance before start", Hex("21 FC 01")},
        {"far distance before start", Hex("11 00 00")},
        {"literal byte after a literal run", Hex("01")},
        {"literal byte after state literals", Hex("41 00 62 01")},
        {"literal run beyond n", Hex("40 00 00 FF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 2C 01 stores n = 300, and 00 52 opens a run of 18 + 82 = 100 literals.
        const Bytes block = Concat({Hex("2C 01 00 52"), bbtest::RandomBytes(100, 1), c.item, Bytes(100, 0x55)});
        EXPECT_EQ(Decompress(block).result, -1);
    }
}

// Every truncation of a valid block is refused: the block ends with the bytes that complete n.
TEST(LzoBlockCorrupt, EveryTruncationRefused) {
    // This block ends with three literals that belong to its last match, so even the shortest cut
    // takes away a byte the output needs.
    const Bytes input = ToBytes("the cat sat on the mat; the cat sat on the hat");
    const Bytes block = Compress(input);
    // The cuts run from nothing to one byte short of the whole, and so also split the header.
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        const Bytes part(block.begin(), block.begin() + static_cast<long>(cut));
        Bytes out(input.size() + kGuardBytes, kGuard);
        EXPECT_EQ(bb::lzo::LzoDecompressBlock(part.data(), static_cast<std::int32_t>(cut), out.data(),
                                              static_cast<std::int32_t>(input.size())),
                  -1)
            << cut;
        // The capacity passed is the input's length without the guard bytes behind it. These must
        // keep their value even though decoding may have written part of the output before the
        // block was refused.
        for (std::size_t i = input.size(); i < out.size(); ++i) EXPECT_EQ(out[i], kGuard);
    }
}

}  // namespace
