// Records: the small pieces a store or a protocol compresses one by one (a file each, or a line
// each), read as a stream so that any number of them passes in bounded memory; and the shared
// dictionary libzstd's trainer makes from a share of them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bb {

enum class RecordUnit {
    None,   // no records: files whole or in fixed blocks
    Files,  // every non-empty file one record
    Lines,  // every line one record, its newline kept (a last line may lack one)
};

// The longest record taken: the size of the segments records are measured in, so that one record
// never holds more than a segment's memory.
constexpr std::int64_t kMaxRecordBytes = std::int64_t{64} << 20;

// Calls visit for each record of files in order, numbered from 0, with the index of its file in
// files; the bytes are valid during the call only. Only a read buffer and the current line are
// held. With take, a line is a record only when take(its file's index, the offset of its first
// byte in the file) holds: the others are skipped unread and unnumbered (a line too long among
// them too). Throws Error for a file that cannot be read, one that is not a regular file (a FIFO,
// a device, a socket, a folder: refused as OpenRegularFile refuses it, before it is read), or a
// record longer than kMaxRecordBytes (a file from its size before it is read, a line as soon as
// it passes the limit), naming the file and the line or the file's number among files; and for
// memory run out, naming the file.
using RecordVisitor = std::function<void(std::int64_t index, std::size_t file, std::span<const std::uint8_t> bytes)>;
using LineFilter = std::function<bool(std::size_t file, std::int64_t offset)>;
void ForEachRecord(const std::vector<std::string>& files, RecordUnit unit, const RecordVisitor& visit,
                   const LineFilter& take = {});

// The training share: with every = 5, records 0, 5, 10, ... train the dictionary and are never
// measured.
inline bool IsTrainingRecord(std::int64_t index, std::int64_t every) { return every > 0 && index % every == 0; }
// The rule in words, for the reports: "every 5th record from the first (0, 5, 10, ...)".
std::string TrainingRule(RecordUnit unit, std::int64_t every);

// The training records, concatenated as the trainer takes them.
struct TrainingSet {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> sizes;
};

struct TrainedDictionary {
    std::int64_t requested = 0;       // the size asked for
    std::vector<std::uint8_t> bytes;  // as the trainer made it (it may be shorter)
    double seconds = 0;               // the training's wall time
};

// Trains a dictionary of size bytes on set. Throws Error when size exceeds the training bytes, or
// when the trainer fails (its own error text named).
TrainedDictionary TrainDictionary(const TrainingSet& set, std::int64_t size);

}  // namespace bb
