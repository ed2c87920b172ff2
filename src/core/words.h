// Lists as the user types them ("lz4, zstd:1", "4K,64K"): the one way the command line and the
// workbench cut them into items.
#pragma once

#include <string_view>
#include <vector>

namespace bb {

// The text without its leading and trailing white space.
std::string_view Trim(std::string_view text);
// The text cut at each separator, every item trimmed; an empty text is one empty item.
std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator);

}  // namespace bb
