// Ranking the candidates of a choice: the best by the objective, the ties that cannot be told
// apart from it, the simplest of those as the winner; the candidates' names; where small pieces pay.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/choose_parts.h"
#include "bench/inference.h"

namespace bb::choose_parts {

bool Better(Objective objective, double a, double b) {
    const bool higher = objective == Objective::Compress || objective == Objective::Decompress;
    return higher ? a > b : a < b;
}

bool Overlap(const Estimate& a, const Estimate& b) { return a.low <= b.high && b.low <= a.high; }

namespace {

const std::optional<Timing>& TimingOf(const CompareRow& row, Objective objective) {
    return objective == Objective::Compress ? row.compress : row.decompress;
}

// Where a label's batch lies, if it has one: records joined 16 at a time are labelled
// "zstd:3 +4K dict +batch 16". The label before it and after it; both the label's end without one.
std::pair<std::size_t, std::size_t> AroundBatch(std::string_view label) {
    constexpr std::string_view kBatch = " +batch ";
    const std::size_t at = label.find(kBatch);
    if (at == std::string_view::npos) return {label.size(), label.size()};
    std::size_t end = at + kBatch.size();
    while (end < label.size() && label[end] >= '0' && label[end] <= '9') ++end;
    return {at, end};
}

std::string WithoutBatch(std::string_view label) {
    const auto [before, after] = AroundBatch(label);
    return std::string(label.substr(0, before)).append(label.substr(after));
}

// Simpler first: no dictionary, no filter, fewer threads, the lower level.
auto Simplicity(const CompareRow& row) {
    return std::tuple(row.dictBytes > 0, bb::HasFilter(row.codec), row.threads, row.level.value_or(0));
}

// Whether a is to be preferred to b among candidates that cannot be told apart.
bool Preferred(const std::vector<CompareRow>& rows, const Candidate& a, const Candidate& b, Objective objective) {
    const auto sa = Simplicity(rows[a.row]), sb = Simplicity(rows[b.row]);
    if (sa != sb) return sa < sb;
    return Better(objective, a.objective.value, b.objective.value);
}

double WorstMiss(const Candidate& candidate) {
    double worst = 0;
    for (const Miss& miss : candidate.misses) worst = std::max(worst, miss.percent);
    return worst;
}

void Against(const std::vector<CompareRow>& rows, const Candidate& winner, Candidate& candidate, Objective objective) {
    const double base = winner.objective.value;
    candidate.changePercent = base != 0 ? (candidate.objective.value - base) / base * 100 : 0;
    candidate.tiedWithWinner = candidate.row != winner.row && Tied(rows, winner, candidate, objective);
}

// "64K", "1M": the sizes a reader types; other sizes in bytes.
std::string SizeText(std::int64_t bytes) {
    constexpr std::int64_t kKi = 1024;
    if (bytes > 0 && bytes % (kKi * kKi * kKi) == 0) return std::to_string(bytes / (kKi * kKi * kKi)) + "G";
    if (bytes > 0 && bytes % (kKi * kKi) == 0) return std::to_string(bytes / (kKi * kKi)) + "M";
    if (bytes > 0 && bytes % kKi == 0) return std::to_string(bytes / kKi) + "K";
    return std::to_string(bytes);
}

// Which settings beside the label tell the given rows apart.
struct Differing {
    bool file = false, block = false, threads = false, batch = false;
};
// Each setting differs where some row's differs from the first row's: one pass, no sets.
Differing DifferingOf(const std::vector<CompareRow>& rows, const std::vector<std::size_t>& indices) {
    Differing differing;
    const CompareRow* first = nullptr;
    const CompareRow* firstRecords = nullptr;
    for (const std::size_t i : indices) {
        const CompareRow& row = rows[i];
        if (first == nullptr) first = &row;
        differing.file = differing.file || row.file != first->file;
        differing.block = differing.block || row.blockSize != first->blockSize;
        differing.threads = differing.threads || row.threads != first->threads;
        if (row.records == 0) continue;
        if (firstRecords == nullptr) firstRecords = &row;
        differing.batch = differing.batch || row.batch != firstRecords->batch;
    }
    return differing;
}

// The label (its batch, if any, said the same way as the other settings), with the settings the
// candidates differ in; the file only where a run without "all files" rows measured several.
std::string NameOf(const CompareRow& row, Differing differing) {
    std::string name = WithoutBatch(row.codec);
    if (differing.block && row.records == 0)
        name.append(row.blockSize > 0 ? ", block " + SizeText(row.blockSize) : std::string(", whole file"));
    if (differing.threads)
        name.append(", ").append(std::to_string(row.threads)).append(row.threads == 1 ? " thread" : " threads");
    if (differing.batch && row.records > 0) name.append(", batch ").append(std::to_string(row.batch));
    if (differing.file) name.append(", ").append(row.file);
    return name;
}

// The average piece a row's source was measured in: a batch of records, a block, or the whole.
std::int64_t PieceBytes(const CompareRow& row) {
    if (row.records > 0) {
        const std::int64_t batch = std::max<std::int64_t>(row.batch, 1);
        return row.sourceBytes / std::max<std::int64_t>((row.records + batch - 1) / batch, 1);
    }
    if (row.blockSize > 0) return std::min(row.blockSize, row.sourceBytes);
    return row.sourceBytes;
}

// One setting's pay-off from its rows, by piece, smallest first.
PayOff PayOffOf(const std::vector<CompareRow>& rows, const std::vector<std::pair<std::int64_t, std::size_t>>& pieces,
                double linkMbps) {
    PayOff payOff;
    for (const auto& [bytes, i] : pieces) {
        const CompareRow& row = rows[i];
        payOff.records = payOff.records || row.records > 0;
        if (payOff.pieceBytes.empty() || payOff.pieceBytes.back() != bytes) payOff.pieceBytes.push_back(bytes);
        if (linkMbps > 0 && !payOff.paysOverLink) {
            const auto endToEnd = EndToEndOf(row, linkMbps);
            if (endToEnd && endToEnd->total.value < RawTransferSeconds(row.sourceBytes, linkMbps))
                payOff.paysOverLink = bytes;
        }
        if (!payOff.saves && row.ratio && *row.ratio <= 1 - kPaysSavingShare) payOff.saves = bytes;
    }
    return payOff;
}

// A row's setting but for its piece size (block or batch), as views of the row's own text: a run
// of many rows is grouped without copying a string. The label is taken apart around its batch.
struct GroupKey {
    std::string_view file, label, labelTail, rule;
    std::int64_t sourceBytes = 0, records = 0, dictBytes = 0;
    unsigned threads = 1;
    bool operator==(const GroupKey&) const = default;
};
struct GroupHash {
    std::size_t operator()(const GroupKey& key) const {
        std::size_t hash = 0;
        const auto mix = [&hash](std::size_t value) {
            hash ^= value + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
        };
        for (const std::string_view text : {key.file, key.label, key.labelTail, key.rule})
            mix(std::hash<std::string_view>()(text));
        for (const std::int64_t value : {key.sourceBytes, key.records, key.dictBytes, std::int64_t{key.threads}})
            mix(std::hash<std::int64_t>()(value));
        return hash;
    }
};
GroupKey GroupKeyOf(const CompareRow& row) {
    const std::string_view label = row.codec;
    const auto [before, after] = AroundBatch(label);
    return {row.file,
            label.substr(0, before),
            label.substr(after),
            row.training ? std::string_view(row.training->rule) : std::string_view(),
            row.sourceBytes,
            row.records,
            row.dictBytes,
            row.threads};
}

}  // namespace

bool Tied(const std::vector<CompareRow>& rows, const Candidate& a, const Candidate& b, Objective objective) {
    const CompareRow& ra = rows[a.row];
    const CompareRow& rb = rows[b.row];
    switch (objective) {
        case Objective::Size:
            return ra.compressedBytes && rb.compressedBytes && *ra.compressedBytes == *rb.compressedBytes;
        case Objective::Compress:
        case Objective::Decompress: {
            const auto& ta = TimingOf(ra, objective);
            const auto& tb = TimingOf(rb, objective);
            // The rounds tell, where the two timed the same bytes.
            if (ta && tb && ra.sourceBytes == rb.sourceBytes) {
                const bool paired = ra.roundGroup > 0 && ra.roundGroup == rb.roundGroup;
                if (const auto verdict = CompareTimings(*ta, *tb, paired)) return !verdict->real;
            }
            if (!a.objective.exact && !b.objective.exact) return Overlap(a.objective, b.objective);
            return a.objective.value == b.objective.value;
        }
        case Objective::Link:
        case Objective::Cost: return Overlap(a.objective, b.objective);
    }
    return false;
}

namespace {

// Orders candidates by a figure each, ascending, equal figures in the order given. The figures
// are sorted with their places and the candidates (hundreds of bytes each) then moved into place
// along the permutation's cycles: each moved about once, and in place, where a sort of the
// candidates themselves would move them at each of its steps and take fresh memory for them,
// most of the time choosing takes on a run of many rows.
template <class Figure>
void OrderBy(std::vector<Candidate>& list, Figure figure) {
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) order.emplace_back(figure(list[i]), i);
    std::sort(order.begin(), order.end());
    std::vector<bool> placed(list.size());
    for (std::size_t start = 0; start < list.size(); ++start) {
        if (placed[start]) continue;
        Candidate held = std::move(list[start]);
        std::size_t at = start;
        for (;;) {
            placed[at] = true;
            const std::size_t from = order[at].second;
            if (from == start) break;
            list[at] = std::move(list[from]);
            at = from;
        }
        list[at] = std::move(held);
    }
}

}  // namespace

