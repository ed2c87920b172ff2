// The window's texts that come from the program rather than from a run. (The error box shows
// MessageText of core/error.h: the message with its full stop.)
#pragma once

#include <string>
#include <string_view>

namespace bb {

// The application title: the program file's name up to its first dot, every letter after the
// first in lower case.
std::string ApplicationTitle(std::string_view programPath);

}  // namespace bb
