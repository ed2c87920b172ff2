// The LZO compressor's choices: its distance and length classes, where its scan stops, the second
// probe, and a plain compressor holding it to the same blocks on large and varied inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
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

// The compressor's distance classes and length boundaries: a segment of L bytes repeated D bytes
// later, with zeros in between (skipped as one match, so few positions enter the dictionary).
TEST(LzoCompress, DistanceAndLengthClasses) {
    const struct {
        std::uint32_t length;
        std::uint32_t distance;
        Bytes item;  // empty: the repeat must not be found
    } cases[] = {
        {8, 2048, Hex("FC FF")},
        {4, 2049, Hex("22 00 20")},
        {8, 16384, Hex("26 FC FF")},
        {7, 16385, Hex("15 04 00")},
        {5, 20000, Hex("13 80 38")},
        {12, 40000, Hex("18 03 00 71")},
        {4, 32768, Hex("1A 00 00")},
        {8, 49151, Hex("1E FC FF")},
        {9, 49151, Hex("1F FC FF")},
        {10, 49151, Hex("18 01 FC FF")},
        {8, 49152, {}},
        {30, 49152, {}},
        {8, 100, Hex("EC 0C")},
        {9, 100, Hex("27 8C 01")},
        {33, 100, Hex("3F 8C 01")},
        {34, 100, Hex("20 01 8C 01")},
        {9, 2048, Hex("27 FC 1F")},
        {10, 20000, Hex("10 01 80 38")},
        {300, 2049, Hex("20 00 0C 00 20")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        SCOPED_TRACE(c.length);
        Bytes segment = bbtest::RandomBytes(c.length, c.length * 7 + 1);
        for (auto& b : segment) b |= 1;  // no zero, so the filler's match stops right at the repeat
        const Bytes input = Concat({Hex("01 02 03 04"), segment, Bytes(c.distance - c.length, 0), segment, Hex("FF"),
                                    bbtest::RandomBytes(12, 99)});
        const Bytes block = Compress(input);
        const Decoded d = Decompress(block);
        EXPECT_EQ(d.output, input);

        const std::uint64_t repeat = 4 + c.distance;
        std::vector<Item> matches;
        for (const Item& item : ParseItems(block))
            if (item.kind != Item::kLiterals && item.position >= repeat && item.position < repeat + c.length)
                matches.push_back(item);
        if (c.item.empty()) {
            EXPECT_TRUE(matches.empty());
            continue;
        }
        ASSERT_EQ(matches.size(), 1u);
        EXPECT_EQ(matches[0].position, repeat);
        EXPECT_EQ(matches[0].distance, c.distance);
        EXPECT_EQ(matches[0].length, c.length);
        EXPECT_EQ(matches[0].bytes, c.item);
    }
}

// No match starts in the last 9 bytes: the scan stops at n - 9.
TEST(LzoCompress, ScanStopsBeforeTheLastNineBytes) {
    const Bytes head = bbtest::RandomBytes(30, 5);
    const Bytes tail(head.begin() + 10, head.begin() + 19);  // a 9-byte repeat at the very end
    const Bytes input = Concat({head, tail});
    const std::vector<Item> items = ParseItems(Compress(input));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, Item::kLiterals);
    EXPECT_EQ(items[0].length, input.size());

    const Bytes earlier = Concat({head, Bytes(tail.begin(), tail.end()), Hex("00")});  // starts at n - 10
    const std::vector<Item> found = ParseItems(Compress(earlier));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].kind, Item::kNear);
    EXPECT_EQ(found[1].length, 9u);
}

