// The QuickLZ-style block codec: round trips, the block format, the size bound, independence from
// the state area's past, refusal of damaged blocks, and the shared library's exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codecs/quicklz/quicklz.h"
#include "support/test_support.h"

namespace {

using bbtest::Bytes;
using bbtest::Concat;
using bbtest::Repeat;

// Setting 1 gives the size in bytes of the state area. Restore hands the same area to
// qlz_decompress, which relies on setting 2 giving the same number, as AnswersKnownSettings
// checks. The vector starts zeroed, but the codec may not count on that: BlockDependsOnInputAlone
// passes used and random areas too.
std::vector<char> NewState() { return std::vector<char>(static_cast<std::size_t>(qlz_get_setting(1))); }

const char* Chars(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

// The block for input, written into a destination of exactly size + 400 bytes.
Bytes Compress(const Bytes& input, char* state) {
    // The slack covers the worst case: input that doesn't shrink is stored behind a 9-byte header,
    // so 400 spare bytes are ample. The buffer has no guard bytes; only the returned length is
    // checked.
    Bytes destination(input.size() + 400);
    const std::size_t length =
        qlz_compress(input.data(), reinterpret_cast<char*>(destination.data()), input.size(), state);
    EXPECT_LE(length, input.size() + 400);
    return Bytes(destination.begin(), destination.begin() + static_cast<std::ptrdiff_t>(length));
}

// Gives each call its own zeroed state, so tests that use this overload can't influence one
// another through it.
Bytes Compress(const Bytes& input) {
    std::vector<char> state = NewState();
    return Compress(input, state.data());
}

// Restores a block from an exact-size copy into an exact-size destination, as the benchmark
// does; nullopt when the block is refused.
std::optional<Bytes> Restore(const Bytes& block) {
    const Bytes source(block);
    // The destination is sized from the block's own header, so a damaged header changes how much
    // room the decoder gets. A foreign first byte makes the size 0.
    Bytes out(qlz_size_decompressed(Chars(source)));
    std::vector<char> state = NewState();
    const std::size_t restored = qlz_decompress(Chars(source), out.data(), state.data());
    // A return of 0 means refusal only when some output was due. For a restored length of 0 it is
    // also the right answer, so this helper can't show that such a block was refused;
    // RefusesLyingHeaders calls qlz_decompress directly for those.
    if (restored == 0 && !out.empty()) return std::nullopt;
    EXPECT_EQ(restored, out.size());
    return out;
}

// Nine bytes: the flags, then the whole block length (header included) and the restored length,
// each as four bytes, lowest first. A total of 13 becomes 0D 00 00 00. The flags byte is B5 for a
// compressed payload and B4 for a stored one.
Bytes Header(std::uint8_t flags, std::uint32_t total, std::uint32_t size) {
    Bytes h = {flags};
    for (std::uint32_t v : {total, size})
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return h;
}

// A compressed block around a hand-written payload, its header lengths filled in.
Bytes Block(const Bytes& payload, std::uint32_t size) {
    // The 9 is the header's own size, which the recorded total includes: a 4-byte payload gives a
    // total of 13.
    Bytes b = Header(0xB5, static_cast<std::uint32_t>(payload.size() + 9), size);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Fixed-size records whose fields change a little from one to the next, as in tables of binaries.
Bytes Records(std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        // Each record is 24 bytes in the machine's own byte order. The first and last fields grow
        // with i, the fourth cycles through 0 to 6 and the others stay fixed, so neighbouring
        // records match except in a few bytes.
        const std::uint32_t fields[6] = {static_cast<std::uint32_t>(i * 24), 0x0403,     0,
                                         static_cast<std::uint32_t>(i % 7),  0x7FFF0000, static_cast<std::uint32_t>(i)};
        const auto* p = reinterpret_cast<const std::uint8_t*>(fields);
        out.insert(out.end(), p, p + sizeof fields);
    }
    return out;
}

// Noise repeated beyond the reach of two-byte offsets.
Bytes FarRepeat() {
    // The two copies start 40000 + 70000 = 110000 bytes apart, past the 65536 that two offset
    // bytes can express, so a match between them needs the three-byte form.
    const Bytes noise = bbtest::RandomBytes(40000, 3);
    return Concat({noise, bbtest::RandomBytes(70000, 4), noise});
}

struct Named {
    std::string name;
    Bytes bytes;
};

// BlockDependsOnInputAlone also runs these through one shared state, so the list doubles as a
// source of varied leftovers.
std::vector<Named> RoundTripInputs() {
    return {
        {"empty", {}},
        {"abc", bbtest::ToBytes("abc")},
        {"sixteen bytes", bbtest::ToBytes("0123456789abcdef")},
        {"random", bbtest::RandomBytes(100000, 1)},
        {"zero run", Bytes(100000, 0)},
        {"short period", Repeat(bbtest::ToBytes("abc"), 5000)},
        {"period of 11", Repeat(bbtest::ToBytes("hello world"), 3000)},
        {"far repeat", FarRepeat()},
        {"records", Records(20000)},
        {"text", Repeat(bbtest::ToBytes("the quick brown fox jumps over the lazy dog, "), 200)},
        {"runs between noise", Concat({bbtest::RandomBytes(300, 5), Bytes(5000, 'x'), bbtest::RandomBytes(17, 6),
                                       Bytes(300, 'y'), bbtest::RandomBytes(2, 7)})},
        {"sample", bbtest::SampleJson()},
    };
}

TEST(QuickLzRoundTrip, RestoresEveryInput) {
    for (const auto& [name, input] : RoundTripInputs()) {
        SCOPED_TRACE(name);
        const Bytes block = Compress(input);
        ASSERT_GE(block.size(), 9u);
        // Both lengths are read back from the header alone, without decoding the payload.
        EXPECT_EQ(qlz_size_compressed(Chars(block)), block.size());
        EXPECT_EQ(qlz_size_decompressed(Chars(block)), input.size());
        const auto restored = Restore(block);
        ASSERT_TRUE(restored.has_value());
        EXPECT_TRUE(*restored == input);
    }
}

TEST(QuickLzRoundTrip, CompressesWhatRepeats) {
    for (const auto& [name, input] : RoundTripInputs()) {
        // The names are compared with those in RoundTripInputs, so renaming an entry there means
        // changing it here too, or its size check no longer runs.
        if (name == "zero run" || name == "short period" || name == "records" || name == "sample") {
            SCOPED_TRACE(name);
            EXPECT_LT(Compress(input).size(), input.size() / 2);
        }
    }
}

TEST(QuickLzRoundTrip, RestoresEveryLengthUpTo100) {
    const Bytes noise = bbtest::RandomBytes(100, 9);
    // Nine bytes repeated 12 times make 108, enough for the longest prefix of 100. The d in every
    // ninth place breaks the period of 3, so matches keep ending at different points as n grows.
    const Bytes text = Repeat(bbtest::ToBytes("abcabcabd"), 12);
    for (std::size_t n = 1; n <= 100; ++n) {
        for (const Bytes* source : {&noise, &text}) {
            const Bytes input(source->begin(), source->begin() + static_cast<std::ptrdiff_t>(n));
            SCOPED_TRACE(n);
            const auto restored = Restore(Compress(input));
            ASSERT_TRUE(restored.has_value());
            EXPECT_TRUE(*restored == input);
        }
    }
}

TEST(QuickLzRoundTrip, KeepsOffsetsWithinReach) {
    // The second copy of the noise is just beyond the farthest offset a block can hold, and the
    // zero run between leaves the first copy's positions in the hash table.
    const Bytes noise = bbtest::RandomBytes(65536, 12);
    // The copies lie 65536 + 16777216 + 1000 = 16843752 bytes apart. Three offset bytes hold the
    // offset less one, so they reach 16777216 at most; a match taken between the copies would lose
    // its high bits and restore the wrong bytes.
    const Bytes input = Concat({noise, Bytes((std::size_t{1} << 24) + 1000, 0), noise});
    const auto restored = Restore(Compress(input));
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(*restored == input);
}

TEST(QuickLzFormat, WritesKnownBlocks) {
    // With nothing to compress the block is just the header, whose total is 9. The three letters
    // below are stored as they are, for a total of 12.
    EXPECT_EQ(Compress({}), bbtest::Hex("B4 09000000 00000000"));
    EXPECT_EQ(Compress(bbtest::ToBytes("abc")), bbtest::Hex("B4 0C000000 03000000 616263"));
    // One literal and a repeat of offset 1 for the other 31 bytes, then the empty last run.
    EXPECT_EQ(Compress(Bytes(32, 'a')), bbtest::Hex("B5 0D000000 20000000 27 61 14 00"));
}

// A token's top three bits count literals, the next two pick the offset form (0 repeats the last
// offset, 1 to 3 give its byte count) and the low three hold the match length less 4. Literals
// follow the token, then the offset. In 4A 6162 01, two literals and offset 2 with length 2 + 4 =
// 6 give abababab. The block must end on a token with literals only, even if it has none.
TEST(QuickLzFormat, DecodesHandWrittenBlocks) {
    struct Case {
        const char* name;
        std::string payload;
        std::string expected;
    };
    // The repeated offset starts at 1, so 22 61 00 writes one a and copies it 6 times. A count of
    // 7 is extended by the bytes that follow: 27 7A 02 gives one z and a match of 7 + 2 + 4 = 13,
    // so 14 in all.
    const Case cases[] = {
        {"literals only", "60 616263", "abc"},
        {"two-byte offset", "90 61626364 0300 00", "abcdabcd"},
        {"one-byte offset", "88 61626364 03 00", "abcdabcd"},
        {"three-byte offset", "98 61626364 030000 00", "abcdabcd"},
        {"repeat of the first offset", "22 61 00", "aaaaaaa"},
        {"repeat of the last offset", "4A 6162 01 20 78 00", "ababababxbxbx"},
        {"match length extension", "27 7A 02 00", "zzzzzzzzzzzzzz"},
        {"literal extension", "E0 01 6162636465666768", "abcdefgh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes expected = bbtest::ToBytes(c.expected);
        const auto restored = Restore(Block(bbtest::Hex(c.payload), static_cast<std::uint32_t>(expected.size())));
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(*restored, expected);
    }
    // A literal run of 262: 7 in the token, then 255 and 0.
    const Bytes letters = bbtest::RandomBytes(262, 11);
    // An extension goes on after each 255 and ends at the first smaller byte, so 7 + 255 + 0 = 262
    // needs the closing 0 even though it adds nothing.
    const auto restored = Restore(Block(Concat({bbtest::Hex("E0 FF 00"), letters}), 262));
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, letters);
}

TEST(QuickLzBound, IncompressibleInputIsStored) {
    for (std::size_t n : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{255},
                          std::size_t{4096}, std::size_t{65539}, std::size_t{1} << 20}) {
        SCOPED_TRACE(n);
        const Bytes input = bbtest::RandomBytes(n, static_cast<std::uint32_t>(n));
        const Bytes block = Compress(input);
        // Exactly n + 9 shows the stored form was chosen: the payload is the input itself, with no
        // tokens added.
        EXPECT_EQ(block.size(), n + 9);
        EXPECT_EQ(block[0], 0xB4);
        const auto restored = Restore(block);
        ASSERT_TRUE(restored.has_value());
        EXPECT_TRUE(*restored == input);
    }
}

TEST(QuickLzBound, RefusesSizesBeyondThirtyTwoBits) {
    if (sizeof(std::size_t) < 8) GTEST_SKIP() << "a size beyond 32 bits needs a 64-bit size_t";
    std::vector<char> state = NewState();
    char destination[1];
    // Nothing is read or written for a size that cannot be recorded.
    EXPECT_EQ(qlz_compress(destination, destination, std::size_t{1} << 32, state.data()), 0u);
}

TEST(QuickLzState, BlockDependsOnInputAlone) {
    const Bytes input = Concat({bbtest::SampleJson(), Records(3000)});
    const Bytes expected = Compress(input);

    std::vector<char> reused = NewState();
    // The blocks are thrown away; what matters is what each run leaves in the state.
    for (const auto& [name, other] : RoundTripInputs()) Compress(other, reused.data());
    EXPECT_EQ(Compress(input, reused.data()), expected) << "after other inputs";
    EXPECT_EQ(Compress(input, reused.data()), expected) << "twice in a row";

    std::vector<char> garbage = NewState();
    const Bytes noise = bbtest::RandomBytes(garbage.size(), 21);
    std::memcpy(garbage.data(), noise.data(), noise.size());
    EXPECT_EQ(Compress(input, garbage.data()), expected) << "random state";

    // Three spare bytes let the area start at offsets 1 to 3. Each pass first compresses at a
    // different offset, (at + 1) % 4, so the measured run finds leftovers that don't line up with
    // its own layout.
    std::vector<char> shifted(garbage.size() + 3);
    for (std::size_t at = 1; at < 4; ++at) {
        Compress(input, shifted.data() + (at + 1) % 4);
        EXPECT_EQ(Compress(input, shifted.data() + at), expected) << "state at offset " << at;
    }

    // The decompressor leaves the state alone.
    std::vector<char> before = reused;
    // Restore works with its own state, so this only proves that the block decodes; the direct
    // call below is the one that gets the state being compared.
    ASSERT_TRUE(Restore(expected).has_value());
    Bytes out(input.size());
    qlz_decompress(Chars(expected), out.data(), reused.data());
    EXPECT_EQ(reused, before);
}

TEST(QuickLzSettings, AnswersKnownSettings) {
    EXPECT_GT(qlz_get_setting(1), 0);
    EXPECT_EQ(qlz_get_setting(2), qlz_get_setting(1));
    EXPECT_EQ(qlz_get_setting(0), 1);
    EXPECT_EQ(qlz_get_setting(-1), -1);
    EXPECT_EQ(qlz_get_setting(99), -1);
}

// Inputs whose blocks the damage suites spoil.
std::vector<Named> DamageInputs() {
    Bytes sample = bbtest::SampleJson();
    sample.resize(4096);
    return {{"sample head", sample}, {"records", Records(200)}, {"far repeat", FarRepeat()}};
}

TEST(QuickLzDamage, RefusesTruncatedBlocks) {
    for (const auto& [name, input] : DamageInputs()) {
        const Bytes block = Compress(input);
        // The cuts below must fall in a compressed payload, so an input that came out stored would
        // not test the token decoder.
        ASSERT_EQ(block[0], 0xB5) << name;
        // Small blocks are cut at every length; for large ones a step of 97 keeps the number of
        // decodes down.
        const std::size_t step = block.size() > 5000 ? 97 : 1;
        for (std::size_t k = 9; k < block.size(); k += step) {
            Bytes cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(k));
            // Only the four bytes of the total are taken from this header, so the cut block states
            // its true length and still promises the full output. Refusal must then come from the
            // payload running out, not from a length mismatch.
            const Bytes total = Header(0xB5, static_cast<std::uint32_t>(k), 0);
            std::copy(total.begin() + 1, total.begin() + 5, cut.begin() + 1);
            EXPECT_FALSE(Restore(cut).has_value()) << name << " cut to " << k;
        }
    }
}

