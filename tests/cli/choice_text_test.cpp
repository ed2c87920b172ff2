// The words of a choice, on choices made by hand: the winner with its figures, what each
// runner-up gives up, how far a miss is off, a tie settled by the simpler setting, nothing
// feasible, figures read as exact, the link's and the cost's terms, and the names kept as text in
// Markdown and HTML.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/choice_text.h"

namespace {

// Plain substring search, so a check passes wherever in the text the words stand. Checks that
// depend on position use a line index or starts_with instead.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every line, the last included, ends in a newline, so one search string can span neighbouring
// lines and pin their order.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A timing whose interval is +-percent of its median.
bb::Timing Timed(double seconds, double percent) {
    bb::Timing t;
    // The four point figures are equal, so the expected speeds hold whichever of them the text
    // reads.
    t.median = t.wallMedian = t.cpuMedian = t.fastest = seconds;
    // The percentage is a half-width around the median: 1 s at 2 percent gives 0.98 to 1.02 s,
    // which the winner's line prints as 2.0% after the plus-minus sign.
    t.interval = bb::Interval{seconds * (1 - percent / 100), seconds * (1 + percent / 100)};
    return t;
}

// Builds a row whose figures agree with each other: sizes follow from the ratio, and times from
// the speeds, which are given in MB/s of source bytes. Compress gets an interval of 2% and
// decompress one of 1.5%, so the two cannot be swapped in the text unnoticed.
bb::CompareRow Row(const std::string& codec, double ratio, double c, double d) {
    bb::CompareRow row;
    row.file = "all files";
    row.codec = codec;
    // 27 x 1048576 = 28311552 bytes, shown as 27M. At ratio 0.312 the output is 8.424M, shown as
    // 8.4M.
    row.sourceBytes = 27 << 20;
    row.compressedBytes = static_cast<std::int64_t>(ratio * static_cast<double>(row.sourceBytes));
    row.ratio = ratio;
    row.compressMBps = c;
    row.decompressMBps = d;
    // Bytes / (MB/s) / 1e6 gives seconds: 28311552 / 412 / 1e6 is about 0.0687 s, the compress
    // time the cost test uses for zstd:3.
    row.compress = Timed(static_cast<double>(row.sourceBytes) / c / 1e6, 2);
    row.decompress = Timed(static_cast<double>(row.sourceBytes) / d / 1e6, 1.5);
    row.verified = true;
    return row;
}

// Ties a name to a row by its index in the rows vector. The objective gets an interval of no
// width. The change against the winner is passed in, not worked out here, so a caller must keep it
// in step with the objective: 0.331 / 0.312 is 6.1% more.
bb::Candidate Candidate(std::size_t row, const std::string& name, double objective, double change = 0) {
    bb::Candidate c;
    c.row = row;
    c.name = name;
    c.objective = {objective, objective, objective, false};
    c.changePercent = change;
    return c;
}

// The smallest output with compress at least 100 MB/s and at most 64M of heap: zstd:3 wins, two
// settings miss a constraint, seven more are runners-up.
struct SizeChoice {
    std::vector<bb::CompareRow> rows;
    bb::Choice choice;
    bb::ChooseCriteria criteria;
    SizeChoice() {
        // Candidates and passedOver refer to these rows by position, so a row added or moved here
        // means changing the indices below.
        rows = {Row("memcpy", 1, 9000, 9000), Row("zstd:3", 0.312, 412, 1510), Row("zstd:1", 0.331, 560, 1620),
                Row("zstd:19", 0.25, 3.2, 1400), Row("xz:6", 0.24, 5, 90)};
        criteria.minCompressMBps = 100;
        criteria.maxHeapBytes = std::int64_t{64} << 20;
        // Row 0 is memcpy. Listed here, it is worded as the baseline and left out of the count of
        // settings weighed.
        choice.passedOver = {0};
        // The winner stands first and the runners-up follow it.
        choice.feasible = {Candidate(1, "zstd:3", 0.312), Candidate(2, "zstd:1", 0.331, 6.1)};
        choice.feasible[0].peakHeap = 1363149;  // 1.3M
        // All seven borrow row 2, so their lines carry zstd:1's speeds. They are there for their
        // number: with zstd:1 they make eight runners-up, more than the five shown by name.
        for (int i = 0; i < 7; ++i) choice.feasible.push_back(Candidate(2, "lz4:" + std::to_string(i), 0.5, 60));
        bb::Candidate slow = Candidate(3, "zstd:19", 0.25, -19.9);
        // A miss holds what was missed, the figure, the limit, the distance in percent of the
        // limit, and whether the limit lies within the figure's interval. Here (100 - 3.2) / 100
        // is 96.8%, printed as 97%.
        slow.misses.push_back({bb::Miss::What::Compress, 3.2, 100, 96.8, false});
        bb::Candidate heavy = Candidate(4, "xz:6", 0.24, -23);
        // 94 / 64 is 1.469, so 46.9% above. The closing true is set by hand and is what brings the
        // "near the limit" words, however far apart the two figures are.
        heavy.misses.push_back({bb::Miss::What::Heap, 94.0 * (1 << 20), 64.0 * (1 << 20), 46.9, true});
        heavy.misses.push_back({bb::Miss::What::Compress, 5, 100, 95, false});
        // xz:6 stands second although its ratio is the better, so naming it as the one that would
        // have won takes a comparison of objectives, not just the first entry.
        choice.failed = {slow, heavy};
    }
};

TEST(ChoiceText, SaysWhatWasAskedTheWinnerWhatRunnersUpGiveUpAndHowFarMissesAreOff) {
    const SizeChoice s;
    const std::vector<std::string> lines = bb::report::ChoiceLines(s.rows, s.choice, s.criteria);
    // An ASSERT, because the checks below index up to lines[11] and must not run on a shorter
    // list.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0],
              "Choosing: the smallest output, with compress at least 100 MB/s and a peak heap of a step (as measured) "
              "of at most 64M");
    // The literal is split after \xB1 because a hex escape takes in every hex digit that follows:
    // joined up, the 2 of 2.0% would become part of the escape.
    EXPECT_EQ(lines[1],
              "Winner: zstd:3   ratio 0.312 (8.4M of 27M), compress 412 MB/s \xC2\xB1"
              "2.0%, decompress 1510 MB/s \xC2\xB1"
              "1.5%, peak heap 1.3M");
    EXPECT_EQ(lines[2], "Runners-up:");
    // The speed changes are measured against the winner: 560 / 412 is 1.359, so 36% faster, and
    // 1620 / 1510 is 1.073, so 7.3% faster. Names are padded to the widest in either list, here
    // zstd:19.
    EXPECT_EQ(lines[3],
              "  zstd:1   6.1% larger (ratio 0.331); compress 560 MB/s (36% faster), decompress 1620 MB/s "
              "(7.3% faster)");
    // Five by name, then a count; the misses in the same column.
    EXPECT_EQ(lines[8], "  and 3 more");
    EXPECT_EQ(lines[9], "Missed a constraint:");
    EXPECT_EQ(lines[10], "  zstd:19  compress 3.2 MB/s, 97% below the 100 MB/s asked");
    // Misses are joined in the order the candidate lists them, and each gives its own figure,
    // distance and limit.
    EXPECT_EQ(lines[11],
              "  xz:6     peak heap 94M, 47% above the 64M asked (near the limit: within its interval); compress "
              "5.0 MB/s, 95% below the 100 MB/s asked");
    const std::string why = lines.back();
    // 9 feasible and 2 failed make 11; the baseline is counted apart.
    EXPECT_TRUE(
        why.starts_with("Why: 11 settings were weighed; 9 meet every constraint and 2 miss one; passed over: "
                        "the baseline."))
        << why;
    EXPECT_TRUE(Has(why, "zstd:3 gives the smallest output (ratio 0.312); the next, zstd:1, is 6.1% larger.")) << why;
    // The best the objective alone would take, and what kept it out.
    EXPECT_TRUE(Has(why,
                    "Without the constraints xz:6 would have won (23% smaller), but it misses a peak heap of at "
                    "most 64M by 47% and compress at least 100 MB/s by 95%."))
        << why;
    // Follows from the heap miss of xz:6, the one flagged as within its interval.
    EXPECT_TRUE(Has(why, "may meet it on another run")) << why;
    // exactFigures is not set in this choice, so the sentence about figures read as exact must
    // stay out.
    EXPECT_FALSE(Has(why, "exact")) << why;
}

