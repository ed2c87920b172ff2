// Arbitrary bytes compressed into an exactly bound-sized heap buffer and decompressed into an
// exactly n-sized one must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/lzo/lzo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 24)) return 0;
    const std::int32_t n = static_cast<std::int32_t>(size);
    const std::uint32_t bound = bb::lzo::LzoCompressBound(static_cast<std::uint32_t>(n));
    const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bound]);
    const std::int32_t length = bb::lzo::LzoCompressBlock(data, n, block.get());
    if (length < 2 || static_cast<std::uint32_t>(length) > bound) __builtin_trap();
    if (bb::lzo::LzoStoredLength(block.get()) != static_cast<std::uint32_t>(n)) __builtin_trap();

    const std::unique_ptr<std::uint8_t[]> restored(new std::uint8_t[size]);
    if (bb::lzo::LzoDecompressBlock(block.get(), length, restored.get(), n) != n) __builtin_trap();
    if (size != 0 && std::memcmp(restored.get(), data, size) != 0) __builtin_trap();
    return 0;
}
