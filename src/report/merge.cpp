#include "report/merge.h"

#include <algorithm>
#include <map>
#include <cstdio>
#include <memory>
#include <set>

#include "bench/statistics.h"
#include "bench/summary.h"
#include "core/error.h"
#include "report/json_sample.h"
#include "report/text.h"

namespace bb {
namespace {

// --time 1 as the messages give it: 0.1 stays "0.1".
std::string Plain(double value) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

// What two shards' settings differ in, as the options that set them: "--time 1 and 2".
std::vector<std::string> SettingsDiffer(const RunSettings& a, const RunSettings& b) {
    std::vector<std::string> differ;
    const auto check = [&](const char* option, bool same, const std::string& x, const std::string& y) {
        if (!same) differ.push_back(std::string(option) + " " + x + " and " + y);
    };
    check("--time", a.minSeconds == b.minSeconds, Plain(a.minSeconds), Plain(b.minSeconds));
    check("--loops", a.minLoops == b.minLoops, std::to_string(a.minLoops), std::to_string(b.minLoops));
    check("--precision", a.precision == b.precision, Plain(a.precision * 100) + "%", Plain(b.precision * 100) + "%");
    check("--max-time", a.maxSeconds == b.maxSeconds, Plain(a.maxSeconds), Plain(b.maxSeconds));
    check("--link", a.linkMbps == b.linkMbps, Plain(a.linkMbps), Plain(b.linkMbps));
    const auto rate = [](const SampleSpec& s) { return s.On() ? Plain(s.rate * 100) + "%" : std::string("none"); };
    check("--sample", a.sample.rate == b.sample.rate, rate(a.sample), rate(b.sample));
    if (a.sample.On() && b.sample.On()) {
        check("--seed", a.sample.seed == b.sample.seed, std::to_string(a.sample.seed), std::to_string(b.sample.seed));
        check("--strata", a.sample.by == b.sample.by, StrataByName(a.sample.by), StrataByName(b.sample.by));
    }
    return differ;
}

// A row's codec and what else it was measured with, without its file: what every shard measured
// each of its files with.
RowKey CodecKey(const CompareRow& row) {
    RowKey key = KeyOf(row);
    key.file.clear();
    key.sourceBytes = 0;
    key.records = row.records > 0 ? 1 : 0;  // records, not how many a shard held
    key.recordsRule.clear();
    return key;
}

std::string CodecText(const RowKey& key) {
    std::string text = Printable(key.codec);
    if (key.blockSize > 0) text += ", block " + std::to_string(key.blockSize);
    if (key.threads != 1) text += ", " + std::to_string(key.threads) + " threads";
    if (key.records > 0) text += ", records";
    if (key.dictBytes > 0) text += ", " + std::to_string(key.dictBytes) + " bytes of dictionary";
    if (key.batch > 1) text += ", batch " + std::to_string(key.batch);
    return text;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string ShardText(const ShardSpec& s) { return "--shard " + std::to_string(s.k) + "/" + std::to_string(s.n); }

// The shards folded in one at a time: what the first said, what every later one must agree with,
// and the rows so far.
class Merger {
public:
    void Add(CompareRun shard);
    CompareRun Finish(std::vector<std::string>& notes);

private:
    void Check(const CompareRun& shard);
    void CheckCodecs(const CompareRun& shard);
    std::shared_ptr<const UnitSizes> Units(const CompareRow& row, const std::vector<std::int32_t>& strataIds) const;
    void JoinRecords(CompareRow row);
    void Renumber(std::vector<CompareRow>& rows) const;

    CompareRun first_;  // the first shard's run, without its rows
    std::map<int, std::string> byK_;  // the file of each shard given, by its k
    std::set<RowKey> codecs_;
    std::string codecsFrom_;  // the first shard with rows
    std::vector<std::string> models_;
    std::map<std::string, std::string> fileFrom_;  // each measured file, and the shard that measured it
    std::vector<CompareRow> fileRows_, recordRows_;
    std::vector<UnitSizes> recordUnits_;  // of each records row, joined as the shards come
    std::map<RowKey, std::size_t> recordAt_;
    std::vector<Stratum> strata_;  // in the order first met
    std::map<std::string, std::int32_t> strataId_;
};

void Merger::Check(const CompareRun& shard) {
    const std::string name = Printable(shard.name);
    if (!shard.settings || !shard.settings->shard.On())
        throw Error(name + " is no shard: its run has no \"shard\" (compare --shard K/N writes one)");
    const ShardSpec s = shard.settings->shard;
    if (byK_.empty()) {
        first_.name = shard.name;
        first_.hasMachine = shard.hasMachine;
        first_.machine = shard.machine;
        first_.settings = shard.settings;
    }
    const std::string firstName = Printable(first_.name);
    const RunSettings& one = *first_.settings;
    if (s.n != one.shard.n)
        throw Error(firstName + " and " + name + " are shards of different splits: " + ShardText(one.shard) + " and " +
                    ShardText(s));
    if (const auto differ = SettingsDiffer(one, *shard.settings); !differ.empty())
        throw Error(firstName + " and " + name + " were measured with different settings: " + Joined(differ, ", "));
    const auto [at, fresh] = byK_.try_emplace(s.k, shard.name);
    if (!fresh) throw Error(ShardText(s) + " given twice: " + Printable(at->second) + " and " + name);
    CheckCodecs(shard);
}

// Shards that measured any row measured every file with the same codecs; a shard may hold no file.
void Merger::CheckCodecs(const CompareRun& shard) {
    if (shard.rows.empty()) return;
    std::set<RowKey> codecs;
    for (const CompareRow& row : shard.rows) codecs.insert(CodecKey(row));
    if (codecsFrom_.empty()) {
        codecs_ = std::move(codecs);
        codecsFrom_ = shard.name;
        return;
    }
    if (codecs == codecs_) return;
    std::vector<std::string> differ;
    const auto only = [&](const std::set<RowKey>& in, const std::set<RowKey>& notIn, const std::string& name) {
        for (const RowKey& key : in)
            if (notIn.count(key) == 0) differ.push_back(CodecText(key) + " only in " + Printable(name));
    };
    only(codecs_, codecs, codecsFrom_);
    only(codecs, codecs_, shard.name);
    throw Error(Printable(codecsFrom_) + " and " + Printable(shard.name) +
                " were measured with different codecs: " + Joined(differ, "; "));
}

// The row's units, each stratum as the merge numbers them.
std::shared_ptr<const UnitSizes> Merger::Units(const CompareRow& row, const std::vector<std::int32_t>& ids) const {
    if (!row.units) return nullptr;
    auto units = std::make_shared<UnitSizes>(*row.units);
    for (std::int32_t& s : units->stratum) s = ids.at(static_cast<std::size_t>(s));
    return units;
}

void Merger::Add(CompareRun shard) {
    Check(shard);
    if (std::find(models_.begin(), models_.end(), shard.machine.cpu) == models_.end())
        models_.push_back(shard.machine.cpu);
    std::vector<std::int32_t> ids;
    for (const Stratum& s : shard.settings->strata) {
        const auto [at, fresh] = strataId_.try_emplace(s.name, static_cast<std::int32_t>(strata_.size()));
        if (fresh) strata_.push_back(Stratum{s.name, 0, 0});
        strata_[static_cast<std::size_t>(at->second)].files += s.files;
        strata_[static_cast<std::size_t>(at->second)].bytes += s.bytes;
        ids.push_back(at->second);
    }
    for (CompareRow& row : shard.rows) {
        if (row.allFiles) continue;  // made again over every shard's files
        row.units = Units(row, ids);
        row.estimate.reset();
        if (row.records > 0) {
            JoinRecords(std::move(row));
            continue;
        }
        const auto [at, fresh] = fileFrom_.try_emplace(row.file, shard.name);
        if (!fresh && at->second != shard.name)
            throw Error(Printable(at->second) + " and " + Printable(shard.name) + " both measured " +
                        Printable(row.file) + ": they are not shards of one split of the same files");
        fileRows_.push_back(std::move(row));
    }
}

// A records row: one per codec over a shard's records, added up over the shards.
void Merger::JoinRecords(CompareRow row) {
    RowKey key = CodecKey(row);
    const auto [at, fresh] = recordAt_.try_emplace(key, recordRows_.size());
    const auto join = [&](UnitSizes& to) {
        if (!row.units) return;
        const UnitSizes& u = *row.units;
        to.stratum.insert(to.stratum.end(), u.stratum.begin(), u.stratum.end());
        to.source.insert(to.source.end(), u.source.begin(), u.source.end());
        to.compressed.insert(to.compressed.end(), u.compressed.begin(), u.compressed.end());
    };
    if (fresh) {
        row.roundGroup = 0;  // its rounds are of several shards' now
        recordUnits_.emplace_back();
        join(recordUnits_.back());
        recordRows_.push_back(std::move(row));
        return;
    }
    join(recordUnits_[at->second]);
    CompareRow& total = recordRows_[at->second];
    total.sourceBytes += row.sourceBytes;
    total.records += row.records;
    if (total.compressedBytes && row.compressedBytes) *total.compressedBytes += *row.compressedBytes;
    else total.compressedBytes.reset();
    total.verified = total.verified && row.verified;
    total.failed = total.failed || row.failed;
    if (row.compress && total.compress) AddTiming(total.compress, *row.compress);
    else total.compress.reset();
    if (row.decompress && total.decompress) AddTiming(total.decompress, *row.decompress);
    else total.decompress.reset();
    if (row.compressHeap) total.compressHeap = std::max(total.compressHeap.value_or(0), *row.compressHeap);
    if (row.decompressHeap) total.decompressHeap = std::max(total.decompressHeap.value_or(0), *row.decompressHeap);
}

// The strata sorted by name, and every unit's stratum numbered so.
void Merger::Renumber(std::vector<CompareRow>& rows) const {
    std::vector<std::int32_t> sorted(strata_.size());
    std::int32_t place = 0;
    for (const auto& [name, id] : strataId_) sorted[static_cast<std::size_t>(id)] = place++;
    for (CompareRow& row : rows) {
        if (!row.units) continue;
        // Every row's units here were made by this merge (Units, Finish), none shared with a shard.
        for (std::int32_t& s : std::const_pointer_cast<UnitSizes>(row.units)->stratum)
            s = sorted[static_cast<std::size_t>(s)];
    }
}

// A joined row's figures from its sums, as the "all files" rows' are made.
void Refigure(CompareRow& row) {
    if (row.failed) {
        row.compressedBytes.reset();
        row.compress.reset();
        row.decompress.reset();
    }
    row.ratio.reset();
    if (row.compressedBytes && row.sourceBytes > 0)
        row.ratio = static_cast<double>(*row.compressedBytes) / static_cast<double>(row.sourceBytes);
    row.compressMBps = row.compress ? MegabytesPerSecond(row.sourceBytes, row.compress->median) : std::nullopt;
    row.decompressMBps = row.decompress ? MegabytesPerSecond(row.sourceBytes, row.decompress->median) : std::nullopt;
}

// Rows that join shards measured on several processor models: their times are of no one machine.
void DropJoinedSpeeds(std::vector<CompareRow>& rows) {
    for (CompareRow& row : rows) {
        if (!row.allFiles && row.records == 0) continue;
        row.compress.reset();
        row.decompress.reset();
        row.compressMBps.reset();
        row.decompressMBps.reset();
    }
}

CompareRun Merger::Finish(std::vector<std::string>& notes) {
    if (byK_.empty()) throw Error("no shard to merge");
    const int n = first_.settings->shard.n;
    if (static_cast<std::size_t>(n) > byK_.size()) {
        // Every one named, up to a length a message can bear (a split's N may be anything).
        constexpr int kNamed = 1000;
        std::vector<std::string> absent;
        for (int k = 1; k <= n && static_cast<int>(absent.size()) < kNamed; ++k)
            if (byK_.count(k) == 0) absent.push_back(ShardText({k, n}) + " absent");
        const std::size_t missing = static_cast<std::size_t>(n) - byK_.size();
        if (missing > absent.size()) absent.push_back("and " + std::to_string(missing - absent.size()) + " more");
        throw Error(std::to_string(missing) + " of " + std::to_string(n) + " shards are missing: " +
                    Joined(absent, ", "));
    }
    std::vector<CompareRow> rows = std::move(fileRows_);
    // The files in one order whatever order the shards came in; each file's rows as measured.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CompareRow& a, const CompareRow& b) { return a.file < b.file; });
    for (std::size_t i = 0; i < recordRows_.size(); ++i) {
        if (recordRows_[i].units) recordRows_[i].units = std::make_shared<UnitSizes>(std::move(recordUnits_[i]));
        Refigure(recordRows_[i]);
        rows.push_back(std::move(recordRows_[i]));
    }
    Renumber(rows);
    AppendAllFilesRows(rows);  // with their files' units joined
    const bool pooled = models_.size() == 1;
    if (!pooled) {
        DropJoinedSpeeds(rows);
        notes.push_back("speeds not pooled: the shards ran on " + std::to_string(models_.size()) +
                        " processor models (" + Joined(models_, "; ") + ")");
    }
    MarkParetoFront(rows);
    MarkTies(rows);
    CompareRun run = std::move(first_);
    RunSettings& settings = *run.settings;
    settings.shard = ShardSpec{};
    settings.strata.clear();
    for (const auto& [name, id] : strataId_) settings.strata.push_back(strata_[static_cast<std::size_t>(id)]);
    if (settings.sample.On()) EstimateRows(rows, settings.strata, settings.sample.seed);
    run.hasMachine = run.hasMachine && pooled;
    run.schema = kJsonSchema;
    run.rows = std::move(rows);
    return run;
}

}  // namespace

CompareRun MergeShardFiles(const std::vector<std::string>& paths, std::vector<std::string>& notes) {
    Merger merger;
    // One shard in memory at a time beside what is merged so far.
    for (const std::string& path : paths) merger.Add(json_fields::ReadShardFile(path));
    return merger.Finish(notes);
}

}  // namespace bb
