// Data larger than one run: a deterministic sample of the inputs, with the whole input's ratio
// estimated from it (and how sure that estimate is), and a deterministic split of the inputs into
// shards that separate machines measure and a merge adds up. Which unit is in the sample and which
// shard a file falls in depend on the file's path relative to the input folder named (and, for a
// piece or a line, its offset) and the seed only, so every machine picks alike, wherever the
// tree lies.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb {

struct CompareRow;  // measure.h

// What a stratum is: the file's extension (".gz", "(none)"), or the first folder of its path
// relative to the input named ("(top)" for a file directly inside it).
enum class StrataBy { Extension, TopFolder };

// --sample RATE --seed N --strata ext|top. rate 0: no sample.
struct SampleSpec {
    double rate = 0;  // above 0, at most 1: the share of units taken
    std::uint64_t seed = 0;
    StrataBy by = StrataBy::Extension;
    bool On() const { return rate > 0; }
    bool operator==(const SampleSpec&) const = default;
};

// --shard K/N: this run measures the K-th of N disjoint parts of the inputs (K from 1). n 0: all.
struct ShardSpec {
    int k = 0, n = 0;
    bool On() const { return n > 0; }
    bool operator==(const ShardSpec&) const = default;
};

// One stratum of the whole input (of this run's shard): how many files and bytes it holds, sampled
// or not.
struct Stratum {
    std::string name;
    std::int64_t files = 0, bytes = 0;
    bool operator==(const Stratum&) const = default;
};

// The units a row measured over a sample, in the order measured: a whole file, a piece of a file
// (--block) or a record, each with its stratum (an index into the run's strata), its source bytes
// and what the row's codec made of it.
struct UnitSizes {
    std::vector<std::int32_t> stratum;
    std::vector<std::int64_t> source, compressed;
    std::size_t Size() const { return source.size(); }
};

// A row's estimate for the whole input, from its units and the strata's bytes: the ratio (its
// compressed bytes over the whole input's) with a 95% bootstrap interval; the whole input's
// compressed bytes are ratio (low, high) times wholeBytes.
struct SampleEstimate {
    double ratio = 0, low = 0, high = 0;
    std::int64_t wholeBytes = 0;   // the strata's bytes, all of them
    std::int64_t units = 0;        // the units behind it
    std::int64_t unseenBytes = 0;  // bytes of strata no unit was sampled from: taken at the sample's ratio
    int strata = 0, unseenStrata = 0;
};

// How many bootstrap replicates an interval is made of.
inline constexpr int kBootstrapReplicates = 1000;

// The hash units are sampled by: FNV-1a over the seed, the relative path and the offset, mixed, the
// same on every machine and compiler.
std::uint64_t UnitHash(std::uint64_t seed, std::string_view relative, std::int64_t offset);
// Whether the unit at offset of the file of this relative path is in the sample.
bool InSample(const SampleSpec& rule, std::string_view relative, std::int64_t offset);
// The shard (1 to n) the file of this relative path belongs to.
int ShardOf(std::string_view relative, int n);
// The stratum of the file of this relative path.
std::string StratumOf(std::string_view relative, StrataBy by);
// "extension" or "top folder", as the reports name the rule.
const char* StrataByName(StrataBy by);

// What the measuring kernel needs of a sample: for each file of MeasureOptions::files its path
// relative to the input named and its stratum, and the whole input's strata.
struct SamplePlan {
    SampleSpec rule;
    std::vector<std::string> relative;  // per file measured
    std::vector<std::int32_t> stratum;  // per file measured
    std::vector<Stratum> strata;        // the whole input (this shard's), sampled or not
    // Whether the unit at offset (a piece's or a line's first byte; 0 for a whole file) of file
    // number `file` is in the sample.
    bool Takes(std::size_t file, std::int64_t offset) const { return InSample(rule, relative[file], offset); }
};

// A row's estimate from its units: a stratum whose units hold all its bytes was measured whole
// and counts as it is; the units of every other stratum are one pool, whose ratio (compressed over
// source bytes) stands for all those strata's bytes, the bytes of strata without units too. The
// interval is the 2.5th and 97.5th percentile of kBootstrapReplicates replicates, each drawing the
// pool's units again with replacement (as many as it has), from a generator seeded with seed: the
// units are put in a canonical order first, so that the same units give the same interval in any
// order (a merge of shards). A pool of many units draws its largest ones one by one and the
// others' sum from its normal limit, so that a million units estimate in a fraction of a second.
// (Why one pool and not a ratio per stratum: sample_estimate.cpp.)
SampleEstimate EstimateWhole(const UnitSizes& units, std::span<const Stratum> strata, std::uint64_t seed);

// Sets the estimate of each row that stands for a whole sample (an "all files" row, a records
// row, or the only row of its codec when one file was measured) from its units; other rows get
// none.
void EstimateRows(std::vector<CompareRow>& rows, std::span<const Stratum> strata, std::uint64_t seed);

}  // namespace bb
