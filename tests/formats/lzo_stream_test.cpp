#include "formats/own_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/container_damage.h"
#include "support/test_support.h"

namespace {

using bb::MemoryStream;
using bbtest::Bytes;
using bbtest::Hex;

using bbtest::ContentOf;
using bbtest::StreamOf;

TEST(LzoStream, GoldenContainers) {
    const struct {
        Bytes input;
        Bytes container;
    } cases[] = {
        {{}, Hex("02 00 00 00 00 00")},
        {bbtest::ToBytes("hello"), Hex("08 00 00 00 05 00 16 68 65 6C 6C 6F")},
    };
    for (const auto& c : cases) {
        MemoryStream source = StreamOf(c.input);
        MemoryStream packed;
        bb::CompressStreamLzo(source, packed);
        EXPECT_EQ(ContentOf(packed), c.container);
        EXPECT_EQ(ContentOf(source), c.input);

        MemoryStream restored;
        bb::DecompressStreamLzo(packed, restored);
        EXPECT_EQ(ContentOf(restored), c.input);
    }
}

// The steps read the whole source wherever its position stands and write from the destination's
// start; repeated calls on the same destination leave the same content.
TEST(LzoStream, RepeatedCallsAndPositions) {
    const Bytes input = bbtest::SampleJson();
    MemoryStream source = StreamOf(input);
    MemoryStream packed;
    for (int i = 0; i < 3; ++i) {
        source.SetPosition(17);
        bb::CompressStreamLzo(source, packed);
    }
    EXPECT_LT(packed.Size(), static_cast<std::int64_t>(input.size()));
    MemoryStream restored;
    for (int i = 0; i < 3; ++i) {
        packed.SetPosition(5);
        bb::DecompressStreamLzo(packed, restored);
    }
    EXPECT_TRUE(ContentOf(restored) == input);
}

// Bytes after the block are ignored; a destination's bytes beyond what is written stay.
TEST(LzoStream, TrailingBytesAndLongerDestination) {
    MemoryStream packed = StreamOf(Hex("08 00 00 00 05 00 16 68 65 6C 6C 6F EE EE"));
    MemoryStream restored = StreamOf(Hex("01 02 03 04 05 06 07"));
    bb::DecompressStreamLzo(packed, restored);
    EXPECT_EQ(ContentOf(restored), Hex("68 65 6C 6C 6F 06 07"));

    MemoryStream empty = StreamOf(Hex("02 00 00 00 00 00"));
    bb::DecompressStreamLzo(empty, restored);
    EXPECT_EQ(ContentOf(restored), Hex("68 65 6C 6C 6F 06 07"));
}

// Every corrupt container throws a corrupt-data error and leaves the destination as it was.
// LZO's own damage; the container's frame damage is shared with SynLZ (own_container_test.cpp).
TEST(LzoStreamCorrupt, ThrowsAndWritesNothing) {
    const bbtest::DamagedContainer cases[] = {
        {"block longer than the rest", Hex("09 00 00 00 05 00 16 68 65 6C 6C 6F")},
        {"length extension cut short", Hex("04 00 00 00 1E 00 00 00")},
        {"literal run cut short", Hex("05 00 00 00 0A 00 05 61 62")},
        {"match cut short", Hex("05 00 00 00 08 00 12 5A 40")},
        {"literal run beyond n", Hex("08 00 00 00 04 00 02 61 62 63 64 65")},
        {"state literals beyond n", Hex("08 00 00 00 04 00 12 5A 41 00 62 63")},
        {"distance before start", Hex("06 00 00 00 05 00 12 5A 44 00")},
        {"literal where a match must come", Hex("09 00 00 00 09 00 12 5A 01 61 62 63 64")},
        {"body ends before n", Hex("08 00 00 00 06 00 16 68 65 6C 6C 6F")},
        {"huge n for a tiny block", Hex("05 00 00 00 FF FF FF FF 16")},
    };
    bbtest::ExpectRefused(bb::DecompressStreamLzo, "Corrupt LZO data: ", cases);
}

// Inputs whose block could pass 2^31 - 1 bytes with its length are refused before any allocation;
// the decision is checked directly, since such inputs cannot be built in a test.
TEST(LzoStream, LargestInputDecision) {
    const struct {
        std::int64_t n;
        bool fits;
    } cases[] = {
        {0, true},
        {100000000, true},
        {bb::kLzoMaxInput, true},
        {bb::kLzoMaxInput + 1, false},
        {(std::int64_t{1} << 31) - 1, false},
        {std::int64_t{1} << 31, false},
        {-1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(bb::LzoCompressFits(c.n), c.fits) << c.n;
    const std::int64_t m = bb::kLzoMaxInput;
    EXPECT_LE(m + m / 8 + 71 + 4, (std::int64_t{1} << 31) - 1);
}

}  // namespace
