// liblz4's block calls, made here and nowhere else: the LZ4 row's container (lz4_steps.cpp) and
// compare's LZ4 and LZ4HC (bench/catalogue/lz4_adapter.cpp) both go through these, so that LZ4 at
// acceleration 1 is the same code in the window and in compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

union LZ4_stream_u;
union LZ4_streamHC_u;

namespace bb::lz4 {

// The library's limits (LZ4_MAX_INPUT_SIZE, LZ4HC_CLEVEL_MAX, LZ4HC_CLEVEL_DEFAULT), checked
// against its headers where they are used. Acceleration is capped by the library at 65537
// (internal to lz4.c); larger values act alike.
inline constexpr std::size_t kMaxInput = 0x7E000000;
inline constexpr int kMaxAcceleration = 65537;
inline constexpr int kHcMaxLevel = 12;
inline constexpr int kHcDefaultLevel = 9;
// The block format reaches back this far: only a dictionary's end can serve.
inline constexpr std::size_t kWindow = 65536;

// The largest block for n bytes; n is at most kMaxInput.
std::size_t Bound(std::size_t n);
std::string Version();

// The fast compressor with its state, set up when made so that no call allocates. One thread at
// a time.
class FastCompressor {
public:
    explicit FastCompressor(int acceleration);  // 1 is the library's default compressor
    ~FastCompressor();
    FastCompressor(const FastCompressor&) = delete;
    FastCompressor& operator=(const FastCompressor&) = delete;

    // Compresses source (at most kMaxInput bytes, the data non-null) into destination; returns
    // the block's length, 0 when destination is too small.
    std::size_t Compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
    // Loads a dictionary of at most kWindow bytes, which must stay in place; each later Compress
    // starts from a copy of the state it left, which costs far less than loading it again.
    void LoadDictionary(std::span<const char> dictionary);

private:
    int acceleration_;
    std::unique_ptr<LZ4_stream_u> state_;
    std::unique_ptr<LZ4_stream_u> loaded_;  // the state right after the dictionary was loaded
};

// The high-compression compressor at a level, as FastCompressor.
class HcCompressor {
public:
    explicit HcCompressor(int level);
    ~HcCompressor();
    HcCompressor(const HcCompressor&) = delete;
    HcCompressor& operator=(const HcCompressor&) = delete;

    std::size_t Compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
    void LoadDictionary(std::span<const char> dictionary);

private:
    int level_;
    std::unique_ptr<LZ4_streamHC_u> state_;
    std::unique_ptr<LZ4_streamHC_u> loaded_;
};

// Restores a block into destination (each at most 2^31 - 1 bytes, the block's data non-null),
// with the dictionary's bytes as the history before it when one is given; never writes outside
// destination. Returns the restored length, or -1 for a damaged block.
std::int64_t Decompress(std::span<const std::uint8_t> block, std::span<std::uint8_t> destination,
                        std::span<const char> dictionary = {});

}  // namespace bb::lz4
