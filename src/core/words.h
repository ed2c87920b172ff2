// Words as the user types them and sees them: lists ("lz4, zstd:1", "4K,64K") cut into items the
// one way for the command line and the workbench, and names made fit for a terminal line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bb {

// The text without its leading and trailing white space.
std::string_view Trim(std::string_view text);
// The text cut at each separator, every item trimmed; an empty text is one empty item.
std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator);
// A name (of a file, a codec, a run) fit for a terminal line: control characters shown as \xHH.
std::string Printable(std::string_view text);

}  // namespace bb
