// SynLZ and LZO, this project's own block codecs: one wrapper over the same descriptions the
// window's rows frame into their container, calling the block routines with nothing in between.
// Both take 32-bit signed lengths; their largest input is the one whose container still fits in
// 2^31 - 1 bytes.
#include <cstdint>
#include <limits>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "formats/block_container.h"
#include "formats/own_formats.h"

namespace bb::catalogue {
namespace {

constexpr auto kInt32Max = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

class OwnCodec final : public BlockCodec {
public:
    explicit OwnCodec(const BlockFormat& format)
        : format_(format), maxInput_(static_cast<std::size_t>(format.maxInput)) {}

    std::size_t CompressBound(std::size_t n) const override {
        return format_.bound(static_cast<std::uint32_t>(std::min(n, maxInput_)));
    }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        // The routines trust their callers with both lengths; a wrong one would overflow.
        if (n > maxInput_) ThrowCompressFailed(format_.name, "the block is too long");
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
    const BlockFormat& format_;
    const std::size_t maxInput_;
};

static_assert(kSynLZMaxInput <= std::int64_t{kInt32Max} && kLzoMaxInput <= std::int64_t{kInt32Max});

template <const BlockFormat& Format>
CatalogueCodec OwnEntry(std::string_view bytes, const WindowRow& window) {
    return OneSetting(
        Format.name, "blockbench", ProjectVersion, static_cast<std::size_t>(Format.maxInput),
        [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<OwnCodec>(Format); }, bytes, window);
}

}  // namespace

CatalogueCodec SynLZEntry() {
    return OwnEntry<kSynLZFormat>("SynLZ block: the length in 2 or 4 bytes, then the data; no checksum",
                                  {"SynLZ", ".synlz", kSynLZSteps, 0, 2});
}
CatalogueCodec LzoEntry() {
    return OwnEntry<kLzoFormat>("LZO block: the length in 2 or 4 bytes, then the data; no end marker or checksum",
                                {"LZO", ".lzo", kLzoSteps, 0, 0});
}

}  // namespace bb::catalogue
