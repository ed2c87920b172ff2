// The numeric filters: known outputs of each, the inverse restoring inputs of every length around
// the element and group sizes, and the parsing of their names.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codecs/filters/filters.h"

namespace {

using bb::filters::Filter;
using bb::filters::Kind;
using Bytes = std::vector<std::uint8_t>;

// The output has the input's length, since no filter changes the size. It starts out as 0xEE
// rather than zero, so a byte the filter fails to write isn't mistaken for a correct 0.
Bytes Forward(const Filter& f, const Bytes& in) {
    Bytes out(in.size(), 0xEE);
    bb::filters::Apply(f, in, out);
    return out;
}

Bytes Backward(const Filter& f, const Bytes& in) {
    Bytes out(in.size(), 0xEE);
    bb::filters::Invert(f, in, out);
    return out;
}

TEST(Filters, KnownOutputs) {
    struct Case {
        const char* what;
        Filter filter;
        Bytes input, output;
    };
    // For delta:2, 2 - 3 is -1, stored in two bytes as FF FF. For delta:3, 0x000100 - 0x0000FF is
    // 1, so the borrow has to cross bytes. For bitshuffle:1, elements 0 and 2 have their lowest
    // bit set, giving 0x05, and only element 7 has its highest, giving 0x80 in the last of the
    // eight bytes. The ninth byte belongs to no full group and stays.
    const Case cases[] = {
        {"shuffle:2 groups first bytes, then second; the odd tail byte stays",
         {Kind::Shuffle, 2},
         {0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0x77},
         {0xA0, 0xB0, 0xC0, 0xA1, 0xB1, 0xC1, 0x77}},
        {"shuffle:4 shorter than one element is unchanged", {Kind::Shuffle, 4}, {1, 2, 3}, {1, 2, 3}},
        {"delta:2 of 1, 3, 2 (little-endian) is 1, 2, -1",
         {Kind::Delta, 2},
         {1, 0, 3, 0, 2, 0},
         {1, 0, 2, 0, 0xFF, 0xFF}},
        {"delta:3 carries across the element's bytes: 0x0000FF, 0x000100",
         {Kind::Delta, 3},
         {0xFF, 0, 0, 0x00, 1, 0, 9},
         {0xFF, 0, 0, 1, 0, 0, 9}},
        {"delta:1 of a ramp is ones", {Kind::Delta, 1}, {5, 6, 7, 8}, {5, 1, 1, 1}},
        {"bitshuffle:1: the lowest bits of 8 elements make the first byte",
         {Kind::Bitshuffle, 1},
         {1, 0, 1, 0, 0, 0, 0, 0x80, 0x33},
         {0x05, 0, 0, 0, 0, 0, 0, 0x80, 0x33}},
        {"bitshuffle:1 of fewer than 8 elements is unchanged", {Kind::Bitshuffle, 1}, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
        {"none copies", {}, {9, 8, 7}, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Forward(c.filter, c.input), c.output);
        // The inverse starts from the table's output, not from what Forward returned, so a mistake
        // made alike in both directions can't cancel out.
        EXPECT_EQ(Backward(c.filter, c.output), c.input);
    }
}

// Every filter at every element size restores random bytes of every length around the element
// and the bit shuffle's group of 8 elements, and of a longer odd length.
TEST(Filters, InverseRestoresAnyLength) {
    // The fixed seed gives the same bytes on each run, so a failing length can be repeated.
    std::mt19937 random(27);
    for (const Kind kind : {Kind::Shuffle, Kind::Bitshuffle, Kind::Delta}) {
        for (std::size_t size = 1; size <= bb::filters::kMaxElementSize; ++size) {
            const Filter filter{kind, size};
            // 8 * size is one full group of the bit shuffle, tested with one byte less and one
            // more. 16 * size + size / 2 ends two groups with part of an element. For size 1 some
            // lengths coincide, and size - 1 is the empty input.
            for (const std::size_t n : {std::size_t{0}, std::size_t{1}, size - 1, size, size + 1, 8 * size - 1,
                                        8 * size, 8 * size + 1, 16 * size + size / 2, std::size_t{4099}}) {
                SCOPED_TRACE(bb::filters::Name(filter) + " on " + std::to_string(n) + " bytes");
                Bytes input(n);
                for (auto& b : input) b = static_cast<std::uint8_t>(random());
                const Bytes filtered = Forward(filter, input);
                EXPECT_EQ(Backward(filter, filtered), input);
            }
        }
    }
}

// What the filters are for: a slowly changing series of 32-bit numbers becomes long runs.
TEST(Filters, MakeNumericSeriesRepetitive) {
    Bytes series;
    // The 1,000 numbers are split into bytes lowest first, so the series is little-endian on any
    // host.
    for (std::uint32_t v = 100000; v < 100000 + 3 * 1000; v += 3)
        for (int k = 0; k < 4; ++k) series.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    const Bytes delta = Forward({Kind::Delta, 4}, series);
    // The first element has no predecessor and is kept as it is, so the check starts at byte 4.
    // From there each difference is 3, stored as 03 00 00 00.
    for (std::size_t i = 4; i < delta.size(); ++i) EXPECT_EQ(delta[i], i % 4 == 0 ? 3 : 0) << i;
    // The largest value is 102,997, well below 2^24, so the top byte of each element is 0.
    const Bytes shuffled = Forward({Kind::Shuffle, 4}, series);
    // The highest byte of every element is the same: the last quarter is one run.
    for (std::size_t i = 3 * 1000; i < 4 * 1000; ++i) EXPECT_EQ(shuffled[i], 0) << i;
}

TEST(Filters, ParsesNamesAndRefusesOthers) {
    struct Case {
        const char* text;
        Filter filter;       // when accepted
        const char* reason;  // nullptr: accepted
    };
    const Case cases[] = {
        {"shuffle:4", {Kind::Shuffle, 4}, nullptr},
        {"BitShuffle:1", {Kind::Bitshuffle, 1}, nullptr},
        {"delta:16", {Kind::Delta, 16}, nullptr},
        {"none", {}, nullptr},
        {"NONE", {}, nullptr},
        {"delta:0", {}, "the element size of delta must be 1 to 16 bytes, not 0"},
        {"shuffle:17", {}, "the element size of shuffle must be 1 to 16 bytes, not 17"},
        {"shuffle:-4", {}, "the element size of shuffle must be 1 to 16 bytes, not -4"},
        {"shuffle:4x", {}, "the element size of shuffle must be 1 to 16 bytes, not 4x"},
        {"shuffle:", {}, "the element size of shuffle must be 1 to 16 bytes, not "},
        {"shuffle", {}, "shuffle needs an element size: shuffle:N, N from 1 to 16"},
        {"none:2", {}, "the filter none takes no element size"},
        {"zigzag:2", {}, "unknown filter: zigzag (filters: none, shuffle:N, bitshuffle:N, delta:N)"},
        {"", {}, "unknown filter:  (filters: none, shuffle:N, bitshuffle:N, delta:N)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The filter starts as delta:3, which no case expects, so an accepted name passes only if
        // Parse really stored its result.
        Filter filter{Kind::Delta, 3};
        const std::string reason = bb::filters::Parse(c.text, filter);
        if (c.reason == nullptr) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(filter, c.filter);
            // An accepted filter's printed name must parse back to the same filter, also when the
            // text was written in another case, as in BitShuffle:1.
            Filter again;
            EXPECT_EQ(bb::filters::Parse(bb::filters::Name(filter), again), "");
            EXPECT_EQ(again, filter);
        } else {
            EXPECT_EQ(reason, c.reason);
        }
    }
}

TEST(Filters, ParsesListsWithoutRepeats) {
    // The list already holds delta:2. ParseList appends to it, ignores the spaces around items and
    // skips what is there already, so both delta:2 and the second shuffle:4 add nothing.
    std::vector<Filter> list{{Kind::Delta, 2}};
    EXPECT_EQ(bb::filters::ParseList(" none, shuffle:4,delta:2 ,shuffle:4", list), "");
    EXPECT_EQ(list, (std::vector<Filter>{{Kind::Delta, 2}, {}, {Kind::Shuffle, 4}}));
    // A bad item adds nothing, also of the good items before it.
    EXPECT_EQ(bb::filters::ParseList("bitshuffle:2,delta:99", list),
              "the element size of delta must be 1 to 16 bytes, not 99");
    // A trailing comma leaves an empty last item, which is refused like an empty name. The list
    // must still have its three entries after both failures.
    EXPECT_EQ(bb::filters::ParseList("none,", list), "unknown filter:  (filters: none, shuffle:N, bitshuffle:N, delta:N)");
    EXPECT_EQ(list.size(), 3u);
}

}  // namespace
