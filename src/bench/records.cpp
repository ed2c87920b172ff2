#include "bench/records.h"

#include <cerrno>
#include <chrono>
#include <new>

#include <sys/stat.h>
#include <unistd.h>
#include <zdict.h>

#include "core/error.h"
#include "core/files.h"

namespace bb {
namespace {

// A record file, opened as every input is: anything but a regular file (a FIFO, a device, a
// socket, a folder) is refused, naming it, before a byte is read.
class ReadFile {
public:
    explicit ReadFile(const std::string& path) : path_(path) {
        struct stat info {};
        fd_ = OpenRegularFile(path, info);
        size_ = static_cast<std::int64_t>(info.st_size);
    }
    // Up to n bytes into to; 0 at the end.
    std::size_t Read(std::uint8_t* to, std::size_t n) {
        for (;;) {
            const ssize_t got = ::read(fd_.get(), to, n);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) ThrowFileError("Cannot read file", path_, errno);
        }
    }
    std::int64_t Size() const { return size_; }

private:
    std::string path_;
    FileDescriptor fd_;
    std::int64_t size_ = 0;
};

constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr auto kMaxRecord = static_cast<std::size_t>(kMaxRecordBytes);
static_assert(kChunk <= kMaxRecord, "a line within one read is never too long");

// The record of file named by what ("line 7", "input file 3"), its size when known (else -1).
[[noreturn]] void TooLong(const std::string& file, const std::string& what, std::int64_t size) {
    std::string text = "\"";
    text.append(AbsolutePath(file)).append("\": ").append(what).append(" is ");
    if (size >= 0) text.append(std::to_string(size)).append(" bytes, ");
    text.append("longer than 64 MiB, the most one record may hold");
    throw Error(text);
}

// One file as one record; number is its place among the files, from 1. A file over the limit is
// refused from its size, unread.
void FileRecord(ReadFile& input, const std::string& file, std::int64_t number, std::vector<std::uint8_t>& chunk,
                std::vector<std::uint8_t>& record) {
    const std::string what = "input file " + std::to_string(number);
    if (input.Size() > kMaxRecordBytes) TooLong(file, what, input.Size());
    for (;;) {
        const std::size_t n = input.Read(chunk.data(), chunk.size());
        if (n == 0) return;
        if (record.size() + n > kMaxRecord) TooLong(file, what, -1);  // grown since it was opened
        record.insert(record.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

// Every line of one file (number f of files) that take keeps: whole lines in a read go out from it
// directly; a line that runs past the read is gathered in record, and refused as soon as it passes
// the limit. A line not kept is passed over.
void LineRecords(ReadFile& input, const std::string& file, std::size_t f, std::int64_t& index,
                 std::vector<std::uint8_t>& chunk, std::vector<std::uint8_t>& record, const RecordVisitor& visit,
                 const LineFilter& take) {
    std::int64_t line = 1, base = 0;  // base: the file offset of the read's first byte
    const auto kept = [&](std::int64_t offset) { return !take || take(f, offset); };
    bool keep = kept(0);
    const auto gather = [&](std::size_t from, std::size_t to) {
        if (record.size() + (to - from) > kMaxRecord) TooLong(file, "line " + std::to_string(line), -1);
        record.insert(record.end(), chunk.begin() + static_cast<std::ptrdiff_t>(from),
                      chunk.begin() + static_cast<std::ptrdiff_t>(to));
    };
    for (;;) {
        const std::size_t n = input.Read(chunk.data(), chunk.size());
        if (n == 0) return;
        std::size_t from = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') continue;
            if (keep && record.empty()) {
                visit(index++, f, std::span<const std::uint8_t>(chunk.data() + from, i + 1 - from));
            } else if (keep) {
                gather(from, i + 1);
                visit(index++, f, record);
                record.clear();
            }
            from = i + 1;
            ++line;
            keep = kept(base + static_cast<std::int64_t>(from));
        }
        if (keep) gather(from, n);
        base += static_cast<std::int64_t>(n);
    }
}

}  // namespace

void ForEachRecord(const std::vector<std::string>& files, RecordUnit unit, const RecordVisitor& visit,
                   const LineFilter& take) {
    std::int64_t index = 0, number = 0;
    std::vector<std::uint8_t> chunk(kChunk), record;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string& file = files[f];
        try {
            ReadFile input(file);
            record.clear();
            if (unit == RecordUnit::Files) FileRecord(input, file, ++number, chunk, record);
            else LineRecords(input, file, f, index, chunk, record, visit, take);
            if (!record.empty()) visit(index++, f, record);
        } catch (const std::bad_alloc&) {
            // The whole message would otherwise be "std::bad_alloc".
            throw Error("out of memory while reading the records of \"" + AbsolutePath(file) + "\"");
        }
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
