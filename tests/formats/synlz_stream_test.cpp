/*
 * Pins the SynLZ container down byte for byte and checks how its compress and decompress steps
 * treat the streams they are given. Inputs become streams through the local StreamOf, pass through
 * a step, and are compared as whole contents through ContentOf, so the position a step leaves
 * behind plays no part in a result. Damaged containers go to the shared ExpectRefused together
 * with the prefix their error messages carry. The size limit is checked as a plain predicate,
 * without streams.
 */
#include "formats/own_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/container_damage.h"
#include "support/test_support.h"

namespace {

using bb::MemoryStream;
using bbtest::Bytes;
using bbtest::Hex;
using bbtest::ToBytes;

using bbtest::ContentOf;

MemoryStream StreamOf(const Bytes& bytes) {
    MemoryStream s = bbtest::StreamOf(bytes);
    s.SetPosition(static_cast<std::int64_t>(bytes.size()) / 2);  // steps must not rely on the position
    return s;
}

Bytes CompressContainer(const Bytes& input) {
    MemoryStream source = StreamOf(input);
    MemoryStream destination;
    bb::CompressStreamSynLZ(source, destination);
    return ContentOf(destination);
}

TEST(SynLZContainer, GoldenContainers) {
    EXPECT_EQ(CompressContainer({}), Hex("02000000 0000"));
    EXPECT_EQ(CompressContainer(ToBytes("abc")), Hex("09000000 0300 00000000 616263"));
    // The block is 0x1E = 30 bytes for n = 0x2B = 43. Control word 0x00000440 has bits 6 and 10
    // set, so items 6 and 10 are matches and the others literals. Match word 0x4570 has low digit
    // 0, so a length byte follows: 0 + 18 = 18 bytes, the three repeats of "abcdef". Word 0x4574
    // holds its length itself: 4 + 2 = 6.
    EXPECT_EQ(CompressContainer(ToBytes("abcdefabcdefabcdefabcdefXYZabcdefQRSTUVWXYZ")),
              Hex("1E000000 2B00 40040000 616263646566 704500 58595A 7445 5152535455565758595A"));
}

TEST(SynLZContainer, EmptyContainerRestoresNothing) {
    MemoryStream source = StreamOf(Hex("02000000 0000"));
    MemoryStream destination;
    bb::DecompressStreamSynLZ(source, destination);
    EXPECT_EQ(destination.Size(), 0);
}

TEST(SynLZContainer, BytesAfterTheBlockAreIgnored) {
    Bytes container = CompressContainer(ToBytes("abcabcdefghijk"));
    container.insert(container.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    MemoryStream source = StreamOf(container);
    MemoryStream destination;
    bb::DecompressStreamSynLZ(source, destination);
    EXPECT_EQ(ContentOf(destination), ToBytes("abcabcdefghijk"));
}

// Each class of damage, as a whole container: the step names it and leaves the destination empty.
// SynLZ's own damage; the container's frame damage is shared with LZO (own_container_test.cpp).
TEST(SynLZContainer, CorruptContainersAreRefusedAndWriteNothing) {
    // The block lengths here agree with the bytes that follow, so each case gets past the frame
    // and fails inside the block. In "match beyond n", three literals and a match of 1 + 2 = 3
    // bytes make 6, one more than n = 5.
    const bbtest::DamagedContainer cases[] = {
        {"header without a body", Hex("02000000 0300")},
        {"stored length the block cannot hold", Hex("06000000 FFFF 00000000")},
        {"control word cut short", Hex("05000000 0300 000000")},
        {"match word cut short", Hex("0A000000 0E00 08000000 616263 71")},
        {"long match byte missing", Hex("0B000000 0E00 08000000 616263 7045")},
        {"match from an empty slot", Hex("09000000 0E00 01000000 7045 00")},
        {"literal beyond n", Hex("09000000 0200 00000000 616263")},
        {"match beyond n", Hex("0B000000 0500 08000000 616263 7145")},
        {"block ends before n", Hex("09000000 0400 00000000 616263")},
    };
    bbtest::ExpectRefused(bb::DecompressStreamSynLZ, "Corrupt SynLZ data: ", cases);
}

// The benchmark hands the same destination to every iteration without emptying it.
TEST(SynLZSteps, ReusedDestinationHoldsTheSameOutputAndSourceStaysUnchanged) {
    const Bytes input = bbtest::SampleJson();
    MemoryStream source = StreamOf(input);
    MemoryStream container;
    bb::CompressStreamSynLZ(source, container);
    const Bytes first = ContentOf(container);
    bb::CompressStreamSynLZ(source, container);
    EXPECT_EQ(ContentOf(container), first);
    EXPECT_EQ(ContentOf(source), input);

    MemoryStream restored;
    bb::DecompressStreamSynLZ(container, restored);
    bb::DecompressStreamSynLZ(container, restored);
    EXPECT_EQ(ContentOf(restored), input);
    EXPECT_EQ(ContentOf(container), first);
}

TEST(SynLZSteps, DestinationIsNotEmptiedFirst) {
    MemoryStream source = StreamOf(ToBytes("abc"));
    MemoryStream destination = StreamOf(Bytes(20, 0xEE));
    bb::CompressStreamSynLZ(source, destination);
    // Output starts at offset 0 although the position was 10. It covers 4 + 9 = 13 bytes, so 7 of
    // the 20 old ones remain and the size does not shrink.
    EXPECT_EQ(ContentOf(destination), bbtest::Hex("09000000 0300 00000000 616263 EEEEEEEEEEEEEE"));
}

// Decided without the gigabytes: the largest block plus its length must fit in 2^31 - 1 bytes.
TEST(SynLZSteps, ContainerSizeLimit) {
    EXPECT_TRUE(bb::SynLZContainerFits(0));
    EXPECT_TRUE(bb::SynLZContainerFits(1000000000));
    EXPECT_TRUE(bb::SynLZContainerFits(1908874343));
    // One more than the largest accepted length, so this pair fixes the exact boundary.
    EXPECT_FALSE(bb::SynLZContainerFits(1908874344));
    EXPECT_FALSE(bb::SynLZContainerFits(0x7FFFFFFF));
    EXPECT_FALSE(bb::SynLZContainerFits(std::int64_t{1} << 31));
    EXPECT_FALSE(bb::SynLZContainerFits(-1));
}

}  // namespace
