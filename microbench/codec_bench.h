// The benchmark harness every codec file plugs into: a block codec registered once is measured on
// every corpus file and on the whole mixed set, beside LZ4 in the same run, and the run ends with
// a table of each codec's speed and size as a multiple of LZ4's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace bbbench {

struct BlockCodec {
    std::string name;
    int rank = 100;  // order of appearance; LZ4, the yardstick, is 0
    // Destination capacity the compressor needs for n bytes.
    std::function<std::size_t(std::size_t n)> bound;
    // Compresses n bytes into destination (bound(n) bytes); returns the block length.
    std::function<std::size_t(const std::uint8_t* source, std::size_t n, std::uint8_t* destination)> compress;
    // Restores a block into exactly n bytes; false when it does not decode to n bytes.
    std::function<bool(const std::uint8_t* block, std::size_t length, std::uint8_t* destination, std::size_t n)>
        decompress;
};

// Call from a static initialiser in a *_bench.cpp file.
bool AddCodec(BlockCodec codec);

// A codec whose block routines take signed 32-bit lengths and return the block length, or the
// restored length (negative on failure), as our own formats do.
template <auto Bound, auto Compress, auto Decompress>
BlockCodec Int32BlockCodec(std::string name, int rank) {
    return {
        std::move(name),
        rank,
        [](std::size_t n) { return static_cast<std::size_t>(Bound(static_cast<std::uint32_t>(n))); },
        [](const std::uint8_t* src, std::size_t n, std::uint8_t* dst) {
            return static_cast<std::size_t>(Compress(src, static_cast<std::int32_t>(n), dst));
        },
        [](const std::uint8_t* block, std::size_t length, std::uint8_t* dst, std::size_t n) {
            return Decompress(block, static_cast<std::int32_t>(length), dst, static_cast<std::int32_t>(n)) ==
                   static_cast<std::int32_t>(n);
        },
    };
}

}  // namespace bbbench
