// Markdown: what was measured on, then the table.
#include <algorithm>
#include <ostream>

#include "report/choice_text.h"
#include "report/columns.h"
#include "report/runs.h"
#include "report/sample_text.h"
#include "report/text.h"
#include "report/writers.h"

namespace bb::report {
namespace {

// A null machine leaves out the whole opening paragraph; the training line, grid and legend do not
// depend on it.
void WriteOneRun(const std::vector<CompareRow>& rows, const MachineInfo* machine, double linkMbps, std::ostream& out) {
    if (machine != nullptr) {
        out << "Measured on " << (machine->label.empty() ? "" : MarkdownCell(machine->label) + ": ")
            << MarkdownCell(machine->cpu) << " (" << machine->cores << " processors, governor "
            << MarkdownCell(machine->governor) << "), " << MarkdownCell(machine->kernel) << "; built by "
            << MarkdownCell(machine->compiler) << ".\n\nLibraries:";
        for (std::size_t i = 0; i < machine->libraries.size(); ++i)
            out << (i == 0 ? " " : ", ") << MarkdownCell(machine->libraries[i].first) << ' '
                << MarkdownCell(machine->libraries[i].second);
        out << ".\n\n";
        // The two timings share one sentence, so it is written only when both are known.
        if (machine->clockNs && machine->handoffNs)
            out << "Timing floor: a clock reading " << Fixed(*machine->clockNs, 1) << " ns, a hand-off to the threads "
                << Fixed(*machine->handoffNs, 1) << " ns.\n\n";
    }
    // Over records with dictionaries: what trained them, so that the held-out figures can be repeated.
    const auto trained = std::find_if(rows.begin(), rows.end(), [](const CompareRow& r) { return r.training; });
    // The rule and both record counts are taken from the first trained row alone, so the sentence
    // relies on the trained rows sharing one training set.
    if (trained != rows.end()) {
        out << "Dictionaries trained on " << trained->training->records << " records ("
            << MarkdownCell(trained->training->rule) << "); every row measures the other " << trained->records
            << " records. Training time:";
        const char* separator = " ";
        for (const CompareRow& row : rows)
            if (row.training && row.dictBytes > 0) {
                out << separator << MarkdownCell(row.codec) << ' ' << Fixed(row.training->seconds, 3) << " s";
                // Changed only after a row is written, so rows skipped before the first one leave
                // no stray comma, as a test on the index would.
                separator = ", ";
            }
        out << ".\n\n";
    }
    WriteMarkdownGrid(RowsGrid(rows, linkMbps), out);
    const std::vector<std::string> legend = RowsLegend(rows);
    // The blank line keeps the list apart from the table; with no legend neither is written.
    if (!legend.empty()) out << '\n';
    for (const std::string& line : legend) out << "- " << MarkdownCell(line) << '\n';
}

// Each run's estimates for its whole input: the headline, then a line per row.
void WriteEstimates(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    for (const EstimatedRun& e : EstimatedRuns(table, runs)) {
        const std::vector<std::string> lines = EstimateLines(e.rows, e.Settings());
        // The headline is read without a test, so EstimateLines must give at least one line for
        // each run listed.
        out << '\n' << (e.label.empty() ? "" : MarkdownCell(e.label) + ": ") << MarkdownCell(lines[0])
            << ".\n\n";
        for (std::size_t i = 1; i < lines.size(); ++i) out << "- " << MarkdownCell(lines[i]) << '\n';
    }
}

}  // namespace
}  // namespace bb::report

namespace bb {

void WriteMarkdownText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                       const ChooseCriteria* criteria) {
    // Several runs go to the shared runs writer, with a link speed for each group. A single run
    // gets the fuller form, with its machine and training described.
    if (!IsOneRun(table)) {
        WriteRunsText(table, runs, true, out, GroupLinks(table, runs, criteria));
    } else {
        // The group's run is looked up through runOf, since groups and runs are numbered
        // separately.
        const CompareRun& run = runs[table.runOf[0]];
        report::WriteOneRun(GroupRows(table, 0), run.hasMachine ? &run.machine : nullptr, LinkOf(run, criteria), out);
    }
    // Estimates and choices follow the tables in both cases, each opening with a newline of its
    // own to part it from what precedes.
    report::WriteEstimates(table, runs, out);
    for (const RunChoice& c : ChoicesOf(table, runs, criteria))
        out << '\n' << report::ChoiceMarkdown(c.rows, c.choice, c.criteria, c.run);
}

}  // namespace bb