// The second probe: P and Q share their first three bytes and their dictionary slot, and lie
// more than 2,048 bytes apart, so a failed fourth-byte test sends Q to the derived slot.
TEST(LzoCompress, SecondProbe) {
    const Bytes p = Hex("41 71 72 01"), q = Hex("41 71 72 09");
    ASSERT_EQ(bb::lzo::LzoDictIndex(p.data()), bb::lzo::LzoDictIndex(q.data()));
    const Bytes input = Concat({Hex("01 02 03 04"), p, Hex("E1"), Bytes(3000, 0),  // P at 4
                                q, Hex("E2"), Bytes(1000, 0),                // Q at 3009: entered in the derived slot
                                q, Hex("E3"), Bytes(3000, 0),                // Q at 4014: found there, D = 1005
                                p, Hex("E4"), bbtest::RandomBytes(16, 3)});  // P at 7019: the first slot still holds 4
    std::vector<Item> matches;
    for (const Item& item : ParseItems(Compress(input)))
        if (item.kind != Item::kLiterals && (item.position == 4014 || item.position == 7019)) matches.push_back(item);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].kind, Item::kClose);
    EXPECT_EQ(matches[0].distance, 1005u);
    EXPECT_EQ(matches[0].length, 4u);
    EXPECT_EQ(matches[1].distance, 7015u);
    EXPECT_EQ(matches[1].length, 4u);
}

// A deliberately plain compressor, one step at a time, to hold the fast one to the same blocks on
// large and varied inputs.
class ReferenceCompressor {
public:
    explicit ReferenceCompressor(const Bytes& in) : in_(in), n_(static_cast<std::uint32_t>(in.size())) {}

    Bytes Run() {
        if (n_ < 0x8000) {
            Word(n_);
        } else {
            Word((n_ & 0x7FFF) | 0x8000);
            Word(n_ >> 15);
        }
        if (n_ == 0) return out_;
        if (n_ <= 13) {
            out_.push_back(static_cast<std::uint8_t>(n_ + 17));
            out_.insert(out_.end(), in_.begin(), in_.end());
            return out_;
        }
        std::uint32_t ii = 0, ip = 4;
        while (ip < n_ - 9) {
            const std::int64_t c = Candidate(ip);
            if (c < 0) {
                ++ip;
                continue;
            }
            Literals(ii, ip - ii);
            const std::uint32_t d = ip - static_cast<std::uint32_t>(c);
            std::uint32_t l = 3;
            while (l <= 8 && in_[c + l] == in_[ip + l]) ++l;
            if (l == 9)
                while (ip + l < n_ && in_[c + l] == in_[ip + l]) ++l;
            Match(d, l);
            ip += l;
            ii = ip;
        }
        Literals(ii, n_ - ii);
        return out_;
    }

private:
    void Word(std::uint32_t w) {
        out_.push_back(static_cast<std::uint8_t>(w));
        out_.push_back(static_cast<std::uint8_t>(w >> 8));
    }

    void Extension(std::uint32_t r) {
        for (; r > 255; r -= 255) out_.push_back(0);
        out_.push_back(static_cast<std::uint8_t>(r));
    }

    void Literals(std::uint32_t from, std::uint32_t t) {
        if (t == 0) return;
        if (t <= 3) {
            out_[out_.size() - 2] = static_cast<std::uint8_t>(out_[out_.size() - 2] | t);
        } else if (t <= 18) {
            out_.push_back(static_cast<std::uint8_t>(t - 3));
        } else {
            out_.push_back(0);
            Extension(t - 18);
        }
        out_.insert(out_.end(), in_.begin() + from, in_.begin() + from + t);
    }

    // The earlier position whose first three bytes ip repeats, from the dictionary (its second
    // probe too), or -1; ip takes the slot looked at last either way.
    std::int64_t Candidate(std::uint32_t ip) {
        std::uint32_t i = bb::lzo::LzoDictIndex(&in_[ip]);
        std::int64_t c = dict_[i];
        bool match = false;
        if (c >= 0 && ip - c <= 0xBFFF) {
            bool take = ip - c <= 0x800 || in_[c + 3] == in_[ip + 3];
            if (!take) {
                i = bb::lzo::LzoSecondProbeIndex(i);
                c = dict_[i];
                take = c >= 0 && ip - c <= 0xBFFF && (ip - c <= 0x800 || in_[c + 3] == in_[ip + 3]);
            }
            match = take && in_[c] == in_[ip] && in_[c + 1] == in_[ip + 1] && in_[c + 2] == in_[ip + 2];
        }
        dict_[i] = ip;
        return match ? c : -1;
    }

