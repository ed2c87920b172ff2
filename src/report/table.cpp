// The aligned table for a terminal.
#include <ostream>

#include "report/choice_text.h"
#include "report/columns.h"
#include "report/runs.h"
#include "report/text.h"
#include "report/writers.h"

namespace bb {

void WriteTableText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                    const ChooseCriteria* criteria) {
    if (!IsOneRun(table)) {
        WriteRunsText(table, runs, false, out, GroupLinks(table, runs, criteria));
    } else {
        const std::vector<CompareRow> rows = GroupRows(table, 0);
        report::WriteAlignedGrid(report::RowsGrid(rows, LinkOf(runs[table.runOf[0]], criteria)), out);
        const std::vector<std::string> legend = report::RowsLegend(rows);
        if (!legend.empty()) out << '\n';
        for (const std::string& line : legend) out << line << '\n';
    }
    for (const RunChoice& c : ChoicesOf(table, runs, criteria)) {
        out << '\n';
        if (!c.run.empty()) out << "Choice for " << Printable(c.run) << ":\n";
        for (const std::string& line : report::ChoiceLines(c.rows, c.choice, c.criteria)) out << line << '\n';
    }
}

}  // namespace bb
