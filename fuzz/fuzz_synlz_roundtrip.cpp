// Arbitrary bytes through the SynLZ block routines: the block fits the bound, stays within the
// largest block the format allows, and restores the input exactly. Both buffers are heap blocks
// of exactly the promised size, so that any overrun is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/synlz/synlz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 24) return 0;
    const auto n = static_cast<std::int32_t>(size);
    const std::uint32_t bound = bb::synlz::SynLZCompressBound(static_cast<std::uint32_t>(n));
    const auto block = std::make_unique<std::uint8_t[]>(bound);
    const std::int32_t length = bb::synlz::SynLZCompressBlock(data, n, block.get());
    const std::int64_t largest = (n < 0x8000 ? 2 : 4) + std::int64_t{n} + 4 * (n / 32 + 1);
    if (length < 2 || length > largest) __builtin_trap();
    if (bb::synlz::SynLZStoredLength(block.get()) != static_cast<std::uint32_t>(n)) __builtin_trap();

    const auto restored = std::make_unique<std::uint8_t[]>(size);
    if (bb::synlz::SynLZDecompressBlock(block.get(), length, restored.get(), n) != n) __builtin_trap();
    if (size != 0 && std::memcmp(restored.get(), data, size) != 0) __builtin_trap();
    return 0;
}
