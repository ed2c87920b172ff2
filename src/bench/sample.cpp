#include "bench/sample.h"

#include <cstring>

#include "bench/measure.h"

namespace bb {
namespace {

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
// Shards are chosen apart from any seed, so that every sample of a shard is drawn from the same
// files: "shard" in ASCII.
constexpr std::uint64_t kShardSalt = 0x7368617264ULL;

std::uint64_t FnvByte(std::uint64_t hash, unsigned char byte) { return (hash ^ byte) * kFnvPrime; }

// Little-endian whatever the machine's order, so that every machine hashes alike.
std::uint64_t FnvWord(std::uint64_t hash, std::uint64_t word) {
    for (int i = 0; i < 8; ++i) hash = FnvByte(hash, static_cast<unsigned char>(word >> (8 * i)));
    return hash;
}

// FNV-1a alone changes its high bits little between paths that differ in their last byte; the
// finalizer of splitmix64 spreads every input bit over the whole word.
std::uint64_t Mix(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ULL;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

std::uint64_t UnitHash(std::uint64_t seed, std::string_view relative, std::int64_t offset) {
    std::uint64_t hash = FnvWord(kFnvBasis, seed);
    for (const char c : relative) hash = FnvByte(hash, static_cast<unsigned char>(c));
    hash = FnvByte(hash, 0);  // the path's end: "ab" + offset never hashes as "a" + another
    return Mix(FnvWord(hash, static_cast<std::uint64_t>(offset)));
}

bool InSample(const SampleSpec& rule, std::string_view relative, std::int64_t offset) {
    if (rule.rate >= 1) return true;
    // The top 53 bits as a number below 2^53, which a double holds exactly, against the rate.
    constexpr double kTwo53 = 9007199254740992.0;
    return static_cast<double>(UnitHash(rule.seed, relative, offset) >> 11) < rule.rate * kTwo53;
}

int ShardOf(std::string_view relative, int n) {
    if (n <= 1) return 1;
    return static_cast<int>(UnitHash(kShardSalt, relative, -1) % static_cast<std::uint64_t>(n)) + 1;
}

std::string StratumOf(std::string_view relative, StrataBy by) {
    const std::size_t slash = relative.find('/');
    if (by == StrataBy::TopFolder)
        return slash == std::string_view::npos ? "(top)" : std::string(relative.substr(0, slash));
    const std::size_t last = relative.rfind('/');
    std::string_view name = last == std::string_view::npos ? relative : relative.substr(last + 1);
    // A version is no kind of data: "libz.so.1.2.13" is a ".so" like the others.
    const auto numeric = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    for (std::size_t at = name.rfind('.'); at != std::string_view::npos && at > 0 && numeric(name.substr(at + 1));
         at = name.rfind('.'))
        name = name.substr(0, at);
    const std::size_t dot = name.rfind('.');
    // ".bashrc" is a name, not an extension; "notes." has none either.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return "(none)";
    std::string extension(name.substr(dot));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

const char* StrataByName(StrataBy by) { return by == StrataBy::TopFolder ? "top folder" : "extension"; }

void EstimateRows(std::vector<CompareRow>& rows, std::span<const Stratum> strata, std::uint64_t seed) {
    bool anyAllFiles = false;
    for (const CompareRow& row : rows) anyAllFiles = anyAllFiles || row.allFiles;
    for (CompareRow& row : rows) {
        row.estimate.reset();
        // A file's own row is a part of the sample unless it is the only file (or its records).
        const bool whole = row.allFiles || row.records > 0 || !anyAllFiles;
        if (!whole || row.failed || !row.units || row.units->Size() == 0) continue;
        std::int64_t source = 0;
        for (const std::int64_t bytes : row.units->source) source += bytes;
        if (source == 0) continue;  // nothing to take a ratio from
        row.estimate = EstimateWhole(*row.units, strata, seed);
    }
}

}  // namespace bb
