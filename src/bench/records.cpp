#include "bench/records.h"

#include <cerrno>
#include <chrono>

#include <sys/stat.h>
#include <unistd.h>
#include <zdict.h>

#include "core/error.h"
#include "core/files.h"
#include "core/memory_stream.h"

namespace bb {
namespace {

// A record file, opened as every input is: anything but a regular file (a FIFO, a device, a
// socket, a folder) is refused, naming it, before a byte is read.
class ReadFile {
public:
    explicit ReadFile(const std::string& path) : path_(path) {
        struct stat info {};
        fd_ = OpenRegularFile(path, info);
    }
    // Up to n bytes into to; 0 at the end.
    std::size_t Read(std::uint8_t* to, std::size_t n) {
        for (;;) {
            const ssize_t got = ::read(fd_.get(), to, n);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) ThrowFileError("Cannot read file", path_, errno);
        }
    }

private:
    std::string path_;
    FileDescriptor fd_;
};

constexpr std::size_t kChunk = std::size_t{1} << 20;

void TooLong(const std::string& file) {
    std::string text = file;
    text.append(": a record is longer than 2 GiB, more than a codec takes");
    throw Error(text);
}

}  // namespace

void ForEachRecord(const std::vector<std::string>& files, RecordUnit unit, const RecordVisitor& visit) {
    std::int64_t index = 0;
    std::vector<std::uint8_t> chunk(kChunk), record;
    for (const std::string& file : files) {
        ReadFile input(file);
        record.clear();
        for (;;) {
            const std::size_t n = input.Read(chunk.data(), chunk.size());
            if (n == 0) break;
            if (unit == RecordUnit::Files) {
                if (record.size() + n > static_cast<std::size_t>(MemoryStream::kMaxSize)) TooLong(file);
                record.insert(record.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
                continue;
            }
            // Lines: whole lines in the chunk go out from it directly; a line that runs past the
            // chunk is gathered in record.
            std::size_t from = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (chunk[i] != '\n') continue;
                if (record.empty()) {
                    visit(index++, file, std::span<const std::uint8_t>(chunk.data() + from, i + 1 - from));
                } else {
                    record.insert(record.end(), chunk.begin() + static_cast<std::ptrdiff_t>(from),
                                  chunk.begin() + static_cast<std::ptrdiff_t>(i + 1));
                    visit(index++, file, record);
                    record.clear();
                }
                from = i + 1;
            }
            if (record.size() + (n - from) > static_cast<std::size_t>(MemoryStream::kMaxSize)) TooLong(file);
            record.insert(record.end(), chunk.begin() + static_cast<std::ptrdiff_t>(from),
                          chunk.begin() + static_cast<std::ptrdiff_t>(n));
        }
        if (!record.empty()) visit(index++, file, record);
    }
}

std::string TrainingRule(RecordUnit unit, std::int64_t every) {
    std::string text = "every ";
    text.append(std::to_string(every)).append(every == 1 ? "st" : every == 2 ? "nd" : every == 3 ? "rd" : "th");
    text.append(unit == RecordUnit::Files ? " file" : " line").append(" from the first (numbered from 0: 0, ");
    text.append(std::to_string(every)).append(", ").append(std::to_string(2 * every)).append(", ...)");
    return text;
}

TrainedDictionary TrainDictionary(const TrainingSet& set, std::int64_t size) {
    if (size > static_cast<std::int64_t>(set.bytes.size())) {
        std::string text = "a dictionary of ";
        text.append(std::to_string(size))
            .append(" bytes is larger than its training data (")
            .append(std::to_string(set.bytes.size()))
            .append(" bytes in ")
            .append(std::to_string(set.sizes.size()))
            .append(" records); give a smaller --dict or more records");
        throw Error(text);
    }
    TrainedDictionary dict;
    dict.requested = size;
    dict.bytes.resize(static_cast<std::size_t>(size));
    const auto start = std::chrono::steady_clock::now();
    const std::size_t made = ZDICT_trainFromBuffer(dict.bytes.data(), dict.bytes.size(), set.bytes.data(),
                                                   set.sizes.data(), static_cast<unsigned>(set.sizes.size()));
    dict.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ZDICT_isError(made)) {
        std::string text = "the dictionary trainer failed for a dictionary of ";
        text.append(std::to_string(size))
            .append(" bytes on ")
            .append(std::to_string(set.sizes.size()))
            .append(" records: ")
            .append(ZDICT_getErrorName(made));
        throw Error(text);
    }
    dict.bytes.resize(made);
    return dict;
}

}  // namespace bb
