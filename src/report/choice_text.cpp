// The words of a choice. They are put together once, as plain parts (what was asked, the winner,
// the runners-up, the misses, the pay-off sizes, the paragraph), and only then laid out for a
// terminal, Markdown or HTML, so that every front end says the same thing. HTML is escaped as
// html.h's HtmlEscape does it (XmlEscape): the page's writer includes this file, not the reverse.
#include "report/choice_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/choice_words.h"
#include "report/columns.h"
#include "report/text.h"

namespace bb::report {
namespace {

// Runners-up and misses listed by name; the rest are counted.
constexpr std::size_t kShown = 5;

// Name and text stay apart because the layouts treat them differently: a padded column in the
// terminal, bold type in Markdown and HTML.
struct Entry {
    std::string name, text;
};

// The choice in plain words, before it is laid out.
struct Parts {
    // The strings here are raw. Each layout passes them through Printable, MarkdownCell or
    // XmlEscape as it writes them, so escaping them earlier would do it twice.
    std::string criteria;
    std::string winnerName;  // empty: no winner, and winnerText says why
    std::string winnerText;
    // Empty when there is no winner, or when the winner has neither an end-to-end time nor a cost
    // to show.
    std::vector<std::string> winnerDetails;
    std::vector<Entry> runners;
    // How many runners-up were left out beyond kShown; 0 when all are listed.
    std::size_t moreRunners = 0;
    std::vector<Entry> misses;
    std::size_t moreMisses = 0;
    // Set only together with pays. While it is empty pays is empty too, and the section writers
    // return before they use the heading.
    std::string payHeading;
    std::vector<Entry> pays;
    std::string why;
};

// A candidate refers to its row by index. The pointer is into rows, so it holds only while that
// vector is unchanged; callers must handle null for an index out of range.
const CompareRow* RowOf(const std::vector<CompareRow>& rows, const Candidate& c) {
    return c.row < rows.size() ? &rows[c.row] : nullptr;
}

// A speed with its 95% interval as +- percent, where it has one.
std::string SpeedWithInterval(const std::optional<double>& speed, const std::optional<Timing>& timing) {
    if (!speed) return "no figure";
    std::string text = SpeedText(*speed);
    // A speed without a timing, or whose timing yields no precision, is shown alone.
    if (timing)
        if (const auto precision = PrecisionPercent(*timing))
            text.append(" \xC2\xB1").append(PercentText(*precision)).append(1, '%');
    return text;
}

// A missing ratio shows as "-" and a missing speed as "no figure", while the sizes and the peak
// heap are left out altogether when unknown.
std::string WinnerText(const CompareRow& row, const Candidate& c) {
    std::string text = "ratio " + (row.ratio ? Fixed(*row.ratio, 3) : std::string("-"));
    if (row.compressedBytes) text += " (" + SizeText(*row.compressedBytes) + " of " + SizeText(row.sourceBytes) + ")";
    text += ", compress " + SpeedWithInterval(row.compressMBps, row.compress) + ", decompress " +
            SpeedWithInterval(row.decompressMBps, row.decompress);
    if (c.peakHeap) text += ", peak heap " + SizeText(*c.peakHeap);
    return text;
}

// The winner's time over the link and its cost, term by term.
std::vector<std::string> WinnerDetails(const Candidate& c, const ChooseCriteria& criteria) {
    std::vector<std::string> details;
    if (c.endToEnd) details.push_back(EndToEndText(*c.endToEnd, criteria.linkMbps));
    // Both are needed: CostText gets the candidate's figures and the criteria they were worked out
    // under, and each is an optional dereferenced here.
    if (c.cost && criteria.cost) details.push_back(CostText(*c.cost, *criteria.cost));
    return details;
}

// A figure of a runner-up beside the winner's: "compress 560 MB/s (36% faster)".
std::string Beside(const char* name, const std::optional<double>& mine, const std::optional<double>& winners,
                   bool speed) {
    if (!mine) return std::string(name) + " -";
    std::string text = std::string(name) + " " + (speed ? SpeedText(*mine) : Fixed(*mine, 3));
    // The comparison is dropped when the winner has no figure, when its figure is 0 (the division
    // below would fail), or when the two are equal.
    if (winners && *winners > 0 && *mine != *winners) {
        // The change is relative to the winner: 300 against 400 MB/s gives -25. The sign picks the
        // word "slower", so the number is printed without it.
        const double change = (*mine - *winners) / *winners * 100;
        text += " (" + PercentText(std::fabs(change)) + "% " +
                (speed ? (change > 0 ? "faster" : "slower") : (change > 0 ? "larger" : "smaller")) + ")";
    }
    return text;
}

// The objective's own change and figure lead. The other figures follow the semicolon, and each
// test below leaves out the one that already stands in front.
std::string RunnerText(const std::vector<CompareRow>& rows, const Candidate& c, const Candidate& winner,
                       Objective objective) {
    std::string text =
        ObjectiveChange(objective, c.changePercent) + " (" + ObjectiveFigure(objective, c.objective) + ")";
    if (c.tiedWithWinner) text += ", cannot be told apart";
    const CompareRow* row = RowOf(rows, c);
    const CompareRow* best = RowOf(rows, winner);
    // Without both rows there is nothing to compare, so the text ends with the objective's figure,
    // and the end-to-end time and cost are left out as well.
    if (row == nullptr || best == nullptr) return text;
    std::vector<std::string> others;
    if (objective != Objective::Size) others.push_back(Beside("ratio", row->ratio, best->ratio, false));
    if (objective != Objective::Compress)
        others.push_back(Beside("compress", row->compressMBps, best->compressMBps, true));
    if (objective != Objective::Decompress)
        others.push_back(Beside("decompress", row->decompressMBps, best->decompressMBps, true));
    if (objective != Objective::Link && c.endToEnd)
        others.push_back("end to end " + SecondsText(c.endToEnd->total.value));
    if (objective != Objective::Cost && c.cost)
        others.push_back("cost " + DollarsText(c.cost->total.value) + " per TB");
    // The list is never empty: an objective suppresses at most one of ratio, compress and
    // decompress, so at least two of them are there.
    return text + "; " + Joined(others, ", ");
}

// Lists each constraint the candidate missed, not just the first.
std::string MissesText(const Candidate& c) {
    std::vector<std::string> misses;
    for (const Miss& m : c.misses) misses.push_back(MissText(m));
    return Joined(misses, "; ");
}

std::vector<Entry> PayEntries(const std::vector<PayOff>& payOffs, double linkMbps) {
    std::vector<Entry> entries;
    for (const PayOff& p : payOffs) {
        // The last size is taken as the largest measured, so pieceBytes has to be in ascending
        // order. The test for empty comes first because back() on an empty vector is undefined.
        const std::string largest = p.pieceBytes.empty() ? std::string("none") : BytesText(p.pieceBytes.back());
        const char* piece = p.records ? "a record or batch" : "a block";
        std::vector<std::string> parts;
        // With no link speed given, only the part about saving space is written.
        if (linkMbps > 0)
            parts.push_back(p.paysOverLink ? "end to end faster than sending them as they are from " +
                                                 BytesText(*p.paysOverLink) + " " + piece
                                           : "never faster end to end than sending them as they are (measured up to " +
                                                 largest + " " + piece + ")");
        // The percentage is built from the constant, so the wording follows if the threshold
        // changes.
        const std::string share = PercentText(kPaysSavingShare * 100) + "%";
        parts.push_back(p.saves ? "saves " + share + " from " + BytesText(*p.saves)
                                : "never saves " + share + " (measured up to " + largest + ")");
        entries.push_back({p.setting, Joined(parts, "; ")});
    }
    return entries;
}

// Gathers all the facts for the three layouts. Anything that should appear in every front end
// belongs here, while escaping and markup belong to the layouts.
Parts PartsOf(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria) {
    Parts parts;
    parts.criteria = CriteriaText(criteria);
    if (const Candidate* winner = choice.Winner()) {
        parts.winnerName = winner->name;
        const CompareRow* row = RowOf(rows, *winner);
        // If the winner's row cannot be found, its objective figure stands in, so that a named
        // winner still has a text.
        parts.winnerText =
            row != nullptr ? WinnerText(*row, *winner) : ObjectiveFigure(choice.objective, winner->objective);
        parts.winnerDetails = WinnerDetails(*winner, criteria);
        // Starts at 1 because place 0 of the feasible list is taken to be the winner.
        for (std::size_t i = 1; i < choice.feasible.size(); ++i) {
            if (parts.runners.size() == kShown) {
                // With 8 feasible candidates, places 1 to 5 are listed; at i = 6 the list is full
                // and 8 - 6 = 2 remain to be counted.
                parts.moreRunners = choice.feasible.size() - i;
                break;
            }
            const Candidate& c = choice.feasible[i];
            parts.runners.push_back({c.name, RunnerText(rows, c, *winner, choice.objective)});
        }
    } else {
        // winnerName stays empty here, which is how the layouts know to print the reason instead
        // of a winner.
        parts.winnerText = NoneText(choice);
    }
    // Runs with or without a winner, so the misses are listed even when nothing met the
    // constraints. Counting starts at 0 here: of 7 failed, 5 are listed and 2 counted.
    for (std::size_t i = 0; i < choice.failed.size(); ++i) {
        if (parts.misses.size() == kShown) {
            parts.moreMisses = choice.failed.size() - i;
            break;
        }
        parts.misses.push_back({choice.failed[i].name, MissesText(choice.failed[i])});
    }
    if (!choice.payOffs.empty()) {
        parts.payHeading = "Pays for small pieces";
        if (criteria.linkMbps > 0) parts.payHeading += " (at " + RateText(criteria.linkMbps) + ")";
        parts.pays = PayEntries(choice.payOffs, criteria.linkMbps);
    }
    parts.why = WhyText(rows, choice, criteria);
    return parts;
}

std::string More(std::size_t n) { return "and " + std::to_string(n) + " more"; }

// The names of the listed sections in one column, as wide as the widest.
std::size_t NameWidth(const Parts& parts) {
    // Measured on the Printable form, as AddSection prints it. One width serves all three
    // sections, so their texts line up with each other.
    std::size_t width = 0;
    for (const auto* list : {&parts.runners, &parts.misses, &parts.pays})
        for (const Entry& e : *list) width = std::max(width, DisplayWidth(Printable(e.name)));
    return width;
}

// A section without entries adds no line, not even its heading. The width must be at least that of
// the widest name in entries.
void AddSection(std::vector<std::string>& lines, const std::string& heading, const std::vector<Entry>& entries,
                std::size_t more, std::size_t width) {
    if (entries.empty()) return;
    lines.push_back(heading + ":");
    for (const Entry& e : entries) {
        const std::string name = Printable(e.name);
        // Pads to the common column plus two spaces: a name 8 wide in a column of 12 gets 6. The
        // subtraction is unsigned, so a width smaller than the name's would wrap to a huge count.
        lines.push_back("  " + name + std::string(width - DisplayWidth(name) + 2, ' ') + Printable(e.text));
    }
    if (more > 0) lines.push_back("  " + More(more));
}

void AddMarkdownSection(std::string& s, const std::string& heading, const std::vector<Entry>& entries,
                        std::size_t more) {
    if (entries.empty()) return;
    s += MarkdownCell(heading) + ":\n\n";
    for (const Entry& e : entries) s += "- **" + MarkdownCell(e.name) + "**: " + MarkdownCell(e.text) + "\n";
    if (more > 0) s += "- " + More(more) + "\n";
    // The blank line ends the list; without it Markdown would take a paragraph that follows as
    // part of the last item.
    s += "\n";
}

void AddHtmlSection(std::string& s, const std::string& heading, const std::vector<Entry>& entries, std::size_t more) {
    if (entries.empty()) return;
    s += "<h3>" + XmlEscape(heading) + "</h3>\n<ul>\n";
    for (const Entry& e : entries)
        s += "<li><strong>" + XmlEscape(e.name) + "</strong>: " + XmlEscape(e.text) + "</li>\n";
    // This text is only fixed words and a number, so it needs no escaping.
    if (more > 0) s += "<li>" + More(more) + "</li>\n";
    s += "</ul>\n";
}

}  // namespace

// Returns lines without line ends, leaving it to the caller to join them. The winner's line, the
// sections and the reason keep the same order as in the Markdown and HTML forms.
std::vector<std::string> ChoiceLines(const std::vector<CompareRow>& rows, const Choice& choice,
                                     const ChooseCriteria& criteria) {
    const Parts parts = PartsOf(rows, choice, criteria);
    std::vector<std::string> lines{"Choosing: " + Printable(parts.criteria)};
    lines.push_back(parts.winnerName.empty()
                        ? "Winner: " + Printable(parts.winnerText)
                        : "Winner: " + Printable(parts.winnerName) + "   " + Printable(parts.winnerText));
    for (const std::string& detail : parts.winnerDetails) lines.push_back("  " + Printable(detail));
    // Has to be known before the first section is written, since a long name in a later one widens
    // the column in all of them.
    const std::size_t width = NameWidth(parts);
    AddSection(lines, "Runners-up", parts.runners, parts.moreRunners, width);
    AddSection(lines, "Missed a constraint", parts.misses, parts.moreMisses, width);
    // The count of further entries is 0 because PayEntries has no limit and lists every setting.
    AddSection(lines, parts.payHeading, parts.pays, 0, width);
    lines.push_back("Why: " + Printable(parts.why));
    return lines;
}

// An empty run leaves the heading as plain "Choice".
std::string ChoiceMarkdown(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria,
                           const std::string& run) {
    const Parts parts = PartsOf(rows, choice, criteria);
    std::string s = "## Choice" + (run.empty() ? std::string() : " for " + MarkdownCell(run)) + "\n\n";
    s += "Choosing: " + MarkdownCell(parts.criteria) + "\n\n";
    s += parts.winnerName.empty()
             ? "**Winner:** " + MarkdownCell(parts.winnerText) + "\n\n"
             : "**Winner: " + MarkdownCell(parts.winnerName) + "**, " + MarkdownCell(parts.winnerText) + "\n\n";
    for (const std::string& detail : parts.winnerDetails) s += "- " + MarkdownCell(detail) + "\n";
    // Closes the list of details, and is skipped without details so that no stray blank line
    // appears.
    if (!parts.winnerDetails.empty()) s += "\n";
    AddMarkdownSection(s, "Runners-up", parts.runners, parts.moreRunners);
    AddMarkdownSection(s, "Missed a constraint", parts.misses, parts.moreMisses);
    AddMarkdownSection(s, parts.payHeading, parts.pays, 0);
    return s + "Why: " + MarkdownCell(parts.why) + "\n";
}

// Returns a fragment, a single section element meant to stand inside a page, with no document head
// or styles of its own.
std::string ChoiceHtml(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria,
                       const std::string& run) {
    const Parts parts = PartsOf(rows, choice, criteria);
    std::string s = "<section class=\"choice\">\n<h2>Choice" +
                    (run.empty() ? std::string() : " for " + XmlEscape(run)) +
                    "</h2>\n<p>Choosing: " + XmlEscape(parts.criteria) + "</p>\n";
    s += parts.winnerName.empty() ? "<p><strong>Winner:</strong> " + XmlEscape(parts.winnerText) + "</p>\n"
                                  : "<p><strong>Winner: " + XmlEscape(parts.winnerName) + "</strong>, " +
                                        XmlEscape(parts.winnerText) + "</p>\n";
    // The list is opened only when there is something to put in it, so no empty ul is written.
    if (!parts.winnerDetails.empty()) {
        s += "<ul>\n";
        for (const std::string& detail : parts.winnerDetails) s += "<li>" + XmlEscape(detail) + "</li>\n";
        s += "</ul>\n";
    }
    AddHtmlSection(s, "Runners-up", parts.runners, parts.moreRunners);
    AddHtmlSection(s, "Missed a constraint", parts.misses, parts.moreMisses);
    AddHtmlSection(s, parts.payHeading, parts.pays, 0);
    // Closes the section element opened at the start of the string, so anything added to this
    // fragment has to go before it.
    return s + "<p>Why: " + XmlEscape(parts.why) + "</p>\n</section>\n";
}

}  // namespace bb::report
