/*
 * Puts spans and size_t in front of liblz4's calls, which take char pointers and int lengths, and
 * reduces failures to 0 when compressing and -1 when restoring. Both compressors work alike:
 * without a dictionary the library sets up the working state within the call; with one, Compress
 * first overwrites that state with the copy LoadDictionary saved. A block therefore never depends
 * on the one before it.
 */
#include "formats/lz4_block.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace bb::lz4 {

// The header repeats these limits so that its users need no lz4.h; a liblz4 with other values
// stops the build here.
static_assert(kMaxInput == LZ4_MAX_INPUT_SIZE);
static_assert(kHcMaxLevel == LZ4HC_CLEVEL_MAX && kHcDefaultLevel == LZ4HC_CLEVEL_DEFAULT);

namespace {

const char* Chars(std::span<const std::uint8_t> bytes) { return reinterpret_cast<const char*>(bytes.data()); }
char* Chars(std::span<std::uint8_t> bytes) { return reinterpret_cast<char*>(bytes.data()); }
int Length(std::size_t n) { return static_cast<int>(n); }
// Capped because a plain cast of a larger size could turn negative: a 3 GiB buffer is reported as
// 2147483647 bytes, which merely understates it.
int Room(std::span<std::uint8_t> destination) {
    return static_cast<int>(std::min<std::size_t>(destination.size(), INT_MAX));
}

std::size_t Written(int written) { return written > 0 ? static_cast<std::size_t>(written) : 0; }

}  // namespace

// The cap keeps the length within int; a larger n gets the bound of kMaxInput, so callers must
// refuse such sources themselves.
std::size_t Bound(std::size_t n) { return static_cast<std::size_t>(LZ4_compressBound(Length(std::min(n, kMaxInput)))); }

std::string Version() { return LZ4_versionString(); }

FastCompressor::FastCompressor(int acceleration)
    : acceleration_(acceleration), state_(std::make_unique<LZ4_stream_t>()) {}
// Defined here because unique_ptr needs the complete state type to delete it, and the header only
// declares that type.
FastCompressor::~FastCompressor() = default;

std::size_t FastCompressor::Compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    if (!loaded_)
        return Written(LZ4_compress_fast_extState(state_.get(), Chars(source), Chars(destination),
                                                  Length(source.size()), Room(destination), acceleration_));
    // A copy of the loaded state, which liblz4 allows.
    std::memcpy(state_.get(), loaded_.get(), sizeof *state_);
    // This call changes the state it works on, which is why it gets the copy and loaded_ stays as
    // the dictionary left it.
    return Written(LZ4_compress_fast_continue(state_.get(), Chars(source), Chars(destination), Length(source.size()),
                                              Room(destination), acceleration_));
}

// A second call replaces the earlier dictionary. The saved state refers to the dictionary's bytes
// instead of holding them, so they must outlive its use.
void FastCompressor::LoadDictionary(std::span<const char> dictionary) {
    loaded_ = std::make_unique<LZ4_stream_t>();
    LZ4_initStream(loaded_.get(), sizeof *loaded_);
    LZ4_loadDict(loaded_.get(), dictionary.data(), Length(dictionary.size()));
}

HcCompressor::HcCompressor(int level) : level_(level), state_(std::make_unique<LZ4_streamHC_t>()) {}
HcCompressor::~HcCompressor() = default;

std::size_t HcCompressor::Compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    if (!loaded_)
        return Written(LZ4_compress_HC_extStateHC(state_.get(), Chars(source), Chars(destination),
                                                  Length(source.size()), Room(destination), level_));
    std::memcpy(state_.get(), loaded_.get(), sizeof *state_);
    // No level is passed here; it comes with the copied state, where LoadDictionary set it.
    return Written(LZ4_compress_HC_continue(state_.get(), Chars(source), Chars(destination), Length(source.size()),
                                            Room(destination)));
}

void HcCompressor::LoadDictionary(std::span<const char> dictionary) {
    loaded_ = std::make_unique<LZ4_streamHC_t>();
    LZ4_initStreamHC(loaded_.get(), sizeof *loaded_);
    // The level has to be set before the dictionary is loaded, because loading prepares the state
    // for the level it finds.
    LZ4_resetStreamHC_fast(loaded_.get(), level_);
    LZ4_loadDictHC(loaded_.get(), dictionary.data(), Length(dictionary.size()));
}

std::int64_t Decompress(std::span<const std::uint8_t> block, std::span<std::uint8_t> destination,
                        std::span<const char> dictionary) {
    const int restored =
        dictionary.empty()
            ? LZ4_decompress_safe(Chars(block), Chars(destination), Length(block.size()), Length(destination.size()))
            : LZ4_decompress_safe_usingDict(Chars(block), Chars(destination), Length(block.size()),
                                            Length(destination.size()), dictionary.data(), Length(dictionary.size()));
    // The library's negative codes vary, so they are folded into -1. A result below the
    // destination's size is no error here; callers that expect an exact length compare it
    // themselves.
    return restored < 0 ? -1 : restored;
}

}  // namespace bb::lz4