void Rank(const std::vector<CompareRow>& rows, Choice& choice) {
    const Objective objective = choice.objective;
    std::vector<Candidate>& feasible = choice.feasible;
    const bool higher = Better(objective, 1, 0);
    OrderBy(feasible, [&](const Candidate& c) { return higher ? -c.objective.value : c.objective.value; });
    if (!feasible.empty()) {
        std::size_t winner = 0;
        for (std::size_t i = 1; i < feasible.size(); ++i)
            if (Tied(rows, feasible[0], feasible[i], objective) &&
                Preferred(rows, feasible[i], feasible[winner], objective))
                winner = i;
        choice.simplerOfTied = Better(objective, feasible[0].objective.value, feasible[winner].objective.value);
        std::rotate(feasible.begin(), feasible.begin() + static_cast<std::ptrdiff_t>(winner),
                    feasible.begin() + static_cast<std::ptrdiff_t>(winner) + 1);
        for (Candidate& candidate : feasible) Against(rows, feasible[0], candidate, objective);
        for (Candidate& candidate : choice.failed) Against(rows, feasible[0], candidate, objective);
    }
    OrderBy(choice.failed, WorstMiss);
}

void NameCandidates(const std::vector<CompareRow>& rows, Choice& choice) {
    std::vector<std::size_t> indices;
    for (const auto* list : {&choice.feasible, &choice.failed})
        for (const Candidate& candidate : *list) indices.push_back(candidate.row);
    const Differing differing = DifferingOf(rows, indices);
    for (auto* list : {&choice.feasible, &choice.failed})
        for (Candidate& candidate : *list) candidate.name = NameOf(rows[candidate.row], differing);
}

