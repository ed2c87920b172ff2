// The list command: every codec of the catalogue with its levels, what its bytes hold, its library
// and that library's version.
#pragma once

#include <iosfwd>

namespace bb {

// Prints one aligned line per codec, under a heading line; returns the exit status.
int RunList(std::ostream& out);

}  // namespace bb
