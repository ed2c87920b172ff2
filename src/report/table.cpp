// The aligned table for a terminal.
#include <ostream>

#include "report/columns.h"
#include "report/runs.h"
#include "report/writers.h"

namespace bb {

void WriteTableText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    if (IsOneRun(table)) report::WriteAlignedGrid(report::RowsGrid(GroupRows(table, 0)), out);
    else WriteRunsText(table, runs, false, out);
}

}  // namespace bb
