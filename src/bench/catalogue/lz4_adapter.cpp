// LZ4 and LZ4HC: Debian's liblz4, block format, through formats/lz4_block.h as the LZ4 row's
// container is. Both compress with a state of their own set up when the codec is made, and share
// the bounds-checked decoder. With a dictionary, each block is compressed from a copy of the state
// that loaded it, and decoded with its last 64 KiB.
#include <algorithm>
#include <climits>
#include <memory>
#include <span>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "formats/lz4_block.h"

namespace bb::catalogue {
namespace {

constexpr std::size_t kMaxInput = lz4::kMaxInput;

std::vector<char> DictionaryEnd(std::span<const std::uint8_t> dictionary) {
    const std::size_t keep = std::min(dictionary.size(), lz4::kWindow);
    return {dictionary.end() - static_cast<std::ptrdiff_t>(keep), dictionary.end()};
}

std::size_t Lz4Decompress(std::string_view name, const std::uint8_t* block, std::size_t length,
                          std::uint8_t* destination, std::size_t capacity, const std::vector<char>& dictionary) {
    if (length > INT_MAX) ThrowCorrupt(name, "the block is longer than any block");
    if (capacity > kMaxInput) ThrowCorrupt(name, WrongLength(0, capacity));
    const std::int64_t restored = lz4::Decompress({NonNull(block), length}, {destination, capacity}, dictionary);
    if (restored < 0) ThrowCorrupt(name, "the block is damaged");
    if (static_cast<std::size_t>(restored) != capacity)
        ThrowCorrupt(name, WrongLength(static_cast<std::size_t>(restored), capacity));
    return capacity;
}

// LZ4 at an acceleration and LZ4HC at a level differ only in their compressor.
template <typename Compressor>
class Lz4Family final : public BlockCodec {
public:
    Lz4Family(std::string_view name, int setting) : name_(name), compressor_(setting) {}

    std::size_t CompressBound(std::size_t n) const override { return lz4::Bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kMaxInput) ThrowCompressFailed(name_, "the block is too long");
        const std::size_t written = compressor_.Compress({NonNull(source), n}, {destination, capacity});
        if (written == 0) ThrowCompressFailed(name_, "the destination is too small");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        return Lz4Decompress(name_, block, length, destination, capacity, dictionary_);
    }

    bool SetDictionary(std::span<const std::uint8_t> dictionary) override {
        dictionary_ = DictionaryEnd(dictionary);
        if (!dictionary_.empty()) compressor_.LoadDictionary(dictionary_);
        return true;
    }

private:
    std::string_view name_;
    Compressor compressor_;
    std::vector<char> dictionary_;
};

std::string Lz4Version() { return lz4::Version(); }

}  // namespace

CatalogueCodec Lz4Entry() {
    return {.name = "LZ4",
            .library = "liblz4",
            .version = Lz4Version,
            .hasLevels = true,
            .minLevel = 1,
            .maxLevel = lz4::kMaxAcceleration,
            .defaultLevel = 1,
            .levelNote = "acceleration: higher is faster",
            .maxInput = kMaxInput,
            .make = [](int level) -> std::unique_ptr<BlockCodec> {
                return std::make_unique<Lz4Family<lz4::FastCompressor>>("LZ4", level);
            },
            .bytes = "raw LZ4 block: no frame, length or checksum",
            // The row's container holds the default compressor's block: acceleration 1.
            .window = WindowRow{"LZ4", ".lz4", kLz4Steps, 1, 3}};
}

CatalogueCodec Lz4HcEntry() {
    return {.name = "LZ4HC",
            .library = "liblz4",
            .version = Lz4Version,
            .hasLevels = true,
            .minLevel = 1,
            .maxLevel = lz4::kHcMaxLevel,
            .defaultLevel = lz4::kHcDefaultLevel,
            .levelNote = "",
            .maxInput = kMaxInput,
            .make = [](int level) -> std::unique_ptr<BlockCodec> {
                return std::make_unique<Lz4Family<lz4::HcCompressor>>("LZ4HC", level);
            },
            .bytes = "raw LZ4 block: no frame, length or checksum"};
}

}  // namespace bb::catalogue
