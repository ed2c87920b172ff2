/*
 * Writes the sample, shard, units and estimate parts of a run as JSON text, and reads the same
 * parts back one value at a time. On reading, Open names the place an object or list is, Assign or
 * Exact takes the values there, and Close checks what was gathered before it is kept. Bit masks
 * shared by these steps record which fields were met, so that a repeated or missing one is refused
 * by name. StartRow must come before a row's values and FinishRow after them; FinishSampleRun
 * comes last, once the run's settings and rows are in place.
 */
#include "report/json_sample.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>
#include <map>

#include "core/error.h"
#include "report/text.h"

namespace bb::json_fields {
namespace {

// --rate as it was given: 0.05 stays "0.05".
std::string AsGiven(double value) {
    char buffer[32];
    // Fifteen significant digits hide the binary tail: at seventeen, 0.05 would read
    // 0.050000000000000003.
    const int n = std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

// A plain list of whole numbers: a shard's rows may hold millions of them, so no figure costs
// more than its digits and a separator.
template <class Integer>
void AppendList(std::string& out, const std::vector<Integer>& figures) {
    out += '[';
    // The longest 64-bit figure takes 20 characters, so to_chars cannot run out of room and its
    // error code is not looked at.
    char buffer[24];
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (i != 0) out += ", ";
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, figures[i]).ptr;
        out.append(buffer, end);
    }
    out += ']';
}

std::int64_t Whole(double share, std::int64_t bytes) {
    // Rounds to the nearest byte, halves away from zero: 0.5 of 1001 bytes is 500.5, given as 501.
    return static_cast<std::int64_t>(std::llround(share * static_cast<double>(bytes)));
}

// Indexed by list_, so the order must match the ids from kUnitsStratum on and the slots of
// lengths_.
const char* kListNames[] = {"stratum", "source", "compressed"};

}  // namespace

std::string SampleSettingsJson(const RunSettings& s) {
    std::string out;
    if (s.sample.On()) {
        out += ", \"sample\": {\"rate\": " + AsGiven(s.sample.rate) + ", \"seed\": " + std::to_string(s.sample.seed) +
               ", \"strata_by\": " + JsonQuoted(StrataByName(s.sample.by)) + ", \"strata\": [";
        // The order carries meaning: a unit's stratum figure is a position in this list, counted
        // from 0, so sorting or skipping entries here would put units in the wrong strata.
        for (std::size_t i = 0; i < s.strata.size(); ++i)
            out += (i == 0 ? "{\"name\": " : ", {\"name\": ") + JsonQuoted(s.strata[i].name) +
                   ", \"files\": " + std::to_string(s.strata[i].files) +
                   ", \"bytes\": " + std::to_string(s.strata[i].bytes) + "}";
        out += "]}";
    }
    if (s.shard.On())
        out += ", \"shard\": {\"k\": " + std::to_string(s.shard.k) + ", \"n\": " + std::to_string(s.shard.n) + "}";
    return out;
}

std::string RowSampleJson(const CompareRow& row) {
    std::string out;
    if (row.units) {
        const UnitSizes& u = *row.units;
        out.reserve(32 + u.Size() * 24);
        out += ", \"units\": {\"stratum\": ";
        AppendList(out, u.stratum);
        out += ", \"source\": ";
        AppendList(out, u.source);
        out += ", \"compressed\": ";
        AppendList(out, u.compressed);
        out += '}';
    }
    if (row.estimate) {
        // The byte figures come from the unrounded ratio, not from the six places written:
        // 0.3333333 of 3000000000 bytes is 999999900, where the written 0.333333 would give
        // 999999000.
        const SampleEstimate& e = *row.estimate;
        // The whole input's compressed bytes are the ratio's, said in bytes for a reader's ease.
        out += ", \"estimate\": {\"ratio\": " + Fixed(e.ratio, 6) + ", \"low\": " + Fixed(e.low, 6) +
               ", \"high\": " + Fixed(e.high, 6) + ", \"whole_bytes\": " + std::to_string(e.wholeBytes) +
               ", \"whole_compressed\": " + std::to_string(Whole(e.ratio, e.wholeBytes)) +
               ", \"whole_compressed_low\": " + std::to_string(Whole(e.low, e.wholeBytes)) +
               ", \"whole_compressed_high\": " + std::to_string(Whole(e.high, e.wholeBytes)) +
               ", \"units\": " + std::to_string(e.units) + ", \"unseen_bytes\": " + std::to_string(e.unseenBytes) +
               ", \"strata\": " + std::to_string(e.strata) +
               ", \"unseen_strata\": " + std::to_string(e.unseenStrata) + "}";
    }
    return out;
}