TEST(QuickLzDamage, SurvivesBitFlips) {
    for (const auto& [name, input] : DamageInputs()) {
        const Bytes block = Compress(input);
        const std::size_t step = block.size() > 5000 ? block.size() * 8 / 3000 : 1;
        // Starting at bit 72 leaves the 9 header bytes intact, so the promised length stays right.
        // Large blocks get roughly 3000 evenly spaced flips, small ones a flip of every bit.
        for (std::size_t bit = 9 * 8; bit < block.size() * 8; bit += step) {
            Bytes flipped(block);
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            // Without a checksum a flip may still decode; it must then fill the whole length.
            const auto restored = Restore(flipped);
            if (restored) {
                EXPECT_EQ(restored->size(), input.size()) << name << " bit " << bit;
            }
        }
    }
}

TEST(QuickLzDamage, RefusesLyingHeaders) {
    const Bytes input = DamageInputs()[0].bytes;
    const Bytes block = Compress(input);
    const auto size = static_cast<std::uint32_t>(input.size());
    const auto total = static_cast<std::uint32_t>(block.size());
    const Bytes payload(block.begin() + 9, block.end());
    struct Case {
        const char* name;
        Bytes block;
    };
    // The first two cases miss the true output by one byte either way. In the stored cases the
    // total of 12 leaves 3 payload bytes, so restored lengths of 2 and 4 both contradict it.
    const Case cases[] = {
        {"restored length too long", Concat({Header(0xB5, total, size + 1), payload})},
        {"restored length too short", Concat({Header(0xB5, total, size - 1), payload})},
        {"whole length shorter than a header", Header(0xB5, 5, size)},
        {"stored with a short restored length", Concat({Header(0xB4, 12, 2), bbtest::ToBytes("abc")})},
        {"stored with a long restored length", Concat({Header(0xB4, 12, 4), bbtest::ToBytes("abc")})},
    };
    for (const auto& c : cases) EXPECT_FALSE(Restore(c.block).has_value()) << c.name;

    // A block that restores to nothing and a foreign first byte both give 0 and write nothing.
    for (const Bytes& refused :
         {Concat({Header(0xB5, total, 0), payload}), Concat({Header(0x42, total, size), payload})}) {
        // The marker byte would reveal any write, even though the call reports 0.
        Bytes out(1, 0x5A);
        std::vector<char> state = NewState();
        EXPECT_EQ(qlz_decompress(Chars(refused), out.data(), state.data()), 0u);
        EXPECT_EQ(out[0], 0x5A);
    }
    const Bytes foreign = Concat({Header(0x42, total, size), payload});
    EXPECT_EQ(qlz_size_compressed(Chars(foreign)), 0u);
    EXPECT_EQ(qlz_size_decompressed(Chars(foreign)), 0u);
}

