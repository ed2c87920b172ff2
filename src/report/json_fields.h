// The fields of compare's saved JSON, where each stands and what each takes: the reader
// (json_read.cpp) looks every key up here, so that what the files hold is listed in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "report/saved_figures.h"

namespace bb::json_fields {

// Where a value stands: what its key means depends on it.
enum class Place {
    Top,
    Machine,
    Libraries,
    Settings,
    Rows,
    Row,
    Phase,
    Rounds,
    RoundList,
    Skip,
    // a sample's and a shard's (json_sample.cpp reads them)
    Sample,
    Strata,
    Stratum,
    Shard,
    Units,
    UnitList,
    Estimate,
};

// What a field takes; a value of another kind is refused, naming the field.
enum class Kind {
    Skip,
    Text,
    Flag,
    Number,
    NumberOrNull,
    Seconds,
    SecondsOrNull,
    Count,
    CountOrNull,
    Object,
    ObjectOrNull,
    List
};

// The most rounds' figures a row's phase keeps per clock: far above what any run takes (a step's
// rounds are a few dozen), and it bounds what a hostile file can make the reader hold.
inline constexpr std::size_t kMaxRounds = 100000;

enum Id {
    kOther,
    // the document
    kMachine,
    kLibraries,
    kRows,
    kSchema,
    kSettings,
    // the machine
    kCpu,
    kGovernor,
    kKernel,
    kCompiler,
    kLabel,
    kCores,
    kLoadAverage,
    kClockNs,
    kHandoffNs,
    // the run's settings
    kDate,
    kCommandLine,
    kTimeSeconds,
    kLoops,
    kPinCpu,
    kPrecisionPercent,
    kMaxTimeSeconds,
    kLinkMbps,
    // a row
    kFile,
    kCodec,
    kBlockSize,
    kThreads,
    kSourceBytes,
    kCompress,
    kDecompress,
    kLevel,
    kCompressedBytes,
    kRatio,
    kCompressMBps,
    kDecompressMBps,
    kAllFiles,
    kVerified,
    kParetoCompress,
    kParetoDecompress,
    kRecords,
    kDictBytes,
    kCompressRecords,
    kDecompressRecords,
    kRoundGroup,
    kTiedCompress,
    kTiedDecompress,
    kBatch,
    // a phase: the seconds and the speeds in the order of report::PhaseFigures
    kSeconds0,
    kSecondsLast = kSeconds0 + report::kPhaseFigures - 1,
    kSpeed0,
    kSpeedLast = kSpeed0 + report::kPhaseFigures - 1,
    kIterations,
    kHeapBytes,
    kClock,
    kRoundCount,
    kRounds,
    // the rounds of a phase
    kRoundsWall,
    kRoundsCpu,
    kRoundFigure,
    // the run's sample and shard
    kSample,
    kShard,
    kRate,
    kSeed,
    kStrataBy,
    kStrata,
    kStratum,
    kStratumName,
    kStratumFiles,
    kStratumBytes,
    kShardK,
    kShardN,
    // a row's units and estimate
    kUnits,
    kEstimate,
    kUnitsStratum,
    kUnitsSource,
    kUnitsCompressed,
    kUnitFigure,
    kEstimateRatio,
    kEstimateLow,
    kEstimateHigh,
    kEstimateWholeBytes,
    kEstimateWholeCompressed,
    kEstimateWholeLow,
    kEstimateWholeHigh,
    kEstimateUnits,
    kEstimateUnseenBytes,
    kEstimateStrata,
    kEstimateUnseenStrata,
};

struct Field {
    const char* name;
    Kind kind;
    int id;
    long long low = 0;  // a count's range
    unsigned long long high = 0;
};

template <class Integer>
constexpr Field CountField(const char* name, int id, bool orNull = false, bool negative = false) {
    return {name, orNull ? Kind::CountOrNull : Kind::Count, id,
            negative ? static_cast<long long>(std::numeric_limits<Integer>::min()) : 0,
            static_cast<unsigned long long>(std::numeric_limits<Integer>::max())};
}

inline constexpr Field kTopFields[] = {
    {"machine", Kind::Object, kMachine},
    {"libraries", Kind::Object, kLibraries},
    {"rows", Kind::List, kRows},
    {"run", Kind::Object, kSettings},
    {"schema", Kind::Count, kSchema, 1, std::numeric_limits<int>::max()},
};
inline constexpr Field kMachineFields[] = {
    {"cpu", Kind::Text, kCpu},
    {"governor", Kind::Text, kGovernor},
    {"kernel", Kind::Text, kKernel},
    {"compiler", Kind::Text, kCompiler},
    {"label", Kind::Text, kLabel},
    CountField<unsigned>("cores", kCores),
    {"load_average", Kind::Number, kLoadAverage},
    {"clock_ns", Kind::NumberOrNull, kClockNs},
    {"handoff_ns", Kind::NumberOrNull, kHandoffNs},
};
inline constexpr Field kSettingsFields[] = {
    {"date", Kind::Text, kDate},
    {"command_line", Kind::Text, kCommandLine},
    {"time_seconds", Kind::Seconds, kTimeSeconds},
    CountField<std::int64_t>("loops", kLoops),
    CountField<int>("pin_cpu", kPinCpu, true),
    {"precision_percent", Kind::Number, kPrecisionPercent},
    {"max_time_seconds", Kind::Seconds, kMaxTimeSeconds},
    {"link_mbps", Kind::Number, kLinkMbps},  // none: no link (files from before it was saved, too)
    {"sample", Kind::Object, kSample},       // none: all of the inputs were measured
    {"shard", Kind::Object, kShard},         // none: no shard, the whole input
};
inline constexpr Field kRowFields[] = {
    {"file", Kind::Text, kFile},
    {"codec", Kind::Text, kCodec},
    CountField<std::int32_t>("block_size", kBlockSize),
    CountField<std::uint16_t>("threads", kThreads),
    CountField<std::int64_t>("source_bytes", kSourceBytes),
    {"compress", Kind::ObjectOrNull, kCompress},
    {"decompress", Kind::ObjectOrNull, kDecompress},
    CountField<std::int32_t>("level", kLevel, true, true),
    CountField<std::int64_t>("compressed_bytes", kCompressedBytes, true),
    {"ratio", Kind::NumberOrNull, kRatio},
    {"compress_mbps", Kind::NumberOrNull, kCompressMBps},
    {"decompress_mbps", Kind::NumberOrNull, kDecompressMBps},
    {"all_files", Kind::Flag, kAllFiles},
    {"verified", Kind::Flag, kVerified},
    {"pareto_compress", Kind::Flag, kParetoCompress},
    {"pareto_decompress", Kind::Flag, kParetoDecompress},
    CountField<std::int64_t>("records", kRecords),
    CountField<std::int64_t>("dict_bytes", kDictBytes),
    {"compress_records_per_second", Kind::NumberOrNull, kCompressRecords},
    {"decompress_records_per_second", Kind::NumberOrNull, kDecompressRecords},
    CountField<int>("round_group", kRoundGroup),
    {"tied_compress", Kind::Flag, kTiedCompress},
    {"tied_decompress", Kind::Flag, kTiedDecompress},
    // Records joined per measured piece; rows written before it have none and were each on its own.
    {"batch", Kind::Count, kBatch, 1, static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())},
    // Over a sample: each unit's sizes, and for a row that stands for the sample its estimate.
    {"units", Kind::Object, kUnits},
    {"estimate", Kind::Object, kEstimate},
};
// The first six are what every schema's phase holds; a phase that names its clock (schema 3 on)
// also holds the wall clock's median.
inline constexpr Field kPhaseFields[] = {
    {"fastest_seconds", Kind::Seconds, kSeconds0},
    {"median_seconds", Kind::Seconds, kSeconds0 + 1},
    {"p10_seconds", Kind::Seconds, kSeconds0 + 2},
    {"p90_seconds", Kind::Seconds, kSeconds0 + 3},
    {"cpu_seconds", Kind::Seconds, kSeconds0 + 4},
    CountField<std::int64_t>("iterations", kIterations),
    {"wall_seconds", Kind::Seconds, kSeconds0 + 5},
    {"interval_low_seconds", Kind::SecondsOrNull, kSeconds0 + 6},
    {"interval_high_seconds", Kind::SecondsOrNull, kSeconds0 + 7},
    {"clock", Kind::Text, kClock},
    CountField<std::int64_t>("round_count", kRoundCount),
    {"rounds", Kind::Object, kRounds},
    {"fastest_mbps", Kind::NumberOrNull, kSpeed0},
    {"median_mbps", Kind::NumberOrNull, kSpeed0 + 1},
    {"p10_mbps", Kind::NumberOrNull, kSpeed0 + 2},
    {"p90_mbps", Kind::NumberOrNull, kSpeed0 + 3},
    {"cpu_mbps", Kind::NumberOrNull, kSpeed0 + 4},
    {"wall_mbps", Kind::NumberOrNull, kSpeed0 + 5},
    {"interval_low_mbps", Kind::NumberOrNull, kSpeed0 + 6},
    {"interval_high_mbps", Kind::NumberOrNull, kSpeed0 + 7},
    CountField<std::int64_t>("heap_bytes", kHeapBytes, true),
    {"precision_pct", Kind::NumberOrNull, kOther},
    {"change_pct", Kind::NumberOrNull, kOther},
    {"change_noise", Kind::Flag, kOther},
    {"change_margin_pct", Kind::NumberOrNull, kOther},
};
inline constexpr Field kRoundsFields[] = {
    {"wall", Kind::List, kRoundsWall},
    {"cpu", Kind::List, kRoundsCpu},
};

