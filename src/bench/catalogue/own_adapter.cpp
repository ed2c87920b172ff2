// SynLZ and LZO, this project's own block codecs: their block routines called directly, with
// nothing in between. Both take 32-bit signed lengths, so their largest input is the one whose
// worst block, with the rows' 4-byte length in front, still fits in 2^31 - 1 bytes.
#include <cstdint>
#include <limits>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "codecs/lzo/lzo.h"
#include "codecs/synlz/synlz.h"
#include "core/error.h"
#include "rows/own_steps.h"

namespace bb::catalogue {
namespace {

struct OwnFormat {
    std::string_view name;
    std::size_t maxInput;
    std::uint32_t (*bound)(std::uint32_t n);
    std::int32_t (*compress)(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination);
    std::int32_t (*decompress)(const std::uint8_t* block, std::int32_t length, std::uint8_t* destination,
                               std::int32_t capacity);
};

constexpr OwnFormat kSynLZ{"SynLZ", kSynLZMaxInput, synlz::SynLZCompressBound, synlz::SynLZCompressBlock,
                           synlz::SynLZDecompressBlock};
constexpr OwnFormat kLzo{"LZO", kLzoMaxInput, lzo::LzoCompressBound, lzo::LzoCompressBlock, lzo::LzoDecompressBlock};

constexpr auto kInt32Max = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

class OwnCodec final : public BlockCodec {
public:
    explicit OwnCodec(const OwnFormat& format) : format_(format) {}

    std::size_t CompressBound(std::size_t n) const override {
        return format_.bound(static_cast<std::uint32_t>(std::min(n, format_.maxInput)));
    }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        // The routines trust their callers with both lengths; a wrong one would overflow.
        if (n > format_.maxInput) ThrowCompressFailed(format_.name, "the block is too long");
        if (capacity < CompressBound(n)) ThrowCompressFailed(format_.name, "the destination is too small");
        const std::int32_t written = format_.compress(source, static_cast<std::int32_t>(n), destination);
        if (written < 0) ThrowCompressFailed(format_.name, "the block routine refused the block");
        return static_cast<std::size_t>(written);
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        if (length > kInt32Max) ThrowCorrupt(format_.name, "the block is longer than any block");
        if (capacity > kInt32Max) ThrowCorrupt(format_.name, WrongLength(0, capacity));
        const std::int32_t restored = format_.decompress(block, static_cast<std::int32_t>(length), destination,
                                                         static_cast<std::int32_t>(capacity));
        if (restored < 0) ThrowCorrupt(format_.name, "the block is damaged");
        if (static_cast<std::size_t>(restored) != capacity)
            ThrowCorrupt(format_.name, WrongLength(static_cast<std::size_t>(restored), capacity));
        return capacity;
    }

private:
    const OwnFormat& format_;
};

static_assert(kSynLZMaxInput <= kInt32Max && kLzoMaxInput <= kInt32Max);

}  // namespace

CatalogueCodec SynLZEntry() {
    return OneSetting(kSynLZ.name, "blockbench", ProjectVersion, kSynLZ.maxInput,
                      [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<OwnCodec>(kSynLZ); });
}

CatalogueCodec LzoEntry() {
    return OneSetting(kLzo.name, "blockbench", ProjectVersion, kLzo.maxInput,
                      [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<OwnCodec>(kLzo); });
}

}  // namespace bb::catalogue
