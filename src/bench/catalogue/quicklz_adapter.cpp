// QuickLZ: this project's QuickLZ-compatible shared library, opened on first use, through the same
// description as the window's row, so the figure is the library call that row makes. Making the
// codec opens the library and allocates the state area, outside the timed calls.
#include <memory>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "formats/library_blocks.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "QuickLZ";

class QuickLzCodec final : public BlockCodec {
public:
    QuickLzCodec() {
        QuickLzBlock::Open();
        state_.assign(QuickLzBlock::StateLength(), 0);
    }

    std::size_t CompressBound(std::size_t n) const override { return QuickLzBlock::Bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        // The library trusts the destination to hold the bound.
        if (n > kStreamLimit) ThrowCompressFailed(kName, "the block is too long");
        if (capacity < CompressBound(n)) ThrowCompressFailed(kName, "the destination is too small");
        const std::size_t written =
            QuickLzBlock::Compress(NonNull(source), n, reinterpret_cast<char*>(destination), State());
        if (written == 0 || written > CompressBound(n)) ThrowCompressFailed(kName, "the library gave no valid block");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        // The library reads the header unchecked and trusts it with the destination's room.
        if (length < QuickLzBlock::kHeaderLength) ThrowCorrupt(kName, "the block is shorter than its header");
        const auto* chars = reinterpret_cast<const char*>(block);
        if (QuickLzBlock::CompressedLength(chars) != length)
            ThrowCorrupt(kName, "the block's recorded length is wrong");
        const std::size_t stored = QuickLzBlock::RestoredLength(chars);
        if (stored != capacity) ThrowCorrupt(kName, WrongLength(stored, capacity));
        const std::size_t restored = QuickLzBlock::Decompress(chars, NonNull(destination), State());
        if (restored != capacity) ThrowCorrupt(kName, "the block is damaged");
        return capacity;
    }

private:
    char* State() { return reinterpret_cast<char*>(state_.data()); }

    std::vector<std::uint8_t> state_;
};

}  // namespace

CatalogueCodec QuickLzEntry() {
    return OneSetting(
        kName, "libquicklz150_64_1.so (blockbench)", ProjectVersion, kStreamLimit,
        [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<QuickLzCodec>(); },
        "QuickLZ block: 9-byte header with both lengths, then the data",
        WindowRow{"QuickLZ", ".quicklz", kQuickLzSteps, 0, 4});
}

}  // namespace bb::catalogue
