// Filters for arrays of numbers, run before a codec and inverted after it: byte shuffle (the
// bytes of N-byte elements regrouped by their position in the element), bit shuffle (the same
// for bits) and delta (each N-byte little-endian integer replaced by its difference from the one
// before, modulo 2^(8N)). Each keeps the length; bytes after the last whole element (a tail
// shorter than N) pass unchanged, so the inverse restores any input of any length. Plain
// functions over byte spans, standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb::filters {

enum class Kind { None, Shuffle, Bitshuffle, Delta };

inline constexpr std::size_t kMaxElementSize = 16;

struct Filter {
    Kind kind = Kind::None;
    std::size_t elementSize = 0;  // 1 to kMaxElementSize; 0 for None
    friend bool operator==(const Filter&, const Filter&) = default;
};

// "shuffle:4", "bitshuffle:2", "delta:8", "none" (any case). Returns the empty string and sets
// filter, or the reason the text is not a filter.
std::string Parse(std::string_view text, Filter& filter);
// A comma-separated list, "none,shuffle:4, delta:2", appended to list without repeats; spaces
// around an item are ignored. Returns the empty string, or the first item's reason (then nothing
// is appended).
std::string ParseList(std::string_view text, std::vector<Filter>& list);
// The text Parse reads: "shuffle:4", "none".
std::string Name(const Filter& filter);

// Forward and inverse over input into output of the same length (they must not overlap).
// Forward with Kind::None copies.
void Apply(const Filter& filter, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
void Invert(const Filter& filter, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

}  // namespace bb::filters