TEST(ChoiceText, WhyIsOneParagraph) {
    const SizeChoice s;
    const std::string why = bb::report::WhyText(s.rows, s.choice, s.criteria);
    // The paragraph is placed whole into Markdown and into an HTML p element, so it must hold no
    // line break. A leading dash would turn it into a list item in Markdown.
    EXPECT_EQ(why.find('\n'), std::string::npos);
    EXPECT_FALSE(why.starts_with("-"));
    EXPECT_EQ(why.back(), '.');
}

// Two settings that cannot be told apart: the simpler is taken, and the words say what makes it so.
TEST(ChoiceText, ATieIsSettledByTheSimplerSettingAndSaysWhy) {
    struct Case {
        const char* winner;
        const char* other;
        std::int64_t winnerDict, otherDict;
        unsigned winnerThreads, otherThreads;
        const char* reason;
    };
    // In each case the two settings differ in one respect, and the reason must name that one.
    // Words both share, such as "+batch 4" or the same dictionary, must not be taken for the
    // difference.
    const Case cases[] = {
        {"zstd:3", "zstd:4", 0, 0, 1, 1, "(the lower level)"},
        {"zstd:3", "zstd:3 +16K dict", 0, 16384, 1, 1, "(no dictionary)"},
        {"zstd:3", "zstd:3 +shuffle:4", 0, 0, 1, 1, "(no filter)"},
        {"zstd:3 +batch 4", "zstd:3 +shuffle:4 +batch 4", 0, 0, 1, 1, "(no filter)"},
        {"zstd:3 +16K dict +batch 4", "zstd:4 +16K dict +batch 4", 16384, 16384, 1, 1, "(the lower level)"},
        {"zstd:3", "zstd:3", 0, 0, 1, 4, "(one thread)"},
    };
    for (const Case& c : cases) {
        // The winner is the slower by a little: 1510 / 1500 is 0.67% more, printed as 0.7%. With
        // intervals of 1.5% each way the two decompress times do overlap.
        std::vector<bb::CompareRow> rows{Row(c.winner, 0.3, 400, 1500), Row(c.other, 0.3, 390, 1510)};
        rows[0].level = 3;
        // The level is read from the start of the name, so "zstd:3 +shuffle:4" stays at level 3.
        rows[1].level = std::string(c.other).starts_with("zstd:4") ? 4 : 3;
        rows[0].dictBytes = c.winnerDict, rows[1].dictBytes = c.otherDict;
        rows[0].threads = c.winnerThreads, rows[1].threads = c.otherThreads;
        // In the last case both rows have the codec zstd:3, and only the thread count in the
        // candidate's name tells them apart.
        const std::string otherName = std::string(c.other) + (c.otherThreads > 1 ? ", 4 threads" : "");
        bb::Choice choice;
        choice.objective = bb::Objective::Decompress;
        // The tie is marked in two places: here for the choice as a whole, and below on the
        // runner-up that is tied. The objective is likewise set in both the choice and the
        // criteria.
        choice.simplerOfTied = true;
        choice.feasible = {Candidate(0, c.winner, 1500), Candidate(1, otherName, 1510, 0.7)};
        choice.feasible[1].tiedWithWinner = true;
        bb::ChooseCriteria criteria;
        criteria.objective = bb::Objective::Decompress;
        const std::string why = bb::report::WhyText(rows, choice, criteria);
        EXPECT_TRUE(Has(why, std::string(c.winner) + " and " + otherName +
                                 " cannot be told apart on decompress speed (their 95% intervals overlap); " +
                                 c.winner + " is taken as the simpler setting " + c.reason + "."))
            << why;
        const std::string text = Joined(bb::report::ChoiceLines(rows, choice, criteria));
        // A tied runner-up still shows its measured lead, followed by the words that take it back.
        EXPECT_TRUE(Has(text, "0.7% faster to decompress (1510 MB/s), cannot be told apart")) << text;
    }
}

