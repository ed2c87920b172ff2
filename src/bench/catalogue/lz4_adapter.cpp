// LZ4 and LZ4HC: Debian's liblz4, block format. Both compress with a state of their own allocated
// when the codec is made, and share the bounds-checked decoder. With a dictionary, each block is
// compressed from a copy of the state that loaded it, and decoded with its last 64 KiB.
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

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

// The block format reaches back 64 KiB: only the dictionary's end can serve.
constexpr std::size_t kWindow = 65536;

std::vector<char> DictionaryEnd(std::span<const std::uint8_t> dictionary) {
    const std::size_t keep = std::min(dictionary.size(), kWindow);
    return {dictionary.end() - static_cast<std::ptrdiff_t>(keep), dictionary.end()};
}

std::size_t Lz4Decompress(std::string_view name, const std::uint8_t* block, std::size_t length,
                          std::uint8_t* destination, std::size_t capacity, const std::vector<char>& dictionary) {
    if (length > INT_MAX) ThrowCorrupt(name, "the block is longer than any block");
    if (capacity > kMaxInput) ThrowCorrupt(name, WrongLength(0, capacity));
    const char* from = NonNull(reinterpret_cast<const char*>(block));
    auto* to = reinterpret_cast<char*>(destination);
    const int restored =
        dictionary.empty()
            ? LZ4_decompress_safe(from, to, static_cast<int>(length), static_cast<int>(capacity))
            : LZ4_decompress_safe_usingDict(from, to, static_cast<int>(length), static_cast<int>(capacity),
                                            dictionary.data(), static_cast<int>(dictionary.size()));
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
        const char* from = reinterpret_cast<const char*>(NonNull(source));
        auto* to = reinterpret_cast<char*>(destination);
        int written = 0;
        if (dictionary_.empty()) {
            written = LZ4_compress_fast_extState(&state_, from, to, static_cast<int>(n), DestinationRoom(capacity),
                                                 acceleration_);
        } else {
            // Each block starts from the state the dictionary left: a copy, which liblz4 allows,
            // costs far less than loading the dictionary again.
            std::memcpy(&state_, loaded_.get(), sizeof state_);
            written = LZ4_compress_fast_continue(&state_, from, to, static_cast<int>(n), DestinationRoom(capacity),
                                                 acceleration_);
        }
        if (written <= 0) ThrowCompressFailed("LZ4", "the destination is too small");
        return static_cast<std::size_t>(written);
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        return Lz4Decompress("LZ4", block, length, destination, capacity, dictionary_);
    }

    bool SetDictionary(std::span<const std::uint8_t> dictionary) override {
        dictionary_ = DictionaryEnd(dictionary);
        loaded_ = std::make_unique<LZ4_stream_t>();
        LZ4_initStream(loaded_.get(), sizeof *loaded_);
        LZ4_loadDict(loaded_.get(), dictionary_.data(), static_cast<int>(dictionary_.size()));
        return true;
    }

private:
    int acceleration_;
    LZ4_stream_t state_{};
    std::vector<char> dictionary_;
    std::unique_ptr<LZ4_stream_t> loaded_;  // the state right after the dictionary was loaded
};

class Lz4HcCodec final : public BlockCodec {
public:
    explicit Lz4HcCodec(int level) : level_(level) {}

    std::size_t CompressBound(std::size_t n) const override { return Lz4Bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kMaxInput) ThrowCompressFailed("LZ4HC", "the block is too long");
        const char* from = reinterpret_cast<const char*>(NonNull(source));
        auto* to = reinterpret_cast<char*>(destination);
        int written = 0;
        if (dictionary_.empty()) {
            written =
                LZ4_compress_HC_extStateHC(&state_, from, to, static_cast<int>(n), DestinationRoom(capacity), level_);
        } else {
            std::memcpy(&state_, loaded_.get(), sizeof state_);
            written = LZ4_compress_HC_continue(&state_, from, to, static_cast<int>(n), DestinationRoom(capacity));
        }
        if (written <= 0) ThrowCompressFailed("LZ4HC", "the destination is too small");
        return static_cast<std::size_t>(written);
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        return Lz4Decompress("LZ4HC", block, length, destination, capacity, dictionary_);
    }

    bool SetDictionary(std::span<const std::uint8_t> dictionary) override {
        dictionary_ = DictionaryEnd(dictionary);
        loaded_ = std::make_unique<LZ4_streamHC_t>();
        LZ4_initStreamHC(loaded_.get(), sizeof *loaded_);
        LZ4_resetStreamHC_fast(loaded_.get(), level_);
        LZ4_loadDictHC(loaded_.get(), dictionary_.data(), static_cast<int>(dictionary_.size()));
        return true;
    }

private:
    int level_;
    LZ4_streamHC_t state_{};
    std::vector<char> dictionary_;
    std::unique_ptr<LZ4_streamHC_t> loaded_;  // the state right after the dictionary was loaded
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
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<Lz4Codec>(level); },
            .bytes = "raw LZ4 block: no frame, length or checksum"};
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
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<Lz4HcCodec>(level); },
            .bytes = "raw LZ4 block: no frame, length or checksum"};
}

}  // namespace bb::catalogue
