// ISA-L: Intel's deflate for storage, raw deflate (as libdeflate's entry, so the two compare as
// coders alone). Levels 0 to 3; the stream, the level's work area and the inflate state are
// allocated with the codec, and each call runs the library's one-shot (stateless) routines.
#include <isa-l.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "isal";

std::size_t LevelBufferSize(int level) {
    switch (level) {
        case 1: return ISAL_DEF_LVL1_DEFAULT;
        case 2: return ISAL_DEF_LVL2_DEFAULT;
        case 3: return ISAL_DEF_LVL3_DEFAULT;
        default: return 0;
    }
}

class IsalCodec final : public BlockCodec {
public:
    explicit IsalCodec(int level)
        : level_(static_cast<std::uint32_t>(level)),
          levelBuffer_(LevelBufferSize(level)),
          deflater_(std::make_unique<isal_zstream>()),
          inflater_(std::make_unique<inflate_state>()) {}

    // Stored blocks at worst: 5 bytes of header for every 65,535 bytes, plus the largest block
    // header and a stream end the library may add before it falls back to storing.
    std::size_t CompressBound(std::size_t n) const override {
        return n + 5 * (n / 65535 + 1) + ISAL_DEF_MAX_HDR_SIZE + 64;
    }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kStreamLimit) ThrowCompressFailed(kName, "the block is too long");
        isal_zstream& s = *deflater_;
        isal_deflate_stateless_init(&s);
        s.level = level_;
        s.level_buf = levelBuffer_.empty() ? nullptr : levelBuffer_.data();
        s.level_buf_size = static_cast<std::uint32_t>(levelBuffer_.size());
        s.end_of_stream = 1;
        s.flush = NO_FLUSH;
        s.next_in = const_cast<std::uint8_t*>(NonNull(source));
        s.avail_in = static_cast<std::uint32_t>(n);
        s.next_out = destination;
        s.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX));
        const int status = isal_deflate_stateless(&s);
        if (status == STATELESS_OVERFLOW) ThrowCompressFailed(kName, "the destination is too small");
        if (status != COMP_OK) {
            std::string reason = "error ";
            reason += std::to_string(status);
            ThrowCompressFailed(kName, reason);
        }
        return s.total_out;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        if (length > UINT32_MAX) ThrowCorrupt(kName, "the block is longer than any block");
        if (capacity > UINT32_MAX) ThrowCorrupt(kName, WrongLength(0, capacity));
        inflate_state& s = *inflater_;
        isal_inflate_init(&s);
        s.crc_flag = ISAL_DEFLATE;
        s.next_in = const_cast<std::uint8_t*>(NonNull(block));
        s.avail_in = static_cast<std::uint32_t>(length);
        s.next_out = NonNull(destination);
        s.avail_out = static_cast<std::uint32_t>(capacity);
        const int status = isal_inflate_stateless(&s);
        switch (status) {
            case ISAL_DECOMP_OK:
                if (s.avail_in != 0) ThrowCorrupt(kName, "bytes follow the stream's end");
                if (s.total_out != capacity) ThrowCorrupt(kName, WrongLength(s.total_out, capacity));
                return capacity;
            case ISAL_END_INPUT: ThrowCorrupt(kName, "the stream ends early");
            case ISAL_OUT_OVERFLOW: ThrowCorrupt(kName, "the stream restores more bytes than expected");
            case ISAL_INVALID_LOOKBACK: ThrowCorrupt(kName, "a match reaches before the block's start");
            default: ThrowCorrupt(kName, "the stream is damaged");
        }
    }

private:
    std::uint32_t level_;
    std::vector<std::uint8_t> levelBuffer_;
    // Both are tens of kilobytes: on the heap, made once.
    std::unique_ptr<isal_zstream> deflater_;
    std::unique_ptr<inflate_state> inflater_;
};

// ISA-L has no version call: this is the version of the headers it was built against.
std::string IsalVersion() {
    std::string version = std::to_string(ISAL_MAJOR_VERSION);
    version += '.';
    version += std::to_string(ISAL_MINOR_VERSION);
    version += '.';
    version += std::to_string(ISAL_PATCH_VERSION);
    version += " (headers at build time)";
    return version;
}

}  // namespace

CatalogueCodec IsalEntry() {
    return {.name = kName,
            .library = "libisal",
            .version = IsalVersion,
            .hasLevels = true,
            .minLevel = ISAL_DEF_MIN_LEVEL,
            .maxLevel = ISAL_DEF_MAX_LEVEL,
            .defaultLevel = 1,
            .levelNote = "raw deflate",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<IsalCodec>(level); },
            .bytes = "raw deflate: no header, length or checksum"};
}

}  // namespace bb::catalogue
