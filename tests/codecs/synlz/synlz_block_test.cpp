/*
 * Checks the SynLZ block codec against fixed blocks, against a second, slow compressor, and with
 * broken input. Compress and Decompress wrap the library calls with checks on the returned length
 * and on guard bytes. ReferenceCompress builds blocks from the format's rules, and comparing them
 * byte for byte shows a drift in format that a round trip would hide. The decoder bounds tests
 * call the decompressor directly, since they expect refusals or ignore the result.
 */
#include "codecs/synlz/synlz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using bbtest::Bytes;
using bbtest::Concat;
using bbtest::Hex;
using bbtest::Repeat;
using bbtest::ToBytes;

// n zero bytes compress to literals only, so the block is the header followed by zeros alone:
// n literal bytes and n/32 + 1 control words.
Bytes ZeroBlock(const std::string& header, std::size_t n) {
    // For n = 32 this is 32 + 4 * 2 = 40 zeros: the second control word is opened after item 32
    // though nothing follows. Zeros never match, because each position's candidate is the one just
    // before it, nearer than the minimum distance of 3.
    return Concat({Hex(header), Bytes(n + 4 * (n / 32 + 1), 0)});
}

Bytes Compress(const Bytes& input) {
    Bytes block(bb::synlz::SynLZCompressBound(static_cast<std::uint32_t>(input.size())));
    const std::int32_t length =
        bb::synlz::SynLZCompressBlock(input.data(), static_cast<std::int32_t>(input.size()), block.data());
    EXPECT_GE(length, 2);
    EXPECT_LE(static_cast<std::size_t>(length), block.size());
    // EXPECT does not stop the function, so a negative length is raised to 0 before the cast;
    // otherwise the resize would ask for an enormous block.
    block.resize(static_cast<std::size_t>(std::max(length, 0)));
    return block;
}

// Decodes into exactly n bytes followed by guard bytes that must stay untouched.
Bytes Decompress(const Bytes& block, std::size_t n) {
    constexpr std::size_t kGuard = 64;
    Bytes out(n + kGuard, 0xA5);
    // The capacity passed is n, not the real size of out, so a write just past n lands in the
    // guard and can be detected.
    const std::int32_t r = bb::synlz::SynLZDecompressBlock(block.data(), static_cast<std::int32_t>(block.size()),
                                                           out.data(), static_cast<std::int32_t>(n));
    EXPECT_EQ(r, static_cast<std::int32_t>(n));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), [](auto b) { return b == 0xA5; }))
        << "the decoder wrote past its capacity";
    out.resize(n);
    return out;
}

// The name becomes part of the gtest name, so it must be unique and hold only letters, digits and
// underscores.
struct GoldenCase {
    const char* name;
    Bytes input;
    Bytes block;
};

// Every block here is fixed by the format: any conforming compressor writes exactly these bytes.
std::vector<GoldenCase> GoldenCases() {
    // In SmallestMatch, 0E 00 is the length 14, and control word 08000000 has bit 3 set, so a
    // match follows the three literals. Its bytes 7145 are the word 0x4571: slot 0x457 and a low
    // nibble of 1 for length 3. A zero nibble means one more byte holds length - 18, as in 7045 08
    // for 26. A match may start no later than n - 11, which is 3 here but 2 for thirteen bytes.
    return {
        {"Empty", {}, Hex("00 00")},
        {"ThreeLiterals", ToBytes("abc"), Hex("03 00 00000000 616263")},
        {"OneByte", ToBytes("z"), Hex("01 00 00000000 7A")},
        {"TenBytesNeverTested", Concat({Repeat("abc", 3), ToBytes("a")}),
         Concat({Hex("0A 00 00000000"), Repeat("abc", 3), ToBytes("a")})},
        {"SmallestMatch", ToBytes("abcabcdefghijk"), Hex("0E 00 08000000 616263 7145 6465666768696A6B")},
        {"ThirteenBytesTooShortForAMatch", ToBytes("abcabcdefghij"),
         Concat({Hex("0D 00 00000000"), ToBytes("abcabcdefghij")})},
        {"RunOfOneByteNeverMatches", Repeat("a", 40),
         Concat({Hex("28 00 00000000"), Repeat("a", 32), Hex("00000000"), Repeat("a", 8)})},
        {"RunOfTwoBytePatternNeverMatches", Repeat("ab", 20),
         Concat({Hex("28 00 00000000"), Repeat("ab", 16), Hex("00000000"), Repeat("ab", 4)})},
        {"ThirtyTwoItemsEndWithAnIdleControlWord", Repeat("a", 32),
         Concat({Hex("20 00 00000000"), Repeat("a", 32), Hex("00000000")})},
        {"MatchCappedBeforeTheLastByte", Repeat("abc", 10), Hex("1E 00 08000000 616263 7045 08 63")},
        {"BothMatchFormsAndSlotReuse", ToBytes("abcdefabcdefabcdefabcdefXYZabcdefQRSTUVWXYZ"),
         Hex("2B 00 40040000 616263646566 704500 58595A 7445 5152535455565758595A")},
        {"LongestShortMatch", Concat({Repeat("abc", 6), ToBytes("abxyz")}), Hex("17 00 08000000 616263 7F45 78797A")},
        {"ShortestLongMatch", Concat({Repeat("abc", 7), ToBytes("x")}), Hex("16 00 08000000 616263 704500 78")},
        // The second match finds the first match's start in the slot, 273 bytes back.
        {"LongestMatch", Repeat("abc", 100), Hex("2C 01 18000000 616263 7045FF 704505 63")},
        {"LargestShortHeader", Bytes(0x7FFF, 0), ZeroBlock("FF 7F", 0x7FFF)},
        {"SmallestLongHeader", Bytes(0x8000, 0), ZeroBlock("00 80 01 00", 0x8000)},
        {"FortyThousandZeros", Bytes(40000, 0), ZeroBlock("40 9C 01 00", 40000)},
    };
}

class SynLZGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(SynLZGolden, CompressesToTheFormatsBytesAndBack) {
    const GoldenCase& c = GetParam();
    const Bytes block = Compress(c.input);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(bb::synlz::SynLZStoredLength(c.block.data()), c.input.size());
    // Decodes the golden block, not the compressor's output, so an error in the compressor cannot
    // cause or mask a decoder failure.
    EXPECT_EQ(Decompress(c.block, c.input.size()), c.input);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SynLZGolden, testing::ValuesIn(GoldenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// 40000 literals, 1251 control words of 4 bytes and a 4-byte header: 40000 + 5004 + 4.
TEST(SynLZBlock, FortyThousandZerosFillA45008ByteBlock) { EXPECT_EQ(Compress(Bytes(40000, 0)).size(), 45008u); }

// Literals alone make the largest block, since a match replaces three or more bytes by two, or
// eighteen or more by three.
TEST(SynLZBlock, BoundCoversTheLargestBlock) {
    EXPECT_EQ(bb::synlz::SynLZCompressBound(0), 16u);
    EXPECT_EQ(bb::synlz::SynLZCompressBound(40000), 45016u);
    for (std::uint32_t n : {0u, 1u, 31u, 32u, 0x7FFFu, 0x8000u, 1000000u, 0x7FFFFFFFu}) {
        const std::uint64_t header = n < 0x8000 ? 2 : 4;
        EXPECT_LE(header + n + 4 * (n / 32 + 1), bb::synlz::SynLZCompressBound(n)) << n;
    }
}

TEST(SynLZBlock, StoredLengthReadsBothHeaderForms) {
    EXPECT_EQ(bb::synlz::SynLZStoredLength(Hex("00 00").data()), 0u);
    EXPECT_EQ(bb::synlz::SynLZStoredLength(Hex("FF 7F").data()), 0x7FFFu);
    // The first word gives the low 15 bits, its top bit being the flag for the long form; the
    // second word is shifted left by 15. Here that is 0 + (1 << 15).
    EXPECT_EQ(bb::synlz::SynLZStoredLength(Hex("00 80 01 00").data()), 0x8000u);
    EXPECT_EQ(bb::synlz::SynLZStoredLength(Hex("FF FF FF FF").data()), 0x7FFFFFFFu);
}

// Inputs that exercise literal runs, overlapping and distant matches, every match length and
// both the fast and the checked decoding paths.
std::vector<std::pair<std::string, Bytes>> VariedInputs() {
    std::vector<std::pair<std::string, Bytes>> inputs;
    inputs.emplace_back("random", bbtest::RandomBytes(200000, 1));
    inputs.emplace_back("long runs", Concat({Bytes(50000, 'x'), Bytes(30000, 0), Bytes(20000, 0xFF)}));
    Bytes repeats;
    const Bytes chunk = bbtest::RandomBytes(3000, 2);
    for (int i = 0; i < 40; ++i) {
        // The copied prefix grows from 100 to 2830 bytes, so it stays inside the 3000-byte chunk.
        repeats.insert(repeats.end(), chunk.begin(), chunk.begin() + 100 + i * 70);
        const Bytes noise = bbtest::RandomBytes(static_cast<std::size_t>(i % 7), static_cast<std::uint32_t>(i));
        repeats.insert(repeats.end(), noise.begin(), noise.end());
    }
    inputs.emplace_back("repeats with long matches", repeats);
    Bytes periodic;
    // 400 bytes at a period of 3 to 39 give matches longer than their distance, so the decoder
    // must read bytes that the same match has just written.
    for (int period = 3; period < 40; ++period)
        for (int i = 0; i < 400; ++i) periodic.push_back(static_cast<std::uint8_t>('a' + i % period));
    inputs.emplace_back("short periods", periodic);
    Bytes text;
    const Bytes small = bbtest::RandomBytes(5000, 3);
    for (std::uint8_t b : small) {
        const char* words[] = {"the ", "codec ", "slot ", "match ", "literal ", "table ", "\n", "0", "1"};
        const std::string w = words[b % 9];
        text.insert(text.end(), w.begin(), w.end());
    }
    inputs.emplace_back("word soup", text);
    // Few distinct byte values, as in machine code: mostly short matches, and neighbouring
    // positions often share a slot.
    Bytes skewed = bbtest::RandomBytes(100000, 11);
    for (std::uint8_t& b : skewed) b = static_cast<std::uint8_t>("\x00\x00\x00\x01\x48\x8B\xFF\xE8"[b % 8]);
    inputs.emplace_back("skewed bytes", skewed);
    inputs.emplace_back("sample json", bbtest::SampleJson());
    // Literal runs of every length up to 40, then each run's three-byte pieces again, one by one
    // behind a fresh byte: every position of the run becomes a match's source, which the decoder
    // must have entered, lazily, by the time the match comes.
    Bytes runs;
    // Runs shorter than 3 add no pieces; a run of 40 adds 38 and spans more than the 32 items of
    // one control word.
    for (int r = 0; r <= 40; ++r) {
        const Bytes run = bbtest::RandomBytes(static_cast<std::size_t>(r), static_cast<std::uint32_t>(100 + r));
        runs.insert(runs.end(), run.begin(), run.end());
        const Bytes fresh = bbtest::RandomBytes(static_cast<std::size_t>(r), static_cast<std::uint32_t>(200 + r));
        for (int k = 0; k + 3 <= r; ++k) {
            runs.insert(runs.end(), run.begin() + k, run.begin() + k + 3);
            runs.push_back(fresh[static_cast<std::size_t>(k)]);
        }
    }
    // The decoder's fast path runs only while several kilobytes of output are still to come.
    const Bytes tail = bbtest::RandomBytes(16384, 300);
    runs.insert(runs.end(), tail.begin(), tail.end());
    inputs.emplace_back("literal runs of every length", runs);
    return inputs;
}

// A deliberately plain compressor, written step by step from the format's rules, that the fast
// one must agree with byte for byte on every input.
Bytes ReferenceCompress(const Bytes& in) {
    // Signed on purpose: below 11 bytes n - 11 is negative and the match loop is skipped, where an
    // unsigned value would wrap round.
    const std::int64_t n = static_cast<std::int64_t>(in.size());
    Bytes out;
    auto put16 = [&](std::uint32_t w) {
        out.push_back(static_cast<std::uint8_t>(w));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    };
    if (n < 0x8000) {
        put16(static_cast<std::uint32_t>(n));
    } else {
        // 40000 is 0x9C40: the low 15 bits 0x1C40 with the flag give 0x9C40 again, and the second
        // word is 40000 >> 15 = 1.
        put16((static_cast<std::uint32_t>(n) & 0x7FFF) | 0x8000);
        put16(static_cast<std::uint32_t>(n >> 15));
    }
    if (n == 0) return out;
    // An index and not a pointer, because out may reallocate as it grows. The word starts as
    // zeros, meaning literals, and matches set their bits later.
    std::size_t control = out.size();
    out.resize(out.size() + 4, 0);
    int k = 0;
    // Must run after every item. It reserves the next control word as soon as 32 items are done,
    // without knowing whether another follows, hence the idle word.
    auto next = [&] {
        if (++k == 32) {
            control = out.size();
            out.resize(out.size() + 4, 0);
            k = 0;
        }
    };
    // -1 marks an empty slot, since 0 is a real position.
    std::vector<std::int64_t> slotPosition(4096, -1);
    std::int64_t p = 0;
    // The call to next() sits in the loop header so that the literal branch's continue runs it
    // too.
    for (; p <= n - 11; next()) {
        const std::uint32_t v = in[p] | (in[p + 1] << 8) | (in[p + 2] << 16);
        // Folds three bytes to 12 bits: "abc" gives v = 0x636261, and 0x261 ^ 0x636 = 0x457.
        const std::uint32_t s = (v ^ (v >> 12)) & 0xFFF;
        // Read before p replaces it, or each position would find itself. The slot is updated
        // whether or not a match follows. The decoder has to rebuild the same entries, as a match
        // names a slot and not a distance.
        const std::int64_t c = slotPosition[s];
        slotPosition[s] = p;
        // The empty slot is ruled out first, so that c is a valid index. The bytes are compared
        // because different triples can share a slot.
        if (c < 0 || p - c < 3 || !std::equal(in.begin() + c, in.begin() + c + 3, in.begin() + p)) {
            out.push_back(in[p++]);
            continue;
        }
        out[control + k / 8] |= static_cast<std::uint8_t>(1 << (k % 8));
        // The limit n - p - 1 keeps the last input byte a literal. As p is at most n - 11, it is
        // at least 10, so a start at 3 is within it.
        std::int64_t length = 3;
        while (length < std::min<std::int64_t>(n - p - 1, 273) && in[c + length] == in[p + length]) ++length;
        // Lengths 3 to 17 become nibbles 1 to 15, which leaves 0 to mark the long form; its extra
        // byte covers 18 to 273.
        if (length <= 17) {
            put16((s << 4) | static_cast<std::uint32_t>(length - 2));
        } else {
            put16(s << 4);
            out.push_back(static_cast<std::uint8_t>(length - 18));
        }
        // Positions inside the match enter no slot. That is why the second match in LongestMatch,
        // at 276, finds position 3 and not 273.
        p += length;
    }
    // Between 1 and 10 bytes are left here, copied without touching the slots.
    for (; p < n; next()) out.push_back(in[p++]);
    return out;
}

TEST(SynLZRoundTrip, VariedData) {
    for (const auto& [name, input] : VariedInputs()) {
        SCOPED_TRACE(name);
        const Bytes block = Compress(input);
        EXPECT_EQ(block, ReferenceCompress(input));
        EXPECT_EQ(Decompress(block, input.size()), input);
    }
}

TEST(SynLZRoundTrip, SampleJsonShrinks) {
    const Bytes input = bbtest::SampleJson();
    EXPECT_LT(Compress(input).size(), input.size() / 2);
}

TEST(SynLZRoundTrip, EverySizeUpTo100) {
    const Bytes random = bbtest::RandomBytes(100, 4);
    // 105 bytes, enough for n = 100. The first repeat is at position 7, so matches appear from n =
    // 18 on.
    const Bytes periodic = Repeat("abcdefg", 15);
    for (std::size_t n = 0; n <= 100; ++n) {
        for (const Bytes* source : {&random, &periodic}) {
            const Bytes input(source->begin(), source->begin() + static_cast<std::ptrdiff_t>(n));
            const Bytes block = Compress(input);
            EXPECT_EQ(block, ReferenceCompress(input)) << n;
            EXPECT_EQ(Decompress(block, n), input) << n;
        }
    }
}

TEST(SynLZRoundTrip, SizesAroundTheHeaderBoundary) {
    const Bytes json = bbtest::SampleJson();
    for (std::size_t n : {0x7FFEu, 0x7FFFu, 0x8000u, 0x8001u}) {
        const Bytes input(json.begin(), json.begin() + static_cast<std::ptrdiff_t>(n));
        const Bytes block = Compress(input);
        EXPECT_EQ(block[1] & 0x80, n < 0x8000 ? 0 : 0x80) << n;
        EXPECT_EQ(Decompress(block, n), input) << n;
    }
}

// A block truncated anywhere is refused, or (when only the idle control word is cut) still
// decodes to the right bytes; either way nothing lands past the capacity.
TEST(SynLZDecoderBounds, TruncatedBlocksStayInsideTheirBuffers) {
    const Bytes input = Concat({Repeat("abcdefgh", 200), bbtest::RandomBytes(300, 5), Repeat("a", 32)});
    const Bytes block = Compress(input);
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        Bytes out(input.size() + 16, 0xA5);
        const std::int32_t r = bb::synlz::SynLZDecompressBlock(block.data(), static_cast<std::int32_t>(cut), out.data(),
                                                               static_cast<std::int32_t>(input.size()));
        // A result that is not negative must be the full length with the right bytes, so a partial
        // count fails.
        if (r >= 0) {
            EXPECT_EQ(r, static_cast<std::int32_t>(input.size())) << cut;
            EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin())) << cut;
        }
        EXPECT_TRUE(std::all_of(out.end() - 16, out.end(), [](auto b) { return b == 0xA5; })) << cut;
    }
}

