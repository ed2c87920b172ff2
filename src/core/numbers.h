// Numbers as the user types them: the one rule the window's loop-count box and the command
// line's loop count share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bb {

// The text as a signed 32-bit integer: optional leading spaces, an optional sign, then decimal
// digits or a hexadecimal number after "$" or "0x", and nothing after. Returns nothing for any
// other text, including the empty text, fractions and numbers outside the signed 32-bit range.
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace bb
