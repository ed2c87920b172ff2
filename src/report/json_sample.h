// A sample's and a shard's part of compare's saved JSON: the run's sample (its rate, seed, strata
// rule and strata) and shard, each row's units and estimate. Written beside the rest (json.cpp)
// and read as the reader (json_read.cpp) meets them, as strictly as the rest. Files without them
// read as before, and a program from before skips them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/formats.h"
#include "report/json_fields.h"

namespace bb::json_fields {

// ", \"sample\": {...}, \"shard\": {...}" of the run's settings; empty when it has neither.
std::string SampleSettingsJson(const RunSettings& settings);
// ", \"units\": {...}, \"estimate\": {...}" of a row; empty for a row over no sample.
std::string RowSampleJson(const CompareRow& row);

// The reader's part for the places from Place::Sample on. Messages start with the file's name
// and, for a row's, the row's number, as the reader's do.
class SampleReading {
public:
    SampleReading(const std::string& name, const std::size_t& rowNumber, bool keep)
        : name_(name), rowNumber_(rowNumber), keep_(keep) {}

    static bool Handles(Place place) { return place >= Place::Sample; }

    // An object or list of field opens: the place it is. A list's elements are read as field
    // then says (a stratum, a unit's figure).
    Place Open(Field& field, std::string_view key);
    // The object or list at place closes: what it held is checked and kept (the sample and shard
    // in settings). Returns the field the next value is read as (a list's next element).
    Field Close(Place place, RunSettings& settings);
    // A value of field at place, of the kind the field takes (checked already).
    void Assign(Place place, const Field& field, std::string_view key, double number, std::string text);
    // A whole number at place, taken without going through a double: a unit's figure, the seed.
    // False when it is not one of those, or out of the field's range (the reader then refuses it).
    bool Exact(Place place, const Field& field, std::uint64_t value);
    // A unit's figure is met (it is counted before it is read, so that a failure names it).
    void CountFigure() { ++figures_; }

    void StartRow();
    void FinishRow(CompareRow& row);

    // "row 3: \"units\": \"source\": figure 5", "\"run\": \"sample\": \"rate\"" (without the name).
    std::string Where(Place place, std::string_view key) const;

private:
    [[noreturn]] void Refuse(Place place, std::string_view key, const std::string& what) const;
    void Once(unsigned& seen, unsigned bit, Place place, std::string_view key) const;
    void Need(unsigned seen, unsigned all, Place place, const Field* fields) const;
    void AddFigure(std::int64_t value);

    const std::string& name_;
    const std::size_t& rowNumber_;
    bool keep_;
    // The run's.
    unsigned sampleSeen_ = 0, stratumSeen_ = 0, shardSeen_ = 0;
    SampleSpec spec_;
    std::vector<Stratum> strata_;
    Stratum stratum_;
    ShardSpec shard_;
    // The row's.
    unsigned rowSeen_ = 0, unitsSeen_ = 0, estimateSeen_ = 0;
    UnitSizes units_;
    std::size_t lengths_[3] = {};
    int list_ = 0;  // the unit list being read: 0 stratum, 1 source, 2 compressed
    std::size_t figures_ = 0;
    SampleEstimate estimate_;
};

// After the rows are read: each row's units checked against the run's strata (a unit's stratum
// is one of them; units and estimates only in a run over a sample), and every estimate made again
// from the units (EstimateRows). Throws Error naming the file and the row.
void FinishSampleRun(CompareRun& run, const std::string& name);

}  // namespace bb::json_fields
