// Text for the reports: numbers, and names made safe for a terminal, Markdown, CSV, XML and JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/words.h"  // Printable, which the reports use with these

namespace bb {

// value with the given number of decimals, as printf's %.*f.
std::string Fixed(double value, int decimals);
// value to that many significant figures, in fixed notation: 0.05120, 1.250, 412 (at most 12
// decimals; a value not above 0 with none).
std::string Significant(double value, int figures);
// Columns count characters, not bytes, so that UTF-8 names line up.
std::size_t DisplayWidth(std::string_view text);
// A Markdown table cell: printable, its markup characters escaped.
std::string MarkdownCell(std::string_view text);
// A CSV field, quoted when it holds a separator, a quote, a line end or outer blanks.
std::string CsvField(std::string_view text);
// Text for XML character data or an attribute; bytes that are not UTF-8, and control characters
// that XML does not admit, become U+FFFD.
std::string XmlEscape(std::string_view text);
// text as the body of a JSON string (without the quotes): quotes, backslashes and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonEscape(std::string_view text);
// The text as a JSON string: escaped and in double quotes.
std::string JsonQuoted(std::string_view text);

}  // namespace bb
