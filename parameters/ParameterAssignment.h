// "NAME=TEXT" assignments of parameters from the command line: the name must be a parameter key,
// the text its text form (an option name, an integer or a decimal number); a flag takes the number
// 0 or 1. Anything else is an error with a message that says what was wrong, never a silent 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parameters {

struct ParameterAssignment {
    std::string key;
    float value;  // normalised, ready for the set registry
};

// Splits at the first '=' and trims blanks around the name and the text. On failure returns empty
// and puts a one-line message into `error`.
std::optional<ParameterAssignment> parseParameterAssignment(std::string_view argument, std::string& error);

}  // namespace parameters