// Random damage to a block large enough for the unchecked fast path. The block is copied into a
// heap buffer of exactly its length, so that an over-read shows under the sanitizers.
TEST(SynLZDecoderBounds, DamagedBlocksStayInsideTheirBuffers) {
    const Bytes json = bbtest::SampleJson();
    const Bytes input =
        Concat({Bytes(json.begin(), json.begin() + 30000), bbtest::RandomBytes(3000, 6), Repeat("abcd", 3000)});
    const Bytes block = Compress(input);
    const Bytes noise = bbtest::RandomBytes(3 * 3000, 7);
    for (std::size_t trial = 0; trial < 3000; ++trial) {
        Bytes damaged = block;
        // Each trial uses three noise bytes, two for the place and one for the change. The trial
        // number adds six higher bits, so offsets are not confined to 16 bits.
        const std::size_t at = (noise[3 * trial] | (noise[3 * trial + 1] << 8) | ((trial & 0x3F) << 16)) % block.size();
        // The | 1 keeps the mask from being zero, so every trial really changes a byte.
        damaged[at] ^= static_cast<std::uint8_t>(noise[3 * trial + 2] | 1);
        const auto exact = std::make_unique<std::uint8_t[]>(damaged.size());
        std::copy(damaged.begin(), damaged.end(), exact.get());
        Bytes out(input.size() + 16, 0xA5);
        // The result is ignored, because a damaged literal can still decode to the full length;
        // only the memory bounds are judged.
        bb::synlz::SynLZDecompressBlock(exact.get(), static_cast<std::int32_t>(damaged.size()), out.data(),
                                        static_cast<std::int32_t>(input.size()));
        ASSERT_TRUE(std::all_of(out.end() - 16, out.end(), [](auto b) { return b == 0xA5; })) << at;
    }
}

