// The error type of the system: every failure is an Error whose message is the text the user sees.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace bb {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A message as the front ends show it: a full stop appended when its last character has a
// greater code than the full stop.
std::string MessageText(std::string_view message);

}  // namespace bb
