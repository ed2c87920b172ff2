// A table as text cells, and the two ways the text formats lay it out: aligned for a terminal and
// as Markdown. Every writer lays out its tables through these, one run or several.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace bb::report {

struct Grid {
    std::vector<std::string> headings;
    std::vector<bool> right;                     // per column: a number, aligned right
    std::vector<std::vector<std::string>> rows;  // plain text, made printable when written
};

// Columns two spaces apart, each as wide as its widest cell (in characters), a rule of dashes
// under the headings; no blanks at a line's end.
void WriteAlignedGrid(const Grid& grid, std::ostream& out);
// A Markdown table, every cell escaped.
void WriteMarkdownGrid(const Grid& grid, std::ostream& out);

}  // namespace bb::report
