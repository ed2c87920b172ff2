// Small helpers shared by the library steps. Internal to libcodecs.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/memory_stream.h"

namespace bb {

inline void StoreLittleEndian(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint64_t LoadLittleEndian(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// An empty stream may have no block at all; libraries get a valid address even then, with a
// length of 0, so that no null pointer (or offset from one) reaches them.
class StreamBytes {
public:
    explicit StreamBytes(MemoryStream& stream) : data_(stream.Memory() != nullptr ? stream.Memory() : &empty_) {}
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;
    std::uint8_t* at(std::int64_t offset) const { return data_ + offset; }
    char* chars(std::int64_t offset) const { return reinterpret_cast<char*>(at(offset)); }

private:
    std::uint8_t empty_ = 0;
    std::uint8_t* data_;
};

}  // namespace bb