// A sample's: the seed is read exactly (json_sample.cpp), beyond what a double holds.
inline constexpr Field kSampleFields[] = {
    {"rate", Kind::Number, kRate},
    CountField<std::uint64_t>("seed", kSeed),
    {"strata_by", Kind::Text, kStrataBy},
    {"strata", Kind::List, kStrata},
};
inline constexpr Field kStratumFields[] = {
    {"name", Kind::Text, kStratumName},
    CountField<std::int64_t>("files", kStratumFiles),
    CountField<std::int64_t>("bytes", kStratumBytes),
};
inline constexpr Field kShardFields[] = {
    {"k", Kind::Count, kShardK, 1, static_cast<unsigned long long>(std::numeric_limits<int>::max())},
    {"n", Kind::Count, kShardN, 1, static_cast<unsigned long long>(std::numeric_limits<int>::max())},
};
// Plain lists of whole numbers, one figure per unit: a shard may hold millions.
inline constexpr Field kUnitsFields[] = {
    {"stratum", Kind::List, kUnitsStratum},
    {"source", Kind::List, kUnitsSource},
    {"compressed", Kind::List, kUnitsCompressed},
};
inline constexpr Field kEstimateFields[] = {
    {"ratio", Kind::Number, kEstimateRatio},
    {"low", Kind::Number, kEstimateLow},
    {"high", Kind::Number, kEstimateHigh},
    CountField<std::int64_t>("whole_bytes", kEstimateWholeBytes),
    CountField<std::int64_t>("whole_compressed", kEstimateWholeCompressed),
    CountField<std::int64_t>("whole_compressed_low", kEstimateWholeLow),
    CountField<std::int64_t>("whole_compressed_high", kEstimateWholeHigh),
    CountField<std::int64_t>("units", kEstimateUnits),
    CountField<std::int64_t>("unseen_bytes", kEstimateUnseenBytes),
    CountField<int>("strata", kEstimateStrata),
    CountField<int>("unseen_strata", kEstimateUnseenStrata),
};