TEST(ChoiceText, WithNothingFeasibleItNamesTheNearestAndWhatItMisses) {
    const SizeChoice s;
    bb::Choice none = s.choice;
    // The rows still hold settings that meet the limits, yet the text must say that 0 do: it words
    // the choice it is given and does not judge the rows again.
    none.feasible.clear();
    // Puts xz:6 first, since the first failed candidate is the one named as the nearest.
    std::swap(none.failed[0], none.failed[1]);
    // 66 / 64 is 1.03125, so 3.1% above.
    none.failed[0].misses = {{bb::Miss::What::Heap, 66.0 * (1 << 20), 64.0 * (1 << 20), 3.1, true}};
    const std::vector<std::string> lines = bb::report::ChoiceLines(s.rows, none, s.criteria);
    EXPECT_EQ(lines[1],
              "Winner: none: no codec meets every constraint; the nearest is xz:6, which misses a peak heap "
              "of at most 64M by 3.1% (within its interval)");
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l == "Runners-up:"; }));
    const std::string why = lines.back();
    EXPECT_TRUE(Has(why, "; 0 meet every constraint and 2 miss one")) << why;
    EXPECT_TRUE(Has(why, " No codec meets every constraint; the nearest is xz:6, which misses")) << why;

    // With no rows and no candidates there is no nearest to name, so the winner line has other
    // words.
    bb::Choice empty;
    EXPECT_TRUE(Has(bb::report::ChoiceLines({}, empty, s.criteria)[1], "Winner: none: no setting has the figures"));
}

