/*
 * Pairs rows of separate runs that measured the same thing and works out how their speeds changed.
 * KeyOf reduces a row to its settings, taking the codec's part from CodecSetting; MatchRows
 * refuses a run with repeated keys, gathers equal keys into lines with one cell per run, and has
 * SetChanges compare the cells with the first run's. ApplyBaseline is the two-run case, with the
 * baseline as run 0, and copies the results back. Matching works on copies of the rows, so the
 * caller's stay untouched until it has succeeded.
 */
#include "bench/row_match.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <numeric>

#include "bench/choose.h"
#include "bench/inference.h"
#include "core/error.h"
#include "core/words.h"

namespace bb {

std::string CodecSetting(std::string_view label, std::optional<int>& level) {
    const std::size_t space = label.find(' ');
    std::string_view name = label.substr(0, space);
    const std::string_view filter = space == std::string_view::npos ? std::string_view() : label.substr(space);
    // Only the part before the first space is searched, so in "zstd:3 +shuffle:4" the level is 3
    // and the filter's 4 stays in the setting.
    const std::size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) {
        int parsed = 0;
        const std::string_view digits = name.substr(colon + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        // The suffix counts as a level only when it is a whole int, a minus sign allowed.
        // Otherwise, as with "name:fast" or a number too large for int, it stays in the name and
        // level is left alone.
        if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
            level = parsed;
            name = name.substr(0, colon);
        }
    }
    std::string setting(name);
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    // The filter is appended afterwards with its case kept.
    for (char& c : setting) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return setting.append(filter);
}

RowKey KeyOf(const CompareRow& row, Vary vary) {
    // The values follow RowKey's declaration order, so a field added there must be added here in
    // the same place. The two empty strings stand for recordsRule and setting, set below.
    RowKey key{row.file,    row.sourceBytes, row.codec,     row.level, row.blockSize,
               row.threads, row.records,     std::string(), row.dictBytes, row.batch, std::string()};
    // A level in the label replaces the one from row.level; without one, row.level stands.
    key.setting = CodecSetting(row.codec, key.level);
    if (row.training) key.recordsRule = row.training->rule;
    if (vary == Vary::Threads) key.threads = 0;
    // 0 already means the whole file, so -1 marks a varied block size.
    if (vary == Vary::Block) key.blockSize = -1;
    return key;
}

std::int64_t VariedValue(const CompareRow& row, Vary vary) {
    return vary == Vary::Threads ? static_cast<std::int64_t>(row.threads) : vary == Vary::Block ? row.blockSize : 0;
}

std::string RowText(const CompareRow& row) { return Printable(row.file) + " with " + Printable(row.codec); }

std::string SettingsText(const CompareRow& row) {
    std::string text = std::to_string(row.sourceBytes);
    text.append(" bytes, block ").append(row.blockSize > 0 ? std::to_string(row.blockSize) : std::string("whole"));
    text.append(", ").append(std::to_string(row.threads)).append(row.threads == 1 ? " thread" : " threads");
    if (row.records > 0) {
        text.append(", ").append(std::to_string(row.records)).append(" records");
        if (row.dictBytes > 0) text.append(", ").append(std::to_string(row.dictBytes)).append(" bytes of dictionary");
    }
    return text;
}

void RefuseRepeatedKeys(const std::vector<CompareRow>& rows, std::string_view name, Vary vary) {
    // Row numbers ordered by key, keys made one at a time: a run's rows may fill most of memory.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto less = [&](std::size_t a, std::size_t b) { return KeyOf(rows[a], vary) < KeyOf(rows[b], vary); };
    // Stability keeps rows of one key in ascending row number, so neighbours in order are also the
    // nearest repeats, the earlier row first.
    std::stable_sort(order.begin(), order.end(), less);
    // The pair a reader going down the rows meets first.
    std::optional<std::pair<std::size_t, std::size_t>> first;
    // After sorting, "not less" between neighbours means equal keys. The pair whose second row
    // comes soonest wins: with keys A, B, B, A the candidates are rows 1 and 4 and rows 2 and 3,
    // and the latter is reported.
    for (std::size_t k = 1; k < order.size(); ++k)
        if (!less(order[k - 1], order[k]) && (!first || order[k] < first->second))
            first = std::pair(order[k - 1], order[k]);
    if (!first) return;
    throw Error(Printable(name) + ": rows " + std::to_string(first->first + 1) + " and " +
                std::to_string(first->second + 1) + " both measure " + RowText(rows[first->first]) +
                " at the same block size and threads (" + SettingsText(rows[first->first]) + "), so no row of another run can be matched to one of them");
}

