// What the command line says about a codec name it does not know.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace bb {

// "unknown codec: snapy (did you mean Snappy?)": the labels nearest to name by edit distance
// (ignoring case, a swap of two neighbours counting as one edit), when they are near enough to
// be a slip: one edit for names of up to three characters, two for longer ones.
std::string UnknownCodecMessage(std::string_view name, std::span<const std::string_view> labels);

}  // namespace bb