TEST(ChoiceText, FiguresWithoutAnIntervalAreSaidToBeReadAsExact) {
    SizeChoice s;
    s.choice.exactFigures = true;
    // The intervals are removed to match the flag above; the winner's line must then drop its
    // plus-minus figures.
    for (bb::CompareRow& row : s.rows) row.compress->interval.reset(), row.decompress->interval.reset();
    const std::vector<std::string> lines = bb::report::ChoiceLines(s.rows, s.choice, s.criteria);
    EXPECT_TRUE(Has(lines.back(),
                    "Figures without an interval (fewer than six rounds, or a run saved without its rounds) are "
                    "read as exact."));
    // No interval shown where there is none.
    EXPECT_TRUE(lines[1].starts_with("Winner: zstd:3   ratio 0.312 (8.4M of 27M), compress 412 MB/s, decompress"))
        << lines[1];
}

TEST(ChoiceText, TheLinkAndTheCostAreGivenTermByTerm) {
    SizeChoice s;
    s.criteria.objective = bb::Objective::Cost;
    s.criteria.linkMbps = 100;
    // In order: storage per GB-month, months, CPU per core hour, transfer per GB, and reads. Three
    // reads make four transfers, one to send the data and three to fetch it.
    s.criteria.cost = bb::CostModel{0.023, 12, 0.05, 0.09, 3};
    s.choice.objective = bb::Objective::Cost;
    // 312 GB stored: storage 312 x 0.023 x 12 = 86.112; CPU (2427 + 3 x 662) / 3600 x 0.05 = 0.0613;
    // transfer 312 x 0.09 x 4 = 112.32; total 198.49.
    bb::CostTerms cost;
    cost.storedGb = 312;
    cost.compressCpuSeconds.value = 2427;
    cost.decompressCpuSeconds.value = 662;
    cost.storage.value = 86.112;
    cost.cpu.value = 0.0613;
    cost.transfer.value = 112.32;
    // Value, then the low and high ends of the interval: 86.112 + 0.0613 + 112.32 = 198.4933.
    cost.total = {198.4933, 198.40, 198.60, false};
    bb::Candidate& winner = s.choice.feasible[0];
    winner.objective = cost.total;
    winner.cost = cost;
    // Compress, transfer, decompress and total, in seconds: 0.0687 + 0.7063 + 0.01875 = 0.79375,
    // printed as 0.7938.
    winner.endToEnd = bb::EndToEnd{{0.0687, 0.0687, 0.0687, false},
                                   {0.7063, 0.7063, 0.7063, true},
                                   {0.01875, 0.0185, 0.019, false},
                                   {0.7938, 0.79, 0.80, false}};
    s.choice.feasible[1].objective.value = 210.5;
    // The change now speaks of cost. The 6.1% larger output on the same line has to come from the
    // ratios in the rows, and 6.04 differs enough to show a mix-up.
    s.choice.feasible[1].changePercent = 6.04;
    // Drops the lz4 entries, whose objective of 0.5 was a ratio and would read as a price here.
    s.choice.feasible.resize(2);
    const std::vector<std::string> lines = bb::report::ChoiceLines(s.rows, s.choice, s.criteria);
    EXPECT_EQ(lines[0],
              "Choosing: the lowest cost per TB of source, with compress at least 100 MB/s and a peak heap of a step "
              "(as measured) of at most 64M; link 100 Mbit/s; costs: storage at $0.023 per GB-month for 12 months, "
              "CPU at $0.05 per core hour, transfer at $0.09 per GB, each byte read back 3 times");
    EXPECT_EQ(lines[2],
              "  end to end over 100 Mbit/s: 0.7938 s (95% interval 0.7900 to 0.8000 s) = compress 0.06870 s + "
              "transfer 0.7063 s + decompress 0.01875 s");
    EXPECT_EQ(lines[3],
              "  cost per TB of source: $198.49 = storage $86.11 (312 GB for 12 months at $0.023 per GB-month) + CPU "
              "$0.06 (2427 s to compress + 3 \xC3\x97 662.0 s to decompress, at $0.05 per core hour) + transfer "
              "$112.32 (312 GB sent 4 times at $0.09 per GB)");
    EXPECT_TRUE(lines[5].starts_with("  zstd:1   6.0% dearer ($210.50 per TB of source); ratio 0.331 (6.1% larger)"))
        << lines[5];
    EXPECT_TRUE(Has(lines.back(),
                    "zstd:3 costs least ($198.49 per TB of source: storage $86.11, CPU $0.06, "
                    "transfer $112.32); the next, zstd:1, is 6.0% dearer."))
        << lines.back();
}

