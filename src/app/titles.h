// The window's texts that come from the program rather than from a run.
#pragma once

#include <string>
#include <string_view>

namespace bb {

// The text of the error box: the message with a full stop appended when its last character
// has a greater code than the full stop.
std::string ErrorBoxText(std::string_view message);
// The application title: the program file's name up to its first dot, every letter after the
// first in lower case.
std::string ApplicationTitle(std::string_view programPath);

}  // namespace bb
