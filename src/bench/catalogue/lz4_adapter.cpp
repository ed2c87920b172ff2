// LZ4 and LZ4HC: Debian's liblz4, block format. Both compress with a state of their own allocated
// when the codec is made, and share the bounds-checked decoder.
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

// liblz4 caps acceleration here (LZ4_ACCELERATION_MAX, internal to lz4.c); larger values act alike.
constexpr int kMaxAcceleration = 65537;
constexpr auto kMaxInput = static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE);

std::size_t Lz4Bound(std::size_t n) {
    return static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(std::min(n, kMaxInput))));
}

int DestinationRoom(std::size_t capacity) { return static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)); }

std::size_t Lz4Decompress(std::string_view name, const std::uint8_t* block, std::size_t length,
                          std::uint8_t* destination, std::size_t capacity) {
    if (length > INT_MAX) ThrowCorrupt(name, "the block is longer than any block");
    if (capacity > kMaxInput) ThrowCorrupt(name, WrongLength(0, capacity));
    const int restored =
        LZ4_decompress_safe(NonNull(reinterpret_cast<const char*>(block)), reinterpret_cast<char*>(destination),
                            static_cast<int>(length), static_cast<int>(capacity));
    if (restored < 0) ThrowCorrupt(name, "the block is damaged");
    if (static_cast<std::size_t>(restored) != capacity)
        ThrowCorrupt(name, WrongLength(static_cast<std::size_t>(restored), capacity));
    return capacity;
}

class Lz4Codec final : public BlockCodec {
public:
    explicit Lz4Codec(int acceleration) : acceleration_(acceleration) {}

    std::size_t CompressBound(std::size_t n) const override { return Lz4Bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kMaxInput) ThrowCompressFailed("LZ4", "the block is too long");
        const int written = LZ4_compress_fast_extState(&state_, reinterpret_cast<const char*>(NonNull(source)),
                                                       reinterpret_cast<char*>(destination), static_cast<int>(n),
                                                       DestinationRoom(capacity), acceleration_);
        if (written <= 0) ThrowCompressFailed("LZ4", "the destination is too small");
        return static_cast<std::size_t>(written);
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        return Lz4Decompress("LZ4", block, length, destination, capacity);
    }

private:
    int acceleration_;
    LZ4_stream_t state_{};
};

class Lz4HcCodec final : public BlockCodec {
public:
    explicit Lz4HcCodec(int level) : level_(level) {}

    std::size_t CompressBound(std::size_t n) const override { return Lz4Bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kMaxInput) ThrowCompressFailed("LZ4HC", "the block is too long");
        const int written = LZ4_compress_HC_extStateHC(&state_, reinterpret_cast<const char*>(NonNull(source)),
                                                       reinterpret_cast<char*>(destination), static_cast<int>(n),
                                                       DestinationRoom(capacity), level_);
        if (written <= 0) ThrowCompressFailed("LZ4HC", "the destination is too small");
        return static_cast<std::size_t>(written);
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        return Lz4Decompress("LZ4HC", block, length, destination, capacity);
    }

private:
    int level_;
    LZ4_streamHC_t state_{};
};

std::string Lz4Version() { return LZ4_versionString(); }

}  // namespace

CatalogueCodec Lz4Entry() {
    return {.name = "LZ4",
            .library = "liblz4",
            .version = Lz4Version,
            .hasLevels = true,
            .minLevel = 1,
            .maxLevel = kMaxAcceleration,
            .defaultLevel = 1,
            .levelNote = "acceleration: higher is faster",
            .maxInput = kMaxInput,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<Lz4Codec>(level); }};
}

CatalogueCodec Lz4HcEntry() {
    return {.name = "LZ4HC",
            .library = "liblz4",
            .version = Lz4Version,
            .hasLevels = true,
            .minLevel = 1,
            .maxLevel = LZ4HC_CLEVEL_MAX,
            .defaultLevel = LZ4HC_CLEVEL_DEFAULT,
            .levelNote = "",
            .maxInput = kMaxInput,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<Lz4HcCodec>(level); }};
}

}  // namespace bb::catalogue
