// The descriptions of the two codecs whose libraries are opened on first use, Snappy and our
// QuickLZ-compatible library: their block calls, bounds and constants, and the one place that
// calls the loader's functions for them. The window's rows frame their blocks into containers
// (library_steps.h); compare's catalogue wraps them as block codecs. Each call opens the library
// when it is not open yet, and throws the loader's LibraryError when that fails.
#pragma once

#include <cstddef>
#include <string>

namespace bb {

// Raw Snappy data, through libsnappy's C interface.
struct SnappyBlock {
    // No Snappy element restores more than 64 bytes from 3, so a restored length beyond 22 bytes
    // per byte of data is forged.
    static constexpr std::size_t kMaxExpansion = 22;

    // Resolves every function now, so that a missing one shows before any timed call.
    static void Open();
    // The largest data for n bytes.
    static std::size_t Bound(std::size_t n);
    // Compresses n bytes into destination; length holds its room on the way in (Bound(n) always
    // suffices) and the data's length on the way out. False when the room is too small.
    static bool Compress(const char* source, std::size_t n, char* destination, std::size_t& length);
    // The restored length that the data records; false when it cannot be read.
    static bool RestoredLength(const char* data, std::size_t length, std::size_t& restored);
    // Restores the data into destination; restored holds its room on the way in and the restored
    // length on the way out. False for damaged data.
    static bool Decompress(const char* data, std::size_t length, char* destination, std::size_t& restored);
    // The C interface has no version call; the file the loader opened names it ("1.1.9 (from the
    // file name)"), or why it is not loaded.
    static std::string Version();
};

// One block of our QuickLZ-compatible library: a header recording the block's and the restored
// length, then the payload. Compressing and restoring use a state area of the caller's, of
// StateLength() bytes, zero before its first use and kept between calls.
struct QuickLzBlock {
    // The header's bytes, from which the two length queries read.
    static constexpr std::size_t kHeaderLength = 9;
    // Room the compressor may take beyond the source's length.
    static constexpr std::size_t kMaxOverhead = 400;
    // The library's lengths grow by at most 255 per payload byte.
    static constexpr std::size_t kMaxExpansion = 256;

    static constexpr std::size_t Bound(std::size_t n) { return n + kMaxOverhead; }

    // Resolves every function now, so that a missing one shows before any timed call.
    static void Open();
    // Throws Error "QuickLZ library reports no state area length" when the library gives none.
    static std::size_t StateLength();
    // Compresses n bytes into destination, which holds Bound(n) bytes; returns the block's length
    // (0 when the library refuses the source).
    static std::size_t Compress(const void* source, std::size_t n, char* destination, char* state);
    // The lengths a block's header records; they read kHeaderLength bytes.
    static std::size_t CompressedLength(const char* block);
    static std::size_t RestoredLength(const char* block);
    // Restores a block whose recorded lengths were checked into destination, which holds the
    // restored length; returns the length restored.
    static std::size_t Decompress(const char* block, void* destination, char* state);
};

}  // namespace bb
