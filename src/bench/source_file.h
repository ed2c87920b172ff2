// A measured file's bytes, as compare's blocks plan reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_stream.h"

namespace bb {

// A file's bytes, read a segment at a time into a buffer of the harness, so that a file of any
// size is measured in blocks in bounded memory, and a file that shrinks meanwhile gives a short
// read (an error of its row), not a fault. Measured whole, as one block, the file is loaded once
// (Whole) and held until Release.
class SourceFile {
public:
    explicit SourceFile(const std::string& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    std::int64_t Size() const { return size_; }
    // Loads the whole file (once), for a file measured as one block; throws when it no longer has
    // the size it had when opened, or cannot be held in one stream.
    MemoryStream& Whole();
    // Drops what Whole loaded: the blocks that follow are read in parts again.
    void Release();
    // The whole file as a stream, for the window rows' container check; nullptr unless loaded.
    MemoryStream* Stream() { return loaded_ ? &stream_ : nullptr; }
    // The bytes [at, at + length): in place when loaded, otherwise read now into buffer (every page
    // of it written here, before any clock starts).
    const std::uint8_t* Read(std::int64_t at, std::int64_t length, std::vector<std::uint8_t>& buffer) const;
    // The bytes [at, at + length) copied to to, which has room for them.
    void ReadTo(std::int64_t at, std::int64_t length, std::uint8_t* to) const;

private:
    void Open();

    std::string path_;
    MemoryStream stream_;
    bool loaded_ = false;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

}  // namespace bb
