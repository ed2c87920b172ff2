#include "report/formats.h"

#include "report/columns.h"

namespace bb {

void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out,
                      const MachineInfo* machine) {
    switch (format) {
        case CompareFormat::Table: report::WriteTable(rows, out); break;
        case CompareFormat::Markdown: report::WriteMarkdown(rows, machine, out); break;
        case CompareFormat::Csv: report::WriteCsv(rows, out); break;
        case CompareFormat::Json: report::WriteJson(rows, machine, out); break;
        case CompareFormat::Html: report::WriteHtml(rows, machine, out); break;
    }
}

}  // namespace bb
