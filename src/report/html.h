// The pieces of the HTML page that compare and report write: one self-contained file (styles, the
// chart as inline SVG and a small script for sorting), every name from the inputs escaped.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/machine.h"

namespace bb::report {

// Text for HTML character data or an attribute value in quotes.
std::string HtmlEscape(std::string_view text);

struct HtmlTable {
    std::string id;  // the table's id, also the name its sorting goes by in the address
    std::vector<std::pair<std::string, int>> groups;  // an optional heading row: text, columns spanned
    std::vector<std::string> headings;
    std::vector<bool> right;                     // per column: a number, aligned right
    std::vector<std::vector<std::string>> rows;  // plain text, escaped when written
    // Optional, cell by cell as rows: a cell's hover text (plain text; empty: none).
    std::vector<std::vector<std::string>> titles{};
};
std::string HtmlTableText(const HtmlTable& table);

// A machine as a definition list: label, processor, cores, governor, kernel, compiler, libraries.
std::string MachineHtml(const MachineInfo& machine);

// What the bytes of each codec family among the rows' labels ("zstd:3 +4K dict") hold, as the
// catalogue describes them: a heading and a definition list, or nothing when no label is known.
std::string CodecBytesHtml(const std::vector<std::string>& codecLabels);

// An SVG document as an element of the page (without its XML declaration).
std::string InlineSvg(const std::string& svg);

// The whole page around body, which is HTML already escaped.
void WriteHtmlPage(const std::string& title, const std::string& body, std::ostream& out);

}  // namespace bb::report
