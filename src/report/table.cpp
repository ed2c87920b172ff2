// The aligned table for a terminal.
#include <ostream>

#include "report/choice_text.h"
#include "report/columns.h"
#include "report/runs.h"
#include "report/sample_text.h"
#include "report/text.h"
#include "report/writers.h"

namespace bb {
namespace {

// After the rows, each run's estimates for its whole input: the headline, then a line per row.
void WriteEstimates(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    // Each run's block opens with a blank line that parts it from what came before. The first of
    // EstimateLines' strings carries the run's label, if it has one, and the rest are indented by
    // two spaces under it. Element 0 is read without a size check, so EstimateLines must return at
    // least the headline.
    for (const EstimatedRun& e : EstimatedRuns(table, runs)) {
        const std::vector<std::string> lines = report::EstimateLines(e.rows, e.Settings());
        out << '\n' << (e.label.empty() ? "" : Printable(e.label) + ": ") << Printable(lines[0]) << '\n';
        for (std::size_t i = 1; i < lines.size(); ++i) out << "  " << Printable(lines[i]) << '\n';
    }
}

}  // namespace

void WriteTableText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                    const ChooseCriteria* criteria) {
    if (!IsOneRun(table)) {
        WriteRunsText(table, runs, false, out, GroupLinks(table, runs, criteria));
    } else {
        // With one run there is only column group 0. runOf turns a group's number into an index
        // into runs, which is how the link setting comes from the run that these rows belong to.
        const std::vector<CompareRow> rows = GroupRows(table, 0);
        report::WriteAlignedGrid(report::RowsGrid(rows, LinkOf(runs[table.runOf[0]], criteria)), out);
        const std::vector<std::string> legend = report::RowsLegend(rows);
        if (!legend.empty()) out << '\n';
        for (const std::string& line : legend) out << line << '\n';
    }
    WriteEstimates(table, runs, out);
    // The choices come last, after the estimates, whichever grid was written. A choice whose run
    // is empty gets no heading, just its lines.
    for (const RunChoice& c : ChoicesOf(table, runs, criteria)) {
        out << '\n';
        if (!c.run.empty()) out << "Choice for " << Printable(c.run) << ":\n";
        for (const std::string& line : report::ChoiceLines(c.rows, c.choice, c.criteria)) out << line << '\n';
    }
}

}  // namespace bb
