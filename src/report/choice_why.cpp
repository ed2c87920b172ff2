// What was asked, and the one paragraph that says why the winner won: how many settings were
// weighed and met the constraints, what made the winner best and by how much, how a tie was
// settled, what the constraints ruled out, and how the figures were read.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "report/choice_text.h"
#include "report/choice_words.h"
#include "report/columns.h"
#include "report/text.h"

namespace bb::report {
namespace {

// Words the goal as a noun phrase, which CriteriaText then follows with the constraints. A link
// goal with no positive speed says so instead of printing a rate of zero.
std::string ObjectiveText(const ChooseCriteria& criteria) {
    switch (criteria.objective) {
        case Objective::Size: return "the smallest output";
        case Objective::Compress: return "the fastest compress";
        case Objective::Decompress: return "the fastest decompress";
        case Objective::Link:
            return criteria.linkMbps > 0
                       ? "the shortest time end to end over a " + RateText(criteria.linkMbps) + " link"
                       : "the shortest time end to end (no link speed given)";
        case Objective::Cost: return "the lowest cost per TB of source";
    }
    return {};
}

// Prices go through PriceText and plain numbers through GivenText, so each reads as it was typed:
// 0.023 comes out as "$0.023". Only a read count of exactly 1 takes the singular "time".
std::string CostModelText(const CostModel& m) {
    return "storage at " + PriceText(m.storagePerGbMonth) + " per GB-month for " + GivenText(m.months) +
           " months, CPU at " + PriceText(m.cpuPerCoreHour) + " per core hour, transfer at " +
           PriceText(m.transferPerGb) + " per GB, each byte read back " + GivenText(m.reads) +
           (m.reads == 1 ? " time" : " times");
}

// "zstd:3 gives the smallest output (ratio 0.312)", by the objective.
std::string BestText(const Candidate& c, Objective objective, const ChooseCriteria& criteria) {
    // The figure is the winner's own value in the objective's unit; every case below puts it in
    // brackets after the claim.
    const std::string figure = ObjectiveFigure(objective, c.objective);
    switch (objective) {
        case Objective::Size: return c.name + " gives the smallest output (" + figure + ")";
        case Objective::Compress: return c.name + " compresses fastest (" + figure + ")";
        case Objective::Decompress: return c.name + " decompresses fastest (" + figure + ")";
        case Objective::Link:
            // The three parts are added only when the candidate carries them. Without them the
            // brackets close right after the total, so the sentence stays whole.
            return c.name + " takes the shortest time end to end over " + RateText(criteria.linkMbps) + " (" + figure +
                   (c.endToEnd ? ": compress " + SecondsText(c.endToEnd->compress.value) + ", transfer " +
                                     SecondsText(c.endToEnd->transfer.value) + ", decompress " +
                                     SecondsText(c.endToEnd->decompress.value)
                               : std::string()) +
                   ")";
        case Objective::Cost:
            return c.name + " costs least (" + figure +
                   (c.cost ? ": storage " + DollarsText(c.cost->storage.value) + ", CPU " +
                                 DollarsText(c.cost->cpu.value) + ", transfer " + DollarsText(c.cost->transfer.value)
                           : std::string()) +
                   ")";
    }
    return {};
}

// What makes the winner the simpler of two settings that cannot be told apart.
std::vector<std::string> SimplerReasons(const CompareRow& winner, const std::vector<const CompareRow*>& others) {
    // Each reason is tested against every tied row in turn, so a reason is listed if it holds
    // against at least one of them, not necessarily against all.
    const auto filtered = [](const CompareRow& r) { return HasFilter(r.codec); };
    std::vector<std::string> reasons;
    const auto add = [&](bool simpler, const char* reason) {
        // Several tied rows can give the same reason, so one already in the list is dropped. The
        // comparison is by content, since the list holds strings.
        if (simpler && std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(reason);
    };
    for (const CompareRow* other : others) {
        add(winner.dictBytes == 0 && other->dictBytes > 0, "no dictionary");
        add(!filtered(winner) && filtered(*other), "no filter");
        // The wording depends on the winner alone, so one call never lists both "one thread" and
        // "fewer threads". With the winner at 2 threads and another at 8, it says "fewer threads".
        add(winner.threads < other->threads, winner.threads == 1 ? "one thread" : "fewer threads");
        // Both rows must have a level; a row without one neither gives nor blocks this reason.
        add(winner.level && other->level && *winner.level < *other->level, "the lower level");
    }
    return reasons;
}

// How the winner stands against the next: the next's change, or the settings it cannot be told
// apart from and how the tie was settled.
std::string AgainstTheNext(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria) {
    // The winner is dereferenced unchecked, so call this only when Winner() is not null, as
    // WhyText does.
    const Candidate& winner = *choice.Winner();
    // The list starts with the winner itself, so a size above 1 means that at least one other
    // setting ties with it.
    std::vector<std::string> tied{winner.name};
    std::vector<const CompareRow*> tiedRows;
    // Starts at 1 because the first feasible place is the winner's, whose name is already in the
    // list.
    for (std::size_t i = 1; i < choice.feasible.size(); ++i)
        if (choice.feasible[i].tiedWithWinner) {
            tied.push_back(choice.feasible[i].name);
            // A candidate whose row index lies outside rows is still named in the sentence, but
            // adds nothing to the reasons.
            if (choice.feasible[i].row < rows.size()) tiedRows.push_back(&rows[choice.feasible[i].row]);
        }
    const std::string subject = ObjectiveSubject(choice.objective);
    // Sizes are said to be equal whatever the interval. For the other objectives the winner's
    // exact flag chooses between equal figures and overlapping intervals.
    const std::string overlap = choice.objective == Objective::Size ? "their sizes are equal"
                                : winner.objective.exact            ? "their figures are equal"
                                                                    : "their 95% intervals overlap";
    // When simplicity settled the tie, the sentence names all the tied settings and returns before
    // BestText, so it does not claim that the winner is best on the figure.
    if (tied.size() > 1 && choice.simplerOfTied) {
        std::vector<std::string> reasons;
        if (winner.row < rows.size()) reasons = SimplerReasons(rows[winner.row], tiedRows);
        // With no reason found the brackets are left out altogether, rather than printed empty.
        return Joined(tied) + " cannot be told apart on " + subject + " (" + overlap + "); " + winner.name +
               " is taken as the simpler setting" + (reasons.empty() ? "" : " (" + Joined(reasons) + ")") + ".";
    }
    std::string text = BestText(winner, choice.objective, criteria);
    if (tied.size() > 1) {
        // The winner is taken off the list because the sentence already opens with it. One name
        // left then means two settings in all, hence "either"; with more left it is "any of them".
        tied.erase(tied.begin());
        return text + "; " + Joined(tied) + " cannot be told apart from it on " + subject + " (" + overlap + "), so " +
               (tied.size() == 1 ? "either" : "any of them") + " would do.";
    }
    // Reached only when nothing ties. The second feasible candidate is read as the runner-up, so
    // this relies on the feasible list being in order of merit.
    if (choice.feasible.size() > 1) {
        const Candidate& next = choice.feasible[1];
        text += "; the next, " + next.name + ", is " + ObjectiveChange(choice.objective, next.changePercent);
    }
    return text + ".";
}

// The failed setting the objective alone would have taken over the winner, if any.
const Candidate* BestFailed(const Choice& choice) {
    const Candidate& winner = *choice.Winner();
    // For the two speeds a larger figure is better; for size, link time and cost a smaller one is.
    const bool higher = choice.objective == Objective::Compress || choice.objective == Objective::Decompress;
    const Candidate* best = nullptr;
    for (const Candidate& c : choice.failed) {
        const double v = c.objective.value;
        // The bar starts at the winner's figure and moves to each better candidate found. With
        // sizes, a winner at 0.312 and failed settings at 0.320, 0.290 and 0.280, the first is
        // rejected, the second taken and the third replaces it. The test is strict, so an equal
        // figure changes nothing.
        const double bar = best != nullptr ? best->objective.value : winner.objective.value;
        if (higher ? v > bar : v < bar) best = &c;
    }
    return best;
}

// Gives an empty string when no failed setting beats the winner, so the caller can append it
// without a test. The sentence carries its own leading space for the same reason. It needs a
// winner, because BestFailed dereferences it.
std::string ConstraintsText(const Choice& choice) {
    const Candidate* best = BestFailed(choice);
    if (best == nullptr) return {};
    std::vector<std::string> misses;
    // Reads as "compress at least 100 MB/s by 97%", which completes the words "it misses".
    for (const Miss& m : best->misses) misses.push_back(ConstraintText(m) + " by " + PercentText(m.percent) + "%");
    return " Without the constraints " + best->name + " would have won (" +
           ObjectiveChange(choice.objective, best->changePercent) + "), but it misses " + Joined(misses) + ".";
}

// How many settings were weighed, met the constraints, and were passed over, and why.
std::string CountsText(const std::vector<CompareRow>& rows, const Choice& choice) {
    // Rows passed over are not part of this count; they are told apart at the end of the sentence.
    const std::size_t weighed = choice.feasible.size() + choice.failed.size();
    std::string text = weighed == 1 ? "One setting was weighed" : std::to_string(weighed) + " settings were weighed";
    // The split is given only when something failed. With 5 feasible and 2 failed it reads "7
    // settings were weighed; 5 meet every constraint and 2 miss one".
    if (!choice.failed.empty())
        text += "; " + std::to_string(choice.feasible.size()) +
                (choice.feasible.size() == 1 ? " meets every constraint and " : " meet every constraint and ") +
                std::to_string(choice.failed.size()) + (choice.failed.size() == 1 ? " misses one" : " miss one");
    // A single row over all files is enough to have the rows of single files reported as passed
    // over for that reason.
    const bool allFiles = std::any_of(rows.begin(), rows.end(), [](const CompareRow& r) { return r.allFiles; });
    std::size_t baseline = 0, failed = 0, perFile = 0, figures = 0;
    for (const std::size_t i : choice.passedOver) {
        if (i >= rows.size()) continue;
        // The first test that matches takes the row, so each is counted once and the order
        // matters: a baseline row that failed counts as the baseline, and a failed row of a single
        // file counts as failed. What is left over lacked figures.
        if (rows[i].codec == MemcpyCodec().name) ++baseline;
        else if (rows[i].failed || !rows[i].verified) ++failed;
        else if (allFiles && !rows[i].allFiles) ++perFile;
        else ++figures;
    }
    const auto rowsThat = [](std::size_t n, const char* what) {
        return std::to_string(n) + (n == 1 ? " row " : " rows ") + what;
    };
    std::vector<std::string> passed;
    // The baseline is named without a number, however many of its rows there are.
    if (baseline > 0) passed.push_back("the baseline");
    if (failed > 0) passed.push_back(rowsThat(failed, "that failed or did not verify"));
    if (perFile > 0) passed.push_back(rowsThat(perFile, "of single files (the choice is over all files)"));
    if (figures > 0) passed.push_back(rowsThat(figures, "without the figures asked for"));
    if (!passed.empty()) text += "; passed over: " + Joined(passed);
    return text + ".";
}

}  // namespace

// Each constraint is tested for presence, not for its value, so a limit of 0 that was given is
// still stated.
std::string CriteriaText(const ChooseCriteria& criteria) {
    std::string text = ObjectiveText(criteria);
    std::vector<std::string> constraints;
    if (criteria.minCompressMBps)
        constraints.push_back("compress at least " + GivenText(*criteria.minCompressMBps) + " MB/s");
    if (criteria.minDecompressMBps)
        constraints.push_back("decompress at least " + GivenText(*criteria.minDecompressMBps) + " MB/s");
    if (criteria.maxHeapBytes)
        constraints.push_back("a peak heap of a step (as measured) of at most " + SizeText(*criteria.maxHeapBytes));
    if (criteria.maxRatio) constraints.push_back("a ratio of at most " + Fixed(*criteria.maxRatio, 3));
    if (!constraints.empty()) text += ", with " + Joined(constraints);
    // For the link objective the rate is already in the opening words, so it is added here only
    // for the others.
    if (criteria.objective != Objective::Link && criteria.linkMbps > 0) text += "; link " + RateText(criteria.linkMbps);
    if (criteria.cost) text += "; costs: " + CostModelText(*criteria.cost);
    return text;
}

// The counts always come first, then one of three endings: the winner, the nearest miss, or
// nothing to weigh. The notes on near misses and exact figures follow whichever ending was used.
std::string WhyText(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria) {
    std::string text = CountsText(rows, choice);
    if (choice.Winner() != nullptr) {
        text.append(1, ' ').append(AgainstTheNext(rows, choice, criteria)).append(ConstraintsText(choice));
    } else if (!choice.failed.empty()) {
        // The cut of six characters depends on NoneText opening with "none: "; change that prefix
        // and this must change with it. Failed settings exist here, so the text is the one that
        // names the nearest.
        std::string none = NoneText(choice).substr(6);  // without "none: "
        // The cut leaves a lower-case start, so "no codec" becomes "No codec". The cast to
        // unsigned char is needed because toupper is undefined for negative values other than EOF.
        none[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(none[0])));
        text.append(1, ' ').append(none).append(1, '.');
    } else {
        text += " No setting has the figures to weigh: a ratio and both steps' speeds.";
    }
    // One near miss in any failed setting brings the note, and it is added once however many there
    // are.
    if (std::any_of(choice.failed.begin(), choice.failed.end(), [](const Candidate& c) {
            return std::any_of(c.misses.begin(), c.misses.end(), [](const Miss& m) { return m.nearLimit; });
        }))
        text +=
            " A miss near the limit lies within the figure's 95% interval: that setting may meet it on another run.";
    if (choice.exactFigures)
        text +=
            " Figures without an interval (fewer than six rounds, or a run saved without its rounds) are read as "
            "exact.";
    return text;
}

}  // namespace bb::report
