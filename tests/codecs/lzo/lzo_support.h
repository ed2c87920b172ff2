// What the LZO block tests share: compressing and decompressing between guard bytes that must
// stay untouched, and a plain reading of a block item by item.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/lzo/lzo.h"
#include "support/test_support.h"

namespace lzotest {

using bbtest::Bytes;

inline constexpr std::uint8_t kGuard = 0xCC;
inline constexpr std::size_t kGuardBytes = 32;

// Compresses into a bound-sized buffer followed by guard bytes that must stay untouched.
inline Bytes Compress(const Bytes& input) {
    const std::uint32_t bound = bb::lzo::LzoCompressBound(static_cast<std::uint32_t>(input.size()));
    Bytes out(bound + kGuardBytes, kGuard);
    const std::int32_t length =
        bb::lzo::LzoCompressBlock(input.data(), static_cast<std::int32_t>(input.size()), out.data());
    EXPECT_GE(length, 2);
    EXPECT_LE(static_cast<std::uint32_t>(length), bound);
    for (std::size_t i = bound; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "guard byte " << i - bound;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

struct Decoded {
    std::int32_t result;
    Bytes output;  // the first capacity bytes of the destination
};

// Decompresses with the given capacity (the stored n by default) into a buffer followed by
// guard bytes that must stay untouched whatever the block holds.
inline Decoded Decompress(const Bytes& block, std::int32_t capacity = -1) {
    if (capacity < 0)
        capacity = block.size() >= 4 || block.size() == 2
                       ? static_cast<std::int32_t>(bb::lzo::LzoStoredLength(block.data()))
                       : 0;
    Bytes out(static_cast<std::size_t>(capacity) + kGuardBytes, kGuard);
    const std::int32_t result =
        bb::lzo::LzoDecompressBlock(block.data(), static_cast<std::int32_t>(block.size()), out.data(), capacity);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < out.size(); ++i)
        EXPECT_EQ(out[i], kGuard) << "guard byte " << i - static_cast<std::size_t>(capacity);
    out.resize(static_cast<std::size_t>(capacity));
    return {result, out};
}

// A deliberately simple reading of a block, item by item, for checking what the compressor chose.
struct Item {
    enum Kind { kLiterals, kClose, kNear, kFar } kind;
    std::uint64_t length;
    std::uint64_t distance;
    Bytes bytes;             // the item's encoding (without the literal bytes)
    std::uint64_t position;  // output position where the item starts
};

inline std::vector<Item> ParseItems(const Bytes& block) {
    std::vector<Item> items;
    std::size_t p = (block[1] & 0x80) ? 4 : 2;
    auto extension = [&] {
        std::uint64_t v = 0;
        while (block.at(p) == 0) v += 255, ++p;
        return v + block.at(p++);
    };
    bool matchOnly = false;
    std::uint64_t out = 0;
    if (p < block.size() && block[p] > 17) {
        const std::size_t t = block[p] - 17u;
        items.push_back({Item::kLiterals, t, 0, {block[p]}, 0});
        p += 1 + t;
        out = t;
        matchOnly = true;
    }
    while (p < block.size()) {
        const std::size_t start = p;
        const unsigned b = block[p++];
        Item item{};
        item.position = out;
        if (b < 16) {
            EXPECT_FALSE(matchOnly) << "literal run where only a match may come, at " << start;
            item.kind = Item::kLiterals;
            item.length = b ? b + 3 : 18 + extension();
            item.bytes.assign(block.begin() + static_cast<long>(start), block.begin() + static_cast<long>(p));
            p += item.length;
            out += item.length;
            items.push_back(item);
            matchOnly = true;
            continue;
        }
        if (b >= 64) {
            item.kind = Item::kClose;
            item.length = (b >> 5) + 1;
            item.distance = ((b >> 2) & 7) + block.at(p++) * 8u + 1;
        } else if (b >= 32) {
            item.kind = Item::kNear;
            item.length = (b & 31) ? (b & 31) + 2 : 33 + extension();
            const unsigned w = block.at(p) | block.at(p + 1) << 8;
            p += 2;
            item.distance = (w >> 2) + 1;
        } else {
            item.kind = Item::kFar;
            item.length = (b & 7) ? (b & 7) + 2 : 9 + extension();
            const unsigned w = block.at(p) | block.at(p + 1) << 8;
            p += 2;
            item.distance = 16384 + ((b & 8) ? 16384 : 0) + (w >> 2);
        }
        item.bytes.assign(block.begin() + static_cast<long>(start), block.begin() + static_cast<long>(p));
        const unsigned s = block[p - 2] & 3;
        items.push_back(item);
        p += s;
        out += item.length + s;
        matchOnly = s != 0;
    }
    EXPECT_EQ(p, block.size());
    return items;
}

}  // namespace lzotest