std::string SampleReading::Where(Place place, std::string_view key) const {
    // Built piece by piece: g++ 12 at -O3 misreads "literal" + string as overlapping copies.
    std::string quoted(1, '"');
    quoted.append(Printable(key)).append(1, '"');
    std::string where = "row " + std::to_string(rowNumber_) + ": ";
    // strata_ holds only the strata already closed, so the one being read is the next: with two
    // closed, it is called stratum 3.
    const std::string stratum = "\"run\": \"sample\": \"strata\": stratum " + std::to_string(strata_.size() + 1);
    switch (place) {
        case Place::Sample: return "\"run\": \"sample\": " + quoted;
        case Place::Strata: return stratum;
        case Place::Stratum: return stratum + ": " + quoted;
        case Place::Shard: return "\"run\": \"shard\": " + quoted;
        case Place::Units: return where.append("\"units\": ").append(quoted);
        case Place::UnitList:
            // figures_ already includes the figure at fault, so it counts from 1 as it stands.
            return where.append("\"units\": \"").append(kListNames[list_]).append("\": figure ").append(
                std::to_string(figures_));
        default: return where.append("\"estimate\": ").append(quoted);
    }
}

void SampleReading::Refuse(Place place, std::string_view key, const std::string& what) const {
    throw Error(name_ + ": " + Where(place, key) + " " + what);
}

void SampleReading::Once(unsigned& seen, unsigned bit, Place place, std::string_view key) const {
    if ((seen & bit) != 0) Refuse(place, key, "is given twice");
    seen |= bit;
}

// Each field of fields (in the order of its table, bit by bit) given, or the first missing named.
void SampleReading::Need(unsigned seen, unsigned all, Place place, const Field* fields) const {
    // The loop ends at the first bit above all: for 15 it looks at bits 0 to 3. Higher bits in
    // seen, such as the 1u << 31 that Open sets, are passed over.
    for (unsigned k = 0; (1u << k) <= all; ++k)
        if ((seen & (1u << k)) == 0) Refuse(place, fields[k].name, "is missing");
}

Place SampleReading::Open(Field& field, std::string_view key) {
    // The run's sample and shard, a row's units and estimate: each once.
    const auto once = [&](unsigned& seen, unsigned bit, bool ofRow) {
        // Once cannot serve here: Where would put the key inside the object it names, while the
        // repeated key sits one level up, in the run or the row.
        if ((seen & bit) != 0)
            throw Error(name_ + ": " + (ofRow ? "row " + std::to_string(rowNumber_) + ": " : std::string("\"run\": ")) +
                        "\"" + Printable(key) + "\" is given twice");
        seen |= bit;
    };
    switch (field.id) {
        // Bit 31 marks the object itself as opened, in the same mask whose low bits mark its
        // fields, so it must stay clear of theirs.
        case kSample: once(sampleSeen_, 1u << 31, false); return Place::Sample;
        case kShard: once(shardSeen_, 1u << 31, false); return Place::Shard;
        case kStrata:
            Once(sampleSeen_, 1u << 3, Place::Sample, key);
            field = Field{"", Kind::Object, kStratum};
            return Place::Strata;
        // Cleared for each element of the list; otherwise the second stratum's "name" would be
        // refused as given twice.
        case kStratum: stratumSeen_ = 0, stratum_ = Stratum{}; return Place::Stratum;
        case kUnits: once(rowSeen_, 1, true); return Place::Units;
        case kEstimate: once(rowSeen_, 2, true), estimate_ = SampleEstimate{}; return Place::Estimate;
        default: {  // a unit list
            list_ = field.id - kUnitsStratum;
            Once(unitsSeen_, 1u << list_, Place::Units, key);
            figures_ = 0;
            // Stratum figures are stored in 32 bits and byte figures in 64, so each list gets the
            // limit of its own type. Exact tests against it before it casts.
            const auto high = list_ == 0 ? static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())
                                         : static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
            field = Field{"", Kind::Count, kUnitFigure, 0, high};
            return Place::UnitList;
        }
    }
}

