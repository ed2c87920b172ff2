#include "report/formats.h"

#include "report/cells.h"

namespace bb {

void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out) {
    switch (format) {
        case CompareFormat::Table: report::WriteTable(rows, out); break;
        case CompareFormat::Markdown: report::WriteMarkdown(rows, out); break;
        case CompareFormat::Csv: report::WriteCsv(rows, out); break;
        case CompareFormat::Json: report::WriteJson(rows, out); break;
    }
}

}  // namespace bb
