/*
 * Runs a filter ahead of compression and undoes it after decompression, both through one scratch
 * buffer, so an instance can serve only one call at a time.
 */
#include "bench/filtered_codec.h"

#include <utility>

#include "core/error.h"

namespace bb {

// The scratch buffer keeps this size for good, so its size is also the limit both calls check.
FilteredCodec::FilteredCodec(std::unique_ptr<BlockCodec> codec, filters::Filter filter, std::size_t longestBlock)
    : codec_(std::move(codec)), filter_(filter), scratch_(longestBlock, 0) {}

std::size_t FilteredCodec::Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                                    std::size_t capacity) {
    // A longer block than the codec was made for would need an allocation under the clock.
    if (n > scratch_.size()) throw Error("a block is longer than the filter's buffer");
    filters::Apply(filter_, {source, n}, {scratch_.data(), n});
    return codec_->Compress(scratch_.data(), n, destination, capacity);
}

std::size_t FilteredCodec::Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                                      std::size_t capacity) {
    // The limit applies to capacity, because the restored length is not known yet: with a
    // longestBlock of 4096, a capacity of 4097 throws even if the block restores to 100 bytes.
    if (capacity > scratch_.size()) throw Error("a block is longer than the filter's buffer");
    const std::size_t restored = codec_->Decompress(block, length, scratch_.data(), capacity);
    filters::Invert(filter_, {scratch_.data(), restored}, {destination, restored});
    return restored;
}

std::unique_ptr<BlockCodec> MakeFilteredCodec(const CatalogueCodec& codec, int level, const filters::Filter& filter,
                                              std::size_t longestBlock) {
    std::unique_ptr<BlockCodec> made = codec.make(level);
    // Without a filter the bare codec is returned, so longestBlock sets no limit and no extra copy
    // is made.
    if (filter.kind == filters::Kind::None) return made;
    return std::make_unique<FilteredCodec>(std::move(made), filter, longestBlock);
}

}  // namespace bb