TEST(ChoiceText, PayOffSizesOfSmallPieces) {
    SizeChoice s;
    s.criteria.linkMbps = 100;
    // After the sizes tried come the size from which the setting is faster end to end, and the one
    // from which it saves 10%. Without the first, the text names the largest size tried instead:
    // 2560 bytes, shown as 2.5K.
    s.choice.payOffs = {{"zstd:3 +4K dict", {40, 160, 640, 2560}, 160, 40, true},
                        {"lz4:1", {40, 160, 640, 2560}, std::nullopt, 2560, true}};
    const std::string text = Joined(bb::report::ChoiceLines(s.rows, s.choice, s.criteria));
    EXPECT_TRUE(Has(text,
                    "Pays for small pieces (at 100 Mbit/s):\n"
                    "  zstd:3 +4K dict  end to end faster than sending them as they are from 160 bytes a record or "
                    "batch; saves 10% from 40 bytes\n"
                    "  lz4:1            never faster end to end than sending them as they are (measured up to "
                    "2.5K a record or batch); saves 10% from 2.5K\n"))
        << text;
}

TEST(ChoiceText, MarkdownAndHtmlKeepNamesAsText) {
    SizeChoice s;
    // Holds characters special to HTML and an asterisk special to Markdown, so each format has
    // something to escape and something to leave alone.
    s.choice.feasible[1].name = "<img src=x onerror=alert(1)>*";
    s.choice.failed[0].name = "a|b";
    const std::string markdown = bb::report::ChoiceMarkdown(s.rows, s.choice, s.criteria);
    EXPECT_TRUE(markdown.starts_with("## Choice\n\nChoosing: the smallest output")) << markdown;
    EXPECT_TRUE(Has(markdown, "**Winner: zstd:3**, ratio 0.312")) << markdown;
    // Markdown escapes with backslashes; a bare bar, as in the other name, would end a table cell.
    EXPECT_TRUE(Has(markdown, "- **\\<img src=x onerror=alert(1)\\>\\***: 6.1% larger")) << markdown;
    EXPECT_TRUE(Has(markdown, "- **a\\|b**: compress 3.2 MB/s")) << markdown;
    EXPECT_TRUE(Has(markdown, "\n\nWhy: 11 settings")) << markdown;

    const std::string html = bb::report::ChoiceHtml(s.rows, s.choice, s.criteria, "B: <arm>");
    EXPECT_TRUE(Has(html, "<h2>Choice for B: &lt;arm&gt;</h2>")) << html;
    EXPECT_FALSE(Has(html, "<img")) << html;
    // HTML turns the angle brackets into entities and leaves the asterisk as it is.
    EXPECT_TRUE(Has(html, "<li><strong>&lt;img src=x onerror=alert(1)&gt;*</strong>: 6.1% larger")) << html;
    EXPECT_TRUE(Has(html, "<h3>Missed a constraint</h3>\n<ul>\n<li><strong>a|b</strong>")) << html;
    EXPECT_TRUE(Has(html, "<p>Why: 11 settings")) << html;
}

}  // namespace
