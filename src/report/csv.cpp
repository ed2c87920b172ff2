#include "report/formats.h"

#include <ostream>

#include "report/cells.h"
#include "report/text.h"

namespace bb::report {

void WriteCsv(const std::vector<CompareRow>& rows, std::ostream& out) {
    out << "file,codec,source_bytes,compressed_bytes,ratio,compress_mbps,decompress_mbps,verified\n";
    for (const CompareRow& row : rows) {
        Cells cells = TextCells(row, "");
        cells.verified = row.verified ? "true" : "false";
        out << CsvField(cells.file) << ',' << CsvField(cells.codec) << ',' << cells.source << ',' << cells.compressed
            << ',' << cells.ratio << ',' << cells.compress << ',' << cells.decompress << ',' << cells.verified << '\n';
    }
}

}  // namespace bb::report
