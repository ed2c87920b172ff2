#include "report/formats.h"

#include <ostream>

#include "report/cells.h"
#include "report/text.h"

namespace bb::report {

void WriteMarkdown(const std::vector<CompareRow>& rows, std::ostream& out) {
    const auto line = [&](const std::array<std::string, 8>& cells) {
        out << '|';
        for (const std::string& cell : cells) out << ' ' << cell << " |";
        out << '\n';
    };
    line(AsArray(kHeadings));
    out << '|';
    for (const bool right : kRightAligned) out << (right ? " ---: |" : " --- |");
    out << '\n';
    for (const CompareRow& row : rows) {
        Cells cells = TextCells(row, "-");
        cells.file = MarkdownCell(cells.file);
        cells.codec = MarkdownCell(cells.codec);
        line(AsArray(std::move(cells)));
    }
}

}  // namespace bb::report
