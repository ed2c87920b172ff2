// Helpers for the library-row suites: streams from bytes and back, and steps by row label.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bench/bench.h"
#include "support/test_support.h"

namespace bbtest {

inline bb::MemoryStream StreamOf(const Bytes& bytes) {
    bb::MemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.SetPosition(0);
    return stream;
}

// A stream without memory yields an empty vector, so no range is built from a null pointer.
inline Bytes BytesOf(const bb::MemoryStream& stream) {
    const std::uint8_t* data = stream.Memory();
    return data == nullptr ? Bytes() : Bytes(data, data + stream.Size());
}

// Throws instead of returning null, so callers can use the reference directly and a mistyped label
// fails the test with that label in the message.
inline const bb::CodecEntry& Row(const std::string& label) {
    const bb::CodecEntry* row = bb::FindCodec(label);
    if (row == nullptr) throw std::runtime_error("no row " + label);
    return *row;
}

inline Bytes Compress(const std::string& label, const Bytes& input) {
    bb::RunScratch scratch;
    bb::MemoryStream source = StreamOf(input);
    bb::MemoryStream destination;
    Row(label).Compress(source, destination, scratch);
    return BytesOf(destination);
}

// The scratch is new and not the one Compress used, so nothing carries over between the two calls:
// the container's bytes alone must be enough to restore the input.
inline Bytes Decompress(const std::string& label, const Bytes& container) {
    bb::RunScratch scratch;
    bb::MemoryStream source = StreamOf(container);
    bb::MemoryStream destination;
    Row(label).Decompress(source, destination, scratch);
    return BytesOf(destination);
}

}  // namespace bbtest