std::vector<PayOff> PayOffs(const std::vector<CompareRow>& rows, const std::vector<std::size_t>& weighed,
                            double linkMbps) {
    // Each row's setting but for the piece size, numbered in the order the settings first appear.
    std::unordered_map<GroupKey, std::size_t, GroupHash> at;
    at.reserve(weighed.size());
    std::vector<std::size_t> groupOf, sizes;
    groupOf.reserve(weighed.size());
    for (const std::size_t i : weighed) {
        const auto [it, fresh] = at.try_emplace(GroupKeyOf(rows[i]), sizes.size());
        if (fresh) sizes.push_back(0);
        ++sizes[it->second];
        groupOf.push_back(it->second);
    }
    // The rows of settings with a pay-off to find (records, or more than one row), by setting and
    // then by piece.
    std::vector<std::tuple<std::size_t, std::int64_t, std::size_t>> entries;
    for (std::size_t k = 0; k < weighed.size(); ++k)
        if (sizes[groupOf[k]] > 1 || rows[weighed[k]].records > 0)
            entries.emplace_back(groupOf[k], PieceBytes(rows[weighed[k]]), weighed[k]);
    std::sort(entries.begin(), entries.end());
    Differing differing = DifferingOf(rows, weighed);
    differing.block = differing.batch = false;
    std::vector<PayOff> payOffs;
    for (std::size_t from = 0; from < entries.size();) {
        std::vector<std::pair<std::int64_t, std::size_t>> pieces;
        std::size_t to = from;
        for (; to < entries.size() && std::get<0>(entries[to]) == std::get<0>(entries[from]); ++to)
            pieces.emplace_back(std::get<1>(entries[to]), std::get<2>(entries[to]));
        from = to;
        PayOff payOff = PayOffOf(rows, pieces, linkMbps);
        if (!payOff.records && payOff.pieceBytes.size() < 2) continue;
        payOff.setting = NameOf(rows[pieces.front().second], differing);
        payOffs.push_back(std::move(payOff));
    }
    return payOffs;
}

}  // namespace bb::choose_parts

namespace bb {

bool HasFilter(std::string_view label) {
    std::vector<std::string_view> tokens;
    for (std::size_t at = 0; at <= label.size();) {
        const std::size_t space = std::min(label.find(' ', at), label.size());
        tokens.push_back(label.substr(at, space - at));
        at = space + 1;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].size() > 1 && tokens[i][0] == '+' && tokens[i] != "+batch" &&
            !(i + 1 < tokens.size() && tokens[i + 1] == "dict"))
            return true;
    return false;
}

}  // namespace bb
