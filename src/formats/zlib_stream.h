// zlib's deflate and inflate streams, called here and nowhere else: the ZLib row's container
// (zlib_steps.cpp) and compare's ZLib (bench/catalogue/zlib_adapter.cpp) both go through these, so
// that ZLib at level 1 is the same code in the window and in compare. Every stream is the zlib
// format (2-byte header, deflate, Adler-32) with a 32 KiB window and memory level 8, except the
// raw deflate that compare's zopfli is decoded from; each is set up when made and ended on every
// path, and refers to itself, so it is neither copied nor moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct z_stream_s;

namespace bb::zlib {

// zlib's return codes that callers tell apart, with zlib.h's values.
inline constexpr int kOk = 0;
inline constexpr int kStreamEnd = 1;
inline constexpr int kNeedDict = 2;
inline constexpr int kDataError = -3;
inline constexpr int kMemError = -4;
inline constexpr int kBufError = -5;

// Throws ZLibError with zlib's own text for the code ("data error", "insufficient memory", ...).
[[noreturn]] void ThrowCode(int code);

// The largest stream for n bytes at any level.
std::size_t Bound(std::size_t n);
std::string Version();

// What both directions share: where the next call reads and writes (each at most 4 GiB - 1 bytes:
// zlib counts in 32 bits), what it left, and the failure text.
class Stream {
public:
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void SetInput(std::span<const std::uint8_t> input);
    void SetOutput(std::span<std::uint8_t> output);
    std::size_t InputLeft() const;
    std::size_t OutputLeft() const;
    std::uint64_t TotalOut() const;
    // zlib's text for the last failure; nullptr when it gave none.
    const char* Message() const;

protected:
    Stream();
    ~Stream();
    std::unique_ptr<z_stream_s> z_;
};

class Deflater final : public Stream {
public:
    // Throws as ThrowCode when zlib cannot set the stream up.
    explicit Deflater(int level);
    ~Deflater();
    // Starts a new stream at the same level.
    void Reset();
    // A preset dictionary for the stream just started; false when zlib refuses it.
    bool SetDictionary(std::span<const std::uint8_t> dictionary);
    // One call of deflate, ending the stream or not; zlib's code.
    int Deflate(bool finish);
};

class Inflater final : public Stream {
public:
    // raw: deflate data alone, without the zlib format's header and checksum.
    explicit Inflater(bool raw = false);
    ~Inflater();
    void Reset();
    // The preset dictionary a stream asked for (kNeedDict); false when zlib refuses it.
    bool SetDictionary(std::span<const std::uint8_t> dictionary);
    // One call of inflate; finish says that all the input is in hand and the output has room for
    // the rest, so inflate decodes straight into it. zlib's code.
    int Inflate(bool finish);
};

}  // namespace bb::zlib
