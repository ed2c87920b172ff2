// Ranking the candidates of a choice: the best by the objective, the ties that cannot be told
// apart from it, the simplest of those as the winner; the candidates' names; where small pieces pay.
#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "bench/choose_parts.h"
#include "bench/inference.h"
#include "bench/row_match.h"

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

// A label without its batch: records joined 16 at a time are labelled "zstd:3 +4K dict +batch 16".
std::string WithoutBatch(std::string_view label) {
    std::string text(label);
    constexpr std::string_view kBatch = " +batch ";
    const std::size_t at = text.find(kBatch);
    if (at == std::string::npos) return text;
    std::size_t end = at + kBatch.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return text.erase(at, end - at);
}

// A label's filter: a token "+name" that is neither a dictionary's ("+16K dict") nor a batch's.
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

// Simpler first: no dictionary, no filter, fewer threads, the lower level.
auto Simplicity(const CompareRow& row) {
    return std::tuple(row.dictBytes > 0, HasFilter(row.codec), row.threads, row.level.value_or(0));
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
Differing DifferingOf(const std::vector<CompareRow>& rows, const std::vector<std::size_t>& indices) {
    std::set<std::int64_t> blocks, batches;
    std::set<unsigned> threads;
    std::set<std::string_view> files;
    for (const std::size_t i : indices) {
        files.insert(rows[i].file);
        blocks.insert(rows[i].blockSize);
        threads.insert(rows[i].threads);
        if (rows[i].records > 0) batches.insert(rows[i].batch);
    }
    return {files.size() > 1, blocks.size() > 1, threads.size() > 1, batches.size() > 1};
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

// One setting's pay-off from its rows, smallest piece first.
PayOff PayOffOf(const std::vector<CompareRow>& rows, std::vector<std::pair<std::int64_t, std::size_t>> pieces,
                double linkMbps) {
    std::sort(pieces.begin(), pieces.end());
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

void Rank(const std::vector<CompareRow>& rows, Choice& choice) {
    const Objective objective = choice.objective;
    std::vector<Candidate>& feasible = choice.feasible;
    const auto byObjective = [&](const Candidate& a, const Candidate& b) {
        return Better(objective, a.objective.value, b.objective.value);
    };
    std::stable_sort(feasible.begin(), feasible.end(), byObjective);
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
    std::stable_sort(choice.failed.begin(), choice.failed.end(),
                     [](const Candidate& a, const Candidate& b) { return WorstMiss(a) < WorstMiss(b); });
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
    // Rows of one setting but for the piece size, in the order the settings first appear.
    std::map<RowKey, std::size_t> at;
    std::vector<std::vector<std::pair<std::int64_t, std::size_t>>> groups;
    for (const std::size_t i : weighed) {
        RowKey key = KeyOf(rows[i]);
        key.blockSize = 0;
        key.batch = 1;
        key.setting = CodecSetting(WithoutBatch(rows[i].codec), key.level);
        const auto [it, fresh] = at.try_emplace(key, groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].emplace_back(PieceBytes(rows[i]), i);
    }
    Differing differing = DifferingOf(rows, weighed);
    differing.block = differing.batch = false;
    std::vector<PayOff> payOffs;
    for (const auto& group : groups) {
        PayOff payOff = PayOffOf(rows, group, linkMbps);
        if (!payOff.records && payOff.pieceBytes.size() < 2) continue;
        payOff.setting = NameOf(rows[group.front().second], differing);
        payOffs.push_back(std::move(payOff));
    }
    return payOffs;
}

}  // namespace bb::choose_parts
