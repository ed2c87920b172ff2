// How far runs of the same compare agree with each other: the question a reader of one run cannot
// answer from it. Reads two or more runs saved with --format json, matches their rows by key (as
// report and --baseline do) and, over every (row, phase) and every pair of runs, counts the
// headline speeds that agree within a margin and the pairs whose 95% intervals overlap. Not a
// test: its figures depend on the machine, and the README quotes them.
//
//   blockbench-run-agreement [--within PERCENT] [--worst N] RUN.json RUN.json...
//
// Two speeds a and b are apart by max/min - 1 (the spread of the runs: 1071 against 1015 MB/s is
// 5.5%). Intervals are compared where both runs give one; a figure without an interval (fewer
// rounds than an interval needs, or a run saved before intervals were) is counted apart, and so is
// a step that failed in either run. "All files" rows are left out: they sum the others.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bench/row_match.h"
#include "report/formats.h"

namespace {

struct Settings {
    double withinPercent = 5;
    std::size_t worst = 5;
    std::vector<std::string> files;
};

// One (row, phase) figure of one run: the headline speed and its interval (in seconds).
struct Figure {
    std::optional<double> mbps;
    std::optional<bb::Interval> interval;
};

Figure FigureOf(const bb::CompareRow& row, bool compress) {
    const std::optional<bb::Timing>& timing = compress ? row.compress : row.decompress;
    return {compress ? row.compressMBps : row.decompressMBps, timing ? timing->interval : std::nullopt};
}

// One (row, phase) in one pair of runs.
struct PairFigure {
    std::string what;  // "medium.json LZ4HC:9 compress"
    std::size_t a = 0, b = 0;
    double mbpsA = 0, mbpsB = 0;
    double apartPercent = 0;
    std::optional<bool> overlap;  // none: an interval missing in one run or both
};

struct Tally {
    std::size_t missing = 0;  // a figure missing in one run or both (a failed step)
    std::vector<PairFigure> pairs;
};

void Count(const bb::MatchedRow& matched, bool compress, Tally& tally) {
    const std::size_t runs = matched.cells.size();
    for (std::size_t a = 0; a < runs; ++a)
        for (std::size_t b = a + 1; b < runs; ++b) {
            const Figure x = FigureOf(*matched.cells[a], compress), y = FigureOf(*matched.cells[b], compress);
            if (!x.mbps || !y.mbps || *x.mbps <= 0 || *y.mbps <= 0) {
                ++tally.missing;
                continue;
            }
            PairFigure p;
            // The file by its name: the runs' paths are alike and long.
            const std::string& file = matched.key.file;
            p.what = file.substr(file.find_last_of('/') + 1) + " " + matched.key.codec +
                     (compress ? " compress" : " decompress");
            p.a = a;
            p.b = b;
            p.mbpsA = *x.mbps;
            p.mbpsB = *y.mbps;
            p.apartPercent = (std::max(p.mbpsA, p.mbpsB) / std::min(p.mbpsA, p.mbpsB) - 1) * 100;
            if (x.interval && y.interval)
                p.overlap = x.interval->low <= y.interval->high && y.interval->low <= x.interval->high;
            tally.pairs.push_back(std::move(p));
        }
}

double Share(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// What one run says of itself: the precision its figures reached (the interval's half-width over
// the figure), against the precision it asked for, if it recorded one.
void PrintPrecision(const bb::CompareRun& run, char letter) {
    std::vector<double> reached;
    std::size_t figures = 0;
    for (const bb::CompareRow& row : run.rows) {
        if (row.allFiles) continue;
        for (const std::optional<bb::Timing>* timing : {&row.compress, &row.decompress}) {
            if (!*timing) continue;
            ++figures;
            if (const std::optional<double> percent = bb::PrecisionPercent(**timing)) reached.push_back(*percent);
        }
    }
    std::printf("  %c: %zu figures, %zu with an interval", letter, figures, reached.size());
    if (!reached.empty()) {
        std::sort(reached.begin(), reached.end());
        std::printf("; precision reached: median +-%.2f%%, worst +-%.2f%%", reached[reached.size() / 2],
                    reached.back());
        if (run.settings && run.settings->precision > 0) {
            const double asked = run.settings->precision * 100;
            const auto met = std::count_if(reached.begin(), reached.end(), [&](double p) { return p <= asked; });
            std::printf("; %ld of them within the %g%% asked", static_cast<long>(met), asked);
        }
    }
    std::printf("\n");
}

void PrintRuns(const std::vector<bb::CompareRun>& runs, const bb::RowMatches& matches, std::size_t allFilesRows) {
    std::printf("runs:\n");
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::printf("  %c: %s", static_cast<char>('A' + r), runs[r].name.c_str());
        if (runs[r].settings) std::printf(" (%s)", runs[r].settings->commandLine.c_str());
        std::printf("\n");
    }
    std::printf("each run's own precision:\n");
    for (std::size_t r = 0; r < runs.size(); ++r) PrintPrecision(runs[r], static_cast<char>('A' + r));
    const std::size_t runPairs = runs.size() * (runs.size() - 1) / 2;
    std::printf("\n%zu rows in every run, %zu pair%s of runs", matches.shared.size() - allFilesRows, runPairs,
                runPairs == 1 ? "" : "s");
    if (allFilesRows > 0) std::printf("; %zu \"all files\" rows left out", allFilesRows);
    if (!matches.partial.empty()) std::printf("; %zu rows not in every run left out", matches.partial.size());
    std::printf("\n");
}

void PrintAgreement(const Settings& settings, Tally& tally) {
    const std::size_t n = tally.pairs.size();
    std::size_t within = 0, withIntervals = 0, overlapping = 0;
    for (const PairFigure& p : tally.pairs) {
        within += p.apartPercent <= settings.withinPercent;
        withIntervals += p.overlap.has_value();
        overlapping += p.overlap.value_or(false);
    }
    std::printf("(row, phase, pair of runs): %zu\n", n);
    std::printf("  headline within %g%%: %zu of %zu (%.1f%%)\n", settings.withinPercent, within, n, Share(within, n));
    if (withIntervals > 0)
        std::printf("  intervals overlap: %zu of the %zu with an interval in both runs (%.1f%%)\n", overlapping,
                    withIntervals, Share(overlapping, withIntervals));
    if (withIntervals < n)
        std::printf("  %zu without an interval in one run or both: not counted for the overlap\n", n - withIntervals);
    if (tally.missing > 0)
        std::printf("  %zu without a figure in one run or both (a step failed): not counted\n", tally.missing);
    std::sort(tally.pairs.begin(), tally.pairs.end(),
              [](const PairFigure& x, const PairFigure& y) { return x.apartPercent > y.apartPercent; });
    const std::size_t shown = std::min(settings.worst, n);
    if (shown > 0) std::printf("worst pairs:\n");
    std::size_t width = 0;
    for (std::size_t i = 0; i < shown; ++i) width = std::max(width, tally.pairs[i].what.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const PairFigure& p = tally.pairs[i];
        std::printf("  %-*s  %c %10.2f  %c %10.2f MB/s  %6.1f%% apart, %s\n", static_cast<int>(width), p.what.c_str(),
                    static_cast<char>('A' + p.a), p.mbpsA, static_cast<char>('A' + p.b), p.mbpsB, p.apartPercent,
                    !p.overlap ? "no interval" : *p.overlap ? "intervals overlap" : "intervals apart");
    }
}

// Returns false, having said why, for words it cannot read.
bool ParseArgs(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--within" || arg == "--worst") {
            if (i + 1 == argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                return false;
            }
            char* end = nullptr;
            const std::string value = argv[++i];
            const double number = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(number >= 0) || number > 1e6) {
                std::fprintf(stderr, "%s takes a number, 0 or more: %s\n", arg.c_str(), value.c_str());
                return false;
            }
            if (arg == "--within") settings.withinPercent = number;
            else settings.worst = static_cast<std::size_t>(number);
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "unknown option: %s\n", arg.c_str());
            return false;
        } else {
            settings.files.push_back(arg);
        }
    }
    if (settings.files.size() > 26) {
        std::fprintf(stderr, "at most 26 runs (named A to Z)\n");
        return false;
    }
    if (settings.files.size() >= 2) return true;
    std::fprintf(stderr, "usage: blockbench-run-agreement [--within PERCENT] [--worst N] RUN.json RUN.json...\n");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArgs(argc, argv, settings)) return 2;
    try {
        std::vector<bb::CompareRun> runs;
        for (const std::string& file : settings.files) runs.push_back(bb::ReadCompareRunFile(file));
        std::vector<bb::RowSet> sets;
        for (const bb::CompareRun& run : runs) sets.push_back({run.name, &run.rows});
        const bb::RowMatches matches = bb::MatchRows(sets);
        Tally tally;
        std::size_t allFilesRows = 0;
        for (const bb::MatchedRow& matched : matches.shared) {
            if (matched.cells.front()->allFiles) {
                ++allFilesRows;
                continue;
            }
            Count(matched, true, tally);
            Count(matched, false, tally);
        }
        PrintRuns(runs, matches, allFilesRows);
        PrintAgreement(settings, tally);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
