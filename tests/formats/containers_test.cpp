// The four library containers byte for byte, and the refusal of damaged ones.
#include <gtest/gtest.h>
#include <lz4.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "codec_test_util.h"
#include "formats/library_steps.h"

namespace {

using bbtest::Bytes;
using bbtest::Compress;
using bbtest::Decompress;
using bbtest::Hex;
using bbtest::ToBytes;

struct GoldenCase {
    const char* label;
    const char* input;
    const char* container;
};

class GoldenContainer : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenContainer, IsWrittenExactlyAndRestoresTheInput) {
    const GoldenCase& c = GetParam();
    const Bytes input = ToBytes(c.input);
    const Bytes container = Compress(c.label, input);
    EXPECT_EQ(container, Hex(c.container));
    EXPECT_EQ(Decompress(c.label, container), input);
}

INSTANTIATE_TEST_SUITE_P(Rows, GoldenContainer,
                         testing::Values(GoldenCase{"LZ4", "", "00 00 00 00 00 00 00 00 00"},
                                         GoldenCase{"LZ4", "abc", "03 00 00 00 00 00 00 00 30 61 62 63"},
                                         GoldenCase{"Snappy", "", "20 00 00 00 00"},
                                         GoldenCase{"Snappy", "abc", "23 00 00 00 03 08 61 62 63"},
                                         GoldenCase{"ZLib", "", "78 01 03 00 00 00 00 01"},
                                         GoldenCase{"ZLib", "abc", "78 01 4B 4C 4A 06 00 02 4D 01 27"}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.label) + (info.param.input[0] == '\0' ? "Empty" : "Abc");
                         });

TEST(QuickLzContainer, EmptySourceRoundTrips) {
    EXPECT_EQ(Decompress("QuickLZ", Compress("QuickLZ", Bytes())), Bytes());
}

// Sizes that cross the zlib buffers (65,536 out, 61,440 per piece) and LZ4's short-input paths;
// a long run of one byte reaches each format's highest ratio, which the length checks must allow.
TEST(LibraryRoundTrip, VariedInputsRestoreExactly) {
    const std::vector<Bytes> inputs = {ToBytes("a"),
                                       bbtest::RandomBytes(61440, 1),
                                       bbtest::RandomBytes(61441, 2),
                                       bbtest::RandomBytes(200000, 3),
                                       Bytes(1 << 20, 0x41),
                                       bbtest::SampleJson()};
    for (const char* label : {"LZ4", "Snappy", "QuickLZ", "ZLib"}) {
        for (const Bytes& input : inputs) {
            SCOPED_TRACE(std::string(label) + " " + std::to_string(input.size()));
            EXPECT_EQ(Decompress(label, Compress(label, input)), input);
        }
    }
}

// The containers are made when a case runs, not when the cases are listed, so that listing the
// tests never needs the shared libraries.
struct DamagedCase {
    const char* name;
    const char* label;
    std::function<Bytes()> container;
    const char* message;  // the error's text starts with this
};

