// The byte stream in which every codec step receives its input and leaves its output, the
// scratch buffer of the rows that keep state within a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace bb {

// A growable, contiguous in-memory byte stream with a size and a position.
// - Memory() is valid until the next size change; an empty stream may have no block (nullptr).
// - Read/Write work at the position and advance it; a write past the end grows the stream.
// - A stream holds fewer than 2^31 bytes: growing to 2^31 or beyond, or an allocation that
//   fails, throws "Out of memory while expanding memory stream".
// - Shrinking keeps the memory block, so a step that sizes the same destination on every
//   iteration reallocates only on the first.
class MemoryStream {
public:
    static constexpr std::int64_t kMaxSize = (std::int64_t{1} << 31) - 1;

    MemoryStream() = default;
    ~MemoryStream();
    MemoryStream(MemoryStream&& other) noexcept;
    MemoryStream& operator=(MemoryStream&& other) noexcept;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::uint8_t* Memory() noexcept { return data_; }
    const std::uint8_t* Memory() const noexcept { return data_; }
    std::int64_t Size() const noexcept { return size_; }
    std::int64_t Position() const noexcept { return position_; }

    // Keeps the bytes below the new size; added bytes are unspecified. A position beyond the
    // new end is pulled back to it.
    void SetSize(std::int64_t size);
    // Never changes the size; negative positions are taken as 0.
    void SetPosition(std::int64_t position) noexcept;

    // Returns the number of bytes taken (0 at or past the end).
    std::int64_t Read(void* buffer, std::int64_t count) noexcept;
    // Throws "Stream read error" when fewer than count bytes are left.
    void ReadBuffer(void* buffer, std::int64_t count);
    // Writes at the position, growing the stream; returns count.
    std::int64_t Write(const void* buffer, std::int64_t count);
    // Throws "Stream write error" when not every byte could be written.
    void WriteBuffer(const void* buffer, std::int64_t count);

    // Replaces the content with the whole file, position 0. Only a regular file is read
    // (OpenRegularFile): a FIFO, a device, a socket or a folder throws "Cannot open file \"%s\". %s"
    // without blocking. A file whose size reads 0 but has content (procfs, sysfs) is read to its
    // end. Throws "Stream read error" for a file shorter than its size said or one that cannot be
    // read, and "Out of memory while expanding memory stream" for one of 2^31 bytes or more; both
    // carry the file and the reason as their detail (DetailedError).
    void LoadFromFile(const std::string& path);
    // Creates or truncates the file and writes the bytes below the size; size and position stay.
    // Throws "Cannot create file \"%s\". %s" and "Stream write error" (detail: the file and the
    // system's reason).
    void SaveToFile(const std::string& path) const;

private:
    void Reserve(std::int64_t capacity);

    std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::int64_t capacity_ = 0;
};

// The growable byte buffer that a run hands to both steps of a row that keeps state (QuickLZ).
// Created empty; resizing keeps existing bytes and zero-fills the new ones.
struct RunScratch {
    std::vector<std::uint8_t> bytes;
};

}  // namespace bb
