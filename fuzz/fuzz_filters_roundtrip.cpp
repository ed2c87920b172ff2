// Arbitrary bytes through a numeric filter chosen by the first two bytes: the inverse restores
// the input of any length (a tail shorter than an element, a bit shuffle's last partial group),
// and, since each filter is a one-to-one map, the forward filter restores what the inverse made of
// the same bytes. Buffers are heap blocks of exactly the input's length, so any overrun is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "codecs/filters/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 22) return 0;
    using bb::filters::Kind;
    constexpr Kind kinds[] = {Kind::Shuffle, Kind::Bitshuffle, Kind::Delta, Kind::None};
    const bb::filters::Filter filter{kinds[data[0] % 4], data[0] % 4 == 3 ? 0 : 1 + data[1] % bb::filters::kMaxElementSize};
    const std::span<const std::uint8_t> input(data + 2, size - 2);
    const std::size_t n = input.size();

    const auto once = std::make_unique<std::uint8_t[]>(n);
    const auto twice = std::make_unique<std::uint8_t[]>(n);
    bb::filters::Apply(filter, input, {once.get(), n});
    bb::filters::Invert(filter, {once.get(), n}, {twice.get(), n});
    if (n != 0 && std::memcmp(twice.get(), input.data(), n) != 0) __builtin_trap();

    bb::filters::Invert(filter, input, {once.get(), n});
    bb::filters::Apply(filter, {once.get(), n}, {twice.get(), n});
    if (n != 0 && std::memcmp(twice.get(), input.data(), n) != 0) __builtin_trap();
    return 0;
}