TEST(SynLZDecoderBounds, StoredLengthAboveCapacityIsRefused) {
    // This block stores the length 14, one above the capacity of 13 used below, and the refusal
    // must come before a single byte is written.
    const Bytes block = Compress(ToBytes("abcabcdefghijk"));
    Bytes out(32, 0xA5);
    EXPECT_EQ(bb::synlz::SynLZDecompressBlock(block.data(), static_cast<std::int32_t>(block.size()), out.data(), 13),
              -1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0xA5; }));
    EXPECT_EQ(bb::synlz::SynLZDecompressBlock(block.data(), -5, out.data(), 32), -1);
}

// Blocks that overrun or misuse the table: each must be refused without touching memory past n.
TEST(SynLZDecoderBounds, ForgedItemsAreRefused) {
    // Each capacity equals the length in the block's header, so the refusal has to come from the
    // items or the missing bytes, not from the capacity check. In "match beyond n", three literals
    // and a match of 3 make 6 bytes where the header says 5.
    const struct {
        const char* name;
        Bytes block;
        std::int32_t capacity;
    } cases[] = {
        {"match from an empty slot", Hex("0E 00 01000000 7045 00"), 14},
        {"literal beyond n", Hex("02 00 00000000 616263"), 2},
        {"match beyond n", Hex("05 00 08000000 616263 7145"), 5},
        {"literals running past a large n", Concat({Hex("FF 7F 08000000 616263 7045FF"), Bytes(40000, 0)}), 0x7FFF},
        {"block ends before n", Hex("04 00 00000000 616263"), 4},
        {"header cut short", Hex("00 80 01"), 0x8000},
        {"control word cut short", Hex("03 00 000000"), 3},
        {"match word cut short", Hex("0E 00 08000000 616263 71"), 14},
        {"long match byte missing", Hex("0E 00 08000000 616263 7045"), 14},
    };
    for (const auto& c : cases) {
        Bytes out(static_cast<std::size_t>(c.capacity) + 16, 0xA5);
        EXPECT_EQ(bb::synlz::SynLZDecompressBlock(c.block.data(), static_cast<std::int32_t>(c.block.size()), out.data(),
                                                  c.capacity),
                  -1)
            << c.name;
        EXPECT_TRUE(std::all_of(out.end() - 16, out.end(), [](auto b) { return b == 0xA5; })) << c.name;
    }
}

}  // namespace
