// The aligned table for a terminal.
#include <ostream>

#include "report/columns.h"
#include "report/runs.h"
#include "report/writers.h"

namespace bb {

void WriteTableText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    if (!IsOneRun(table)) return WriteRunsText(table, runs, false, out);
    const std::vector<CompareRow> rows = GroupRows(table, 0);
    report::WriteAlignedGrid(report::RowsGrid(rows), out);
    const std::vector<std::string> legend = report::RowsLegend(rows);
    if (!legend.empty()) out << '\n';
    for (const std::string& line : legend) out << line << '\n';
}

}  // namespace bb