Bytes Cut(Bytes bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

Bytes Patched(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

std::function<Bytes()> Fixed(const char* hex) {
    return [hex] { return Hex(hex); };
}

// The container of the sample, altered.
std::function<Bytes()> Sample(const char* label, std::function<Bytes(Bytes)> alter) {
    return [label, alter] { return alter(Compress(label, bbtest::SampleJson())); };
}

std::function<Bytes(Bytes)> CutBy(std::size_t drop) {
    return [drop](Bytes b) { return Cut(std::move(b), drop); };
}

const char* const kLz4Abc = "03 00 00 00 00 00 00 00 30 61 62 63";

std::vector<DamagedCase> DamagedCases() {
    return {
        {"Lz4Empty", "LZ4", Fixed(""), "Corrupt LZ4 data: "},
        {"Lz4LengthFieldOnly", "LZ4", Fixed("00 00 00 00 00 00 00 00"), "Corrupt LZ4 data: "},
        {"Lz4NegativeLength", "LZ4", Fixed("FF FF FF FF FF FF FF FF 00"), "Corrupt LZ4 data: "},
        {"Lz4LengthBeyondStream", "LZ4", Fixed("00 00 00 80 00 00 00 00 00"), "Corrupt LZ4 data: "},
        {"Lz4LengthBeyondBlockRatio", "LZ4", Fixed("00 00 20 00 00 00 00 00 00"), "Corrupt LZ4 data: "},
        {"Lz4LengthLongerThanBlock", "LZ4", [] { return Patched(Hex(kLz4Abc), 0, 4); }, "Corrupt LZ4 data: "},
        {"Lz4LengthShorterThanBlock", "LZ4", [] { return Patched(Hex(kLz4Abc), 0, 2); }, "Corrupt LZ4 data: "},
        {"Lz4TruncatedBlock", "LZ4", Sample("LZ4", CutBy(5)), "Corrupt LZ4 data: "},
        {"SnappyShorterThanBound", "Snappy", Fixed("20 00 00"), "Corrupt Snappy data: "},
        {"SnappyBoundOnly", "Snappy", Fixed("20 00 00 00"), "Corrupt Snappy data: "},
        {"SnappyOverlongVarint", "Snappy", Fixed("00 00 00 00 FF FF FF FF FF FF"), "Corrupt Snappy data: "},
        {"SnappyLengthBeyondStream", "Snappy", Fixed("00 00 00 00 80 80 80 80 08 00"), "Corrupt Snappy data: "},
        {"SnappyLengthBeyondDataRatio", "Snappy", Fixed("00 00 00 00 80 80 80 01 00"), "Corrupt Snappy data: "},
        {"SnappyTruncatedData", "Snappy", Sample("Snappy", CutBy(5)), "Corrupt Snappy data: "},
        {"SnappyLiteralPastEnd", "Snappy", Fixed("00 00 00 00 03 08 61"), "Corrupt Snappy data: "},
        {"QuickLzShorterThanHeader", "QuickLZ",
         Sample("QuickLZ", [](Bytes b) { return Bytes(b.begin(), b.begin() + 5); }), "Corrupt QuickLZ data: "},
        {"QuickLzTruncatedBlock", "QuickLZ", Sample("QuickLZ", CutBy(1)), "Corrupt QuickLZ data: "},
        {"QuickLzTrailingByte", "QuickLZ",
         Sample("QuickLZ",
                [](Bytes b) {
                    b.push_back(0);
                    return b;
                }),
         "Corrupt QuickLZ data: "},
        {"QuickLzLengthBeyondBlockRatio", "QuickLZ", Fixed("B5 0A 00 00 00 00 00 10 00 00"), "Corrupt QuickLZ data: "},
        {"QuickLzGarbage", "QuickLZ", [] { return bbtest::RandomBytes(64, 7); }, "Corrupt QuickLZ data: "},
        {"ZLibEmpty", "ZLib", Fixed(""), "data error"},
        {"ZLibBadHeaderCheck", "ZLib", Fixed("78 02 03 00 00 00 00 01"), "data error"},
        {"ZLibTruncatedStream", "ZLib", Sample("ZLib", CutBy(6)), "data error"},
        {"ZLibWrongAdler", "ZLib",
         Sample("ZLib",
                [](Bytes b) {
                    b.back() ^= 1;
                    return b;
                }),
         "data error"},
        {"ZLibPresetDictionary", "ZLib", Fixed("78 20 00 00 00 01 03 00"), "need dictionary"},
    };
}

class DamagedContainer : public testing::TestWithParam<DamagedCase> {};

// A refused container leaves the destination at the size it had before the step.
TEST_P(DamagedContainer, FailsWithAClearErrorAndKeepsTheDestinationSize) {
    const DamagedCase& c = GetParam();
    bb::RunScratch scratch;
    bb::MemoryStream source = bbtest::StreamOf(c.container());
    bb::MemoryStream destination = bbtest::StreamOf(ToBytes("kept"));
    try {
        bbtest::Row(c.label).Decompress(source, destination, scratch);
        ADD_FAILURE() << "no error";
    } catch (const bb::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_EQ(destination.Size(), 4);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedContainer, testing::ValuesIn(DamagedCases()),
                         [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

TEST(Lz4Source, BeyondTheLibraryLimitIsRefused) {
    bb::MemoryStream source;
    source.SetSize(std::int64_t{LZ4_MAX_INPUT_SIZE} + 1);  // never touched, so never paged in
    bb::MemoryStream destination;
    EXPECT_THROW(bb::CompressStreamLz4(source, destination), bb::Error);
    EXPECT_EQ(destination.Size(), 0);
}

TEST(Lz4Container, LengthFieldStandsOnceAfterRepeatedSteps) {
    bb::MemoryStream source = bbtest::StreamOf(bbtest::SampleJson());
    bb::MemoryStream destination;
    bb::CompressStreamLz4(source, destination);
    const Bytes once = bbtest::ContentOf(destination);
    bb::CompressStreamLz4(source, destination);
    bb::CompressStreamLz4(source, destination);
    EXPECT_EQ(bbtest::ContentOf(destination), once);
}

TEST(SnappyContainer, BoundFieldPlaysNoPartInDecoding) {
    EXPECT_EQ(Decompress("Snappy", Hex("00 00 00 00 03 08 61 62 63")), ToBytes("abc"));
    EXPECT_EQ(Decompress("Snappy", Hex("FF FF FF FF 03 08 61 62 63")), ToBytes("abc"));
}

TEST(ZLibContainer, BytesAfterTheStreamAreIgnored) {
    EXPECT_EQ(Decompress("ZLib", Hex("78 01 4B 4C 4A 06 00 02 4D 01 27 DE AD")), ToBytes("abc"));
}

// Both ZLib steps write from offset 0 over what the destination holds and never shorten it, so
// repeated iterations leave exactly one container or one restored copy.
TEST(ZLibSteps, WriteOverTheDestinationWithoutTruncating) {
    bb::MemoryStream source = bbtest::StreamOf(ToBytes("abc"));
    bb::MemoryStream destination = bbtest::StreamOf(ToBytes("0123456789ABCDEF"));
    bb::CompressStreamZLib(source, destination);
    EXPECT_EQ(bbtest::ContentOf(destination), Hex("78 01 4B 4C 4A 06 00 02 4D 01 27 42 43 44 45 46"));

    bb::MemoryStream container = bbtest::StreamOf(Hex("78 01 4B 4C 4A 06 00 02 4D 01 27"));
    bb::MemoryStream restored = bbtest::StreamOf(ToBytes("0123456789"));
    bb::DecompressStreamZLib(container, restored);
    EXPECT_EQ(bbtest::ContentOf(restored), ToBytes("abc3456789"));
}

}  // namespace