std::optional<CompareRow::Change> SpeedChange(const std::optional<Timing>& now, const std::optional<Timing>& before) {
    if (!now || !before) return std::nullopt;
    // Two runs never share rounds: their figures are compared unpaired.
    if (const auto verdict = CompareTimings(*now, *before, false))
        return CompareRow::Change{verdict->percent, !verdict->real, verdict->margin};
    // A run saved without its rounds (or with one): its fastest figures, and noise where the
    // spreads (p10-p90 of the times) overlap.
    if (now->fastest <= 0 || before->fastest <= 0) return std::nullopt;
    // The figures are times, so the earlier one is divided by the later: 2.0 before and 1.6 now
    // give +25, a faster run.
    const double percent = (before->fastest / now->fastest - 1) * 100;
    // Ranges that only touch count as overlapping: 1.5 to 1.7 now against 1.7 to 2.0 before is
    // noise.
    const bool overlap = now->p10 <= before->p90 && before->p10 <= now->p90;
    return CompareRow::Change{percent, overlap};
}

namespace {

// The key without the file's size: rows alike in it but not in the size measured another file of
// the same name.
RowKey Unsized(const CompareRow& row, Vary vary) {
    RowKey key = KeyOf(row, vary);
    key.sourceBytes = 0;
    return key;
}

// Changes against the first run's row; a row the first run lacks at this size but has at another
// says so instead.
void SetChanges(std::vector<MatchedRow>& lines, const std::map<RowKey, const CompareRow*>& firstUnsized,
                Vary vary) {
    for (MatchedRow& line : lines) {
        const CompareRow* first = line.cells[0] ? &*line.cells[0] : nullptr;
        for (std::size_t r = 0; r < line.cells.size(); ++r) {
            if (!line.cells[r]) continue;
            CompareRow& cell = *line.cells[r];
            // Clearing comes before the check for run 0, so the first run's cells also lose the
            // changes they carried.
            cell.compressChange.reset();
            cell.decompressChange.reset();
            cell.changeNote.clear();
            if (r == 0) continue;
            if (first != nullptr) {
                cell.compressChange = SpeedChange(cell.compress, first->compress);
                cell.decompressChange = SpeedChange(cell.decompress, first->decompress);
                continue;
            }
            // Reached only when the first run lacks this full key, so a row found here must differ
            // in size; with the same size the keys would have matched.
            const auto other = firstUnsized.find(Unsized(cell, vary));
            if (other != firstUnsized.end())
                cell.changeNote = "not compared: " + std::to_string(other->second->sourceBytes) + " bytes before";
        }
    }
}

}  // namespace

RowMatches MatchRows(const std::vector<RowSet>& runs, Vary vary) {
    // Maps a key to its index in lines; an index stays valid when lines grows, where a pointer
    // would not.
    std::map<RowKey, std::size_t> at;
    std::vector<MatchedRow> lines;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        RefuseRepeatedKeys(*runs[r].rows, runs[r].name, vary);
        for (const CompareRow& row : *runs[r].rows) {
            RowKey key = KeyOf(row, vary);
            // The key is passed as an lvalue and copied into the map, which leaves it intact to be
            // moved into the new line.
            auto [it, fresh] = at.try_emplace(key, lines.size());
            if (fresh) lines.push_back({std::move(key), std::vector<std::optional<CompareRow>>(runs.size())});
            // Repeated keys were refused above, so no cell is written twice.
            lines[it->second].cells[r] = row;
        }
    }
    // Holds pointers into the first run's rows, which must stay in place during the call. If that
    // run has several sizes of one file, the first row is kept and its size appears in the note.
    std::map<RowKey, const CompareRow*> firstUnsized;
    if (!runs.empty())
        for (const CompareRow& row : *runs[0].rows) firstUnsized.try_emplace(Unsized(row, vary), &row);
    SetChanges(lines, firstUnsized, vary);
    RowMatches matches;
    for (MatchedRow& line : lines) {
        const bool everywhere =
            std::all_of(line.cells.begin(), line.cells.end(), [](const auto& c) { return c.has_value(); });
        (everywhere ? matches.shared : matches.partial).push_back(std::move(line));
    }
    return matches;
}

void ApplyBaseline(std::vector<CompareRow>& rows, const std::vector<CompareRow>& baseline,
                   const std::string& baselineName, const std::string& rowsName) {
    const RowMatches matches = MatchRows({{baselineName, &baseline}, {rowsName, &rows}});
    // Points into the cells of matches, which therefore has to outlive the loop below.
    std::map<RowKey, const CompareRow*> matched;
    for (const auto* lines : {&matches.shared, &matches.partial})
        for (const MatchedRow& line : *lines)
            if (line.cells[1]) matched.emplace(line.key, &*line.cells[1]);
    for (CompareRow& row : rows) {
        // at() finds a cell for each row, since MatchRows placed them all under the same keys.
        // KeyOf reads none of the fields written here, so the updates do not disturb the lookup.
        const CompareRow& cell = *matched.at(KeyOf(row));
        row.compressChange = cell.compressChange;
        row.decompressChange = cell.decompressChange;
        row.changeNote = cell.changeNote;
    }
}

std::optional<double> EndToEndSeconds(const CompareRow& row, double linkMbps) {
    const auto endToEnd = EndToEndOf(row, linkMbps);
    if (!endToEnd) return std::nullopt;
    return endToEnd->total.value;
}

}  // namespace bb