TEST(QuickLzDamage, RefusesBadSequences) {
    struct Case {
        const char* name;
        std::string payload;
        std::uint32_t size;
    };
    // Each payload breaks one rule. 88 61626364 04 asks for offset 5 with only 4 bytes written,
    // and 20 61 wants 1 + 4 = 5 bytes where 4 are promised. In the last case the literals already
    // fill the output, so the 00 after them, no longer the final token, asks for a match with no
    // room left.
    const Case cases[] = {
        {"offset before the start", "88 61626364 04 00", 8},
        {"repeat before the first literal", "00 00", 4},
        {"match past the end", "20 61 03 00", 4},
        {"literals past the end", "60 6162", 2},
        {"literal extension never ends", "E0 FF FF FF", 2000},
        {"match extension never ends", "27 61 FF FF", 2000},
        {"offset cut short", "98 61626364 0300", 8},
        {"no final literals", "88 61626364 03", 8},
        {"empty payload", "", 1},
        {"bytes after the end", "60 616263 00 00", 3},
    };
    for (const auto& c : cases) EXPECT_FALSE(Restore(Block(bbtest::Hex(c.payload), c.size)).has_value()) << c.name;
}

TEST(QuickLzSharedLibrary, ExportsTheFiveFunctions) {
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
    // rather than at a later call.
    void* library = dlopen(QUICKLZ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym looks up plain names and knows nothing of types, so these pointer types must be kept
    // in step with the functions' declarations by hand.
    auto getSetting = reinterpret_cast<int (*)(int)>(dlsym(library, "qlz_get_setting"));
    auto compress =
        reinterpret_cast<std::size_t (*)(const void*, char*, std::size_t, char*)>(dlsym(library, "qlz_compress"));
    auto sizeDecompressed = reinterpret_cast<std::size_t (*)(const char*)>(dlsym(library, "qlz_size_decompressed"));
    auto sizeCompressed = reinterpret_cast<std::size_t (*)(const char*)>(dlsym(library, "qlz_size_compressed"));
    auto decompress = reinterpret_cast<std::size_t (*)(const char*, void*, char*)>(dlsym(library, "qlz_decompress"));
    ASSERT_TRUE(getSetting && compress && sizeDecompressed && sizeCompressed && decompress);

    const Bytes input = bbtest::SampleJson();
    std::vector<char> state(static_cast<std::size_t>(getSetting(1)));
    std::vector<char> block(input.size() + 400);
    // Resizing to the returned length drops the unused tail, so the size check below compares the
    // header's total with the bytes really written.
    block.resize(compress(input.data(), block.data(), input.size(), state.data()));
    EXPECT_EQ(sizeCompressed(block.data()), block.size());
    Bytes out(sizeDecompressed(block.data()));
    EXPECT_EQ(decompress(block.data(), out.data(), state.data()), input.size());
    EXPECT_TRUE(out == input);
    dlclose(library);
}

}  // namespace
