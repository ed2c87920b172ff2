// The benchmark harness every codec file plugs into: a block codec registered once is measured on
// every corpus file and on the whole mixed set, beside LZ4 in the same run, and the run ends with
// a table of each codec's speed and size as a multiple of LZ4's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bbbench {

struct BlockCodec {
    std::string name;
    int rank = 100;  // order of appearance; LZ4, the yardstick, is 0
    // Destination capacity the compressor needs for n bytes.
    std::function<std::size_t(std::size_t n)> bound;
    // Compresses n bytes into destination (capacity >= bound(n) bytes); returns the block length.
    std::function<std::size_t(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                              std::size_t capacity)>
        compress;
    // Restores a block into exactly n bytes; false when it does not decode to n bytes.
    std::function<bool(const std::uint8_t* block, std::size_t length, std::uint8_t* destination, std::size_t n)>
        decompress;
};

// Call from a static initialiser in a *_bench.cpp file.
bool AddCodec(BlockCodec codec);

// A codec of compare's catalogue at its default level: the same description the window's row and
// compare call. It is made when the benchmarks are registered; one that cannot be made (a library
// missing) is left out with its reason.
bool AddCatalogueCodec(std::string name, int rank);

}  // namespace bbbench
