// A catalogue codec behind a numeric filter: Compress runs the filter into a scratch buffer and
// compresses that; Decompress restores into the scratch buffer and inverts the filter into the
// destination. Both are timed with the codec, so the filter's cost shows in the figures. The
// scratch buffer is made with the codec (before the clock), for the longest block it will see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "codecs/filters/filters.h"

namespace bb {

class FilteredCodec final : public BlockCodec {
public:
    FilteredCodec(std::unique_ptr<BlockCodec> codec, filters::Filter filter, std::size_t longestBlock);

    std::size_t CompressBound(std::size_t n) const override { return codec_->CompressBound(n); }
    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override;
    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override;
    // The dictionary goes to the codec behind the filter.
    bool SetDictionary(std::span<const std::uint8_t> dictionary) override { return codec_->SetDictionary(dictionary); }

private:
    std::unique_ptr<BlockCodec> codec_;
    filters::Filter filter_;
    std::vector<std::uint8_t> scratch_;
};

// The codec of a choice at its level, behind its filter when it has one.
std::unique_ptr<BlockCodec> MakeFilteredCodec(const CatalogueCodec& codec, int level, const filters::Filter& filter,
                                              std::size_t longestBlock);

}  // namespace bb