    // A match of l bytes d back, in the shortest of the three forms that holds it.
    void Match(std::uint32_t d, std::uint32_t l) {
        const std::uint32_t e = d - 16384;
        if (l <= 8 && d <= 2048) {
            out_.push_back(static_cast<std::uint8_t>(((l - 1) << 5) | (((d - 1) & 7) << 2)));
            out_.push_back(static_cast<std::uint8_t>((d - 1) >> 3));
        } else if (d <= 16384) {
            if (l <= 33) {
                out_.push_back(static_cast<std::uint8_t>(0x20 | (l - 2)));
            } else {
                out_.push_back(0x20);
                Extension(l - 33);
            }
            Word((d - 1) << 2);
        } else {
            const std::uint32_t b = 0x10 | ((e & 0x4000) >> 11);
            if (l <= 9) {
                out_.push_back(static_cast<std::uint8_t>(b | (l - 2)));
            } else {
                out_.push_back(static_cast<std::uint8_t>(b));
                Extension(l - 9);
            }
            Word((e << 2) & 0xFFFF);
        }
    }

    const Bytes& in_;
    const std::uint32_t n_;
    Bytes out_;
    std::vector<std::int64_t> dict_ = std::vector<std::int64_t>(0x4000, -1);
};

Bytes ReferenceCompress(const Bytes& in) { return ReferenceCompressor(in).Run(); }

Bytes MixedText(std::size_t n) {
    static const char* words[] = {"lorem",    "ipsum",     "dolor", "sit", "amet",
                                  "{\"id\":", "\"name\":", "\n",    "  ",  "0123"};
    std::uint32_t x = 12345;
    Bytes out;
    while (out.size() < n) {
        x = x * 1103515245 + 12345;
        const char* w = words[(x >> 16) % 10];
        out.insert(out.end(), w, w + std::strlen(w));
        if ((x >> 8) % 7 == 0) out.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    out.resize(n);
    return out;
}

TEST(LzoRoundTrip, VariedData) {
    std::vector<std::pair<std::string, Bytes>> cases;
    for (std::size_t n : {1, 3, 4, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24, 31, 64, 255, 256, 1000})
        cases.emplace_back("random " + std::to_string(n), bbtest::RandomBytes(n, static_cast<std::uint32_t>(n)));
    for (std::size_t n : {14, 15, 22, 23, 24, 100, 70000})
        cases.emplace_back("zeros " + std::to_string(n), Bytes(n, 0));
    cases.emplace_back("random 300000", bbtest::RandomBytes(300000, 1));
    cases.emplace_back("text 200000", MixedText(200000));
    cases.emplace_back("period 3", Repeat("xyz", 10000));
    cases.emplace_back("period 7", Repeat("abcdefg", 5000));
    Bytes far = bbtest::RandomBytes(60000, 8);
    far.insert(far.end(), far.begin(), far.begin() + 60000);  // repeats beyond the farthest distance
    cases.emplace_back("far repeat", far);
    Bytes near = bbtest::RandomBytes(40000, 9);
    near.insert(near.end(), near.begin(), near.end());  // repeats within the far distances
    cases.emplace_back("near repeat", near);
    cases.emplace_back("sample json", bbtest::SampleJson());
    for (std::size_t n : {0x7FFF, 0x8000, 0x8001})
        cases.emplace_back("header boundary " + std::to_string(n), MixedText(n));

    Bytes jump = bbtest::RandomBytes(20000, 10);  // a long run moves the scan far past the entries
    jump.insert(jump.end(), 100000, 0);
    jump.insert(jump.end(), jump.begin(), jump.begin() + 20000);
    cases.emplace_back("after a long run", jump);

    // The first four bytes come back where position 0 would still be within reach (49,150 and
    // 49,151 back) and where it no longer is: position 0 is never a candidate either way.
    for (std::size_t at : {0xBFFE, 0xBFFF, 0xC000, 0xC003}) {
        Bytes start = Concat({Hex("57 58 59 5A"), Bytes(at - 4, 0), Hex("57 58 59 5A 01 02 03 04 05 06 07 08")});
        cases.emplace_back("start repeated at " + std::to_string(at), start);
    }

    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        const Bytes block = Compress(input);
        EXPECT_TRUE(block == ReferenceCompress(input));
        const Decoded d = Decompress(block);
        EXPECT_EQ(d.result, static_cast<std::int32_t>(input.size()));
        EXPECT_TRUE(d.output == input);
    }
}

}  // namespace