Field SampleReading::Close(Place place, RunSettings& settings) {
    switch (place) {
        case Place::Sample:
            // The settings take the sample only once all four fields are known to be there. The
            // strata are nested in it, so they have closed by now.
            Need(sampleSeen_, 15, place, kSampleFields);
            settings.sample = spec_;
            settings.strata = strata_;
            break;
        case Place::Stratum:
            Need(stratumSeen_, 7, place, kStratumFields);
            if (!strataNames_.insert(stratum_.name).second)
                Refuse(place, "name", "is \"" + Printable(stratum_.name) + "\", the name of an earlier stratum");
            strata_.push_back(std::move(stratum_));
            return Field{"", Kind::Object, kStratum};
        case Place::Shard:
            Need(shardSeen_, 3, place, kShardFields);
            // Checked at the close because "k" may be read before "n". Shard 4 of 4 passes, 5 of 4
            // is refused.
            if (shard_.k > shard_.n)
                Refuse(place, "k", "is " + std::to_string(shard_.k) + ", beyond \"n\" " + std::to_string(shard_.n));
            settings.shard = shard_;
            break;
        case Place::Units:
            Need(unitsSeen_, 7, place, kUnitsFields);
            // The three lists run side by side, one unit to each index. Lengths 3, 3 and 2 end in
            // the message that "compressed" has 2 figures, "stratum" 3. The counts are compared,
            // not the vectors, which stay empty when keep_ is false.
            for (int k = 1; k < 3; ++k)
                if (lengths_[k] != lengths_[0])
                    Refuse(
                        place, kListNames[k],
                        "has " + std::to_string(lengths_[k]) + " figures, \"stratum\" " + std::to_string(lengths_[0]));
            break;
        case Place::UnitList: lengths_[list_] = figures_; break;
        case Place::Estimate: Need(estimateSeen_, (1u << 11) - 1, place, kEstimateFields); break;
        default: break;
    }
    return Field{"", Kind::Skip, kOther};
}

void SampleReading::Assign(Place place, const Field& field, std::string_view key, double n, std::string text) {
    const int id = field.id;
    // A field's bit is its place in its table.
    const auto seen = [&](unsigned& bits, int first) { Once(bits, 1u << (id - first), place, key); };
    switch (place) {
        case Place::Sample:
            seen(sampleSeen_, kRate);
            // Put as a negated range so that a NaN is refused too; 1 passes, 0 and 1.5 do not.
            if (id == kRate && !(n > 0 && n <= 1))
                Refuse(place, key, "is " + AsGiven(n) + ", not a share above 0 and at most 1");
            if (id == kRate) spec_.rate = n;
            if (id == kSeed) spec_.seed = static_cast<std::uint64_t>(n);
            if (id != kStrataBy) return;
            if (text != StrataByName(StrataBy::Extension) && text != StrataByName(StrataBy::TopFolder))
                Refuse(place, key, "is \"" + Printable(text) + "\", not \"" + StrataByName(StrataBy::Extension) +
                                       "\" or \"" + StrataByName(StrataBy::TopFolder) + "\"");
            spec_.by = text == StrataByName(StrataBy::Extension) ? StrataBy::Extension : StrataBy::TopFolder;
            return;
        case Place::Stratum:
            seen(stratumSeen_, kStratumName);
            if (id == kStratumName) stratum_.name = std::move(text);
            else (id == kStratumFiles ? stratum_.files : stratum_.bytes) = static_cast<std::int64_t>(n);
            return;
        case Place::Shard:
            seen(shardSeen_, kShardK);
            (id == kShardK ? shard_.k : shard_.n) = static_cast<int>(n);
            return;
        // The figure is not counted here: on this path that is CountFigure's work, whereas Exact
        // counts for itself.
        case Place::UnitList: return AddFigure(static_cast<std::int64_t>(n));
        case Place::Estimate: break;
        default: return;
    }
    // The three whole_compressed figures are marked and tested like the others but then dropped,
    // since RowSampleJson works them out again from ratio, low and high.
    seen(estimateSeen_, kEstimateRatio);
    if (n < 0) Refuse(place, key, "is negative");
    SampleEstimate& e = estimate_;
    switch (id) {
        case kEstimateRatio: e.ratio = n; return;
        case kEstimateLow: e.low = n; return;
        case kEstimateHigh: e.high = n; return;
        case kEstimateWholeBytes: e.wholeBytes = static_cast<std::int64_t>(n); return;
        case kEstimateUnits: e.units = static_cast<std::int64_t>(n); return;
        case kEstimateUnseenBytes: e.unseenBytes = static_cast<std::int64_t>(n); return;
        case kEstimateStrata: e.strata = static_cast<int>(n); return;
        case kEstimateUnseenStrata: e.unseenStrata = static_cast<int>(n); return;
        default: return;  // the whole input's compressed bytes: the ratio's, in bytes
    }
}