inline constexpr const char* kRowNeeded[] = {"file",         "codec",    "block_size", "threads",
                                      "source_bytes", "compress", "decompress"};

inline Field Lookup(Place place, std::string_view key) {
    const auto find = [&](const auto& table, Field otherwise) {
        for (const Field& f : table)
            if (key == f.name) return f;
        return otherwise;
    };
    const Field skip{"", Kind::Skip, kOther};
    switch (place) {
        case Place::Top: return find(kTopFields, skip);
        case Place::Machine: return find(kMachineFields, skip);
        case Place::Libraries: return {"", Kind::Text, kOther};
        case Place::Settings: return find(kSettingsFields, skip);
        case Place::Row: return find(kRowFields, key.starts_with("pareto_") ? Field{"", Kind::Flag, kOther} : skip);
        case Place::Phase:
            return find(kPhaseFields, key.ends_with("_mbps") ? Field{"", Kind::NumberOrNull, kOther} : skip);
        case Place::Rounds: return find(kRoundsFields, skip);
        case Place::Sample: return find(kSampleFields, skip);
        case Place::Stratum: return find(kStratumFields, skip);
        case Place::Shard: return find(kShardFields, skip);
        case Place::Units: return find(kUnitsFields, skip);
        case Place::Estimate: return find(kEstimateFields, skip);
        default: return skip;
    }
}

}  // namespace bb::json_fields