bool SampleReading::Exact(Place place, const Field& field, std::uint64_t value) {
    if (place == Place::Sample && field.id == kSeed) {
        // A double holds every whole number only up to 2^53: through Assign a seed of
        // 9007199254740993 would become 9007199254740992, and the sample could not be drawn again
        // from it.
        Once(sampleSeen_, 2, place, "seed");
        spec_.seed = value;
        return true;
    }
    if (place != Place::UnitList || value > field.high) return false;
    ++figures_;
    AddFigure(static_cast<std::int64_t>(value));
    return true;
}

void SampleReading::AddFigure(std::int64_t value) {
    if (!keep_) return;  // counting: only the lengths matter
    if (list_ == 0) units_.stratum.push_back(static_cast<std::int32_t>(value));
    else (list_ == 1 ? units_.source : units_.compressed).push_back(value);
}

void SampleReading::StartRow() {
    // The run's masks are left alone, as they span the rows. figures_ and estimate_ need no reset
    // here because Open clears them when a list or an estimate begins.
    rowSeen_ = unitsSeen_ = estimateSeen_ = 0;
    units_ = UnitSizes{};
    for (std::size_t& n : lengths_) n = 0;
}

void SampleReading::FinishRow(CompareRow& row) {
    // Without keep_ the row's units stay null, although their figures were read and the list
    // lengths checked.
    if ((rowSeen_ & 1) != 0 && keep_) row.units = std::make_shared<const UnitSizes>(std::move(units_));
    if ((rowSeen_ & 2) != 0) row.estimate = estimate_;
    units_ = UnitSizes{};
}

void FinishSampleRun(CompareRun& run, const std::string& name, bool estimate) {
    const RunSettings* settings = run.settings ? &*run.settings : nullptr;
    const bool sample = settings != nullptr && settings->sample.On();
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        const CompareRow& row = run.rows[i];
        if (!row.units && !row.estimate) continue;
        const std::string where = Printable(name) + ": row " + std::to_string(i + 1) + ": ";
        if (!sample)
            throw Error(where + "\"" + (row.units ? "units" : "estimate") +
                        "\" are of a sample, but the run has no \"sample\"");
        // Past this test row.units cannot be null, which the dereference below relies on.
        if (row.estimate && !row.units)
            throw Error(where + "\"estimate\" is given without the \"units\" it is made of");
        const std::vector<std::int32_t>& stratum = row.units->stratum;
        // With 3 strata the figures 0 to 2 pass and 3 is refused. A negative figure would turn
        // huge in the cast and fail the same test.
        for (std::size_t u = 0; u < stratum.size(); ++u)
            if (static_cast<std::size_t>(stratum[u]) >= settings->strata.size())
                throw Error(where + "\"units\": \"stratum\": figure " + std::to_string(u + 1) + " is " +
                            std::to_string(stratum[u]) + ", but the run has " +
                            std::to_string(settings->strata.size()) + " strata (counted from 0)");
    }
    // The estimates are made again from the units: the figures written are for other readers.
    if (!sample) return;
    // The checks above come first so that each unit's stratum is a valid index into the strata
    // passed on. When estimate is false, the estimates that were read are cleared, not kept as
    // written.
    if (estimate) EstimateRows(run.rows, settings->strata, settings->sample.seed);
    else
        for (CompareRow& row : run.rows) row.estimate.reset();
}

}  // namespace bb::json_fields
