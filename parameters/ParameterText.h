// Text forms of parameter values: an option name for an enumerated parameter, "%d" for integers,
// "%.6f0" (seven decimals, the last always 0) in own units for reals, the normalised value the same
// way for unit values; flags have none and travel as the numbers 0 and 1. Pure functions of key and
// value, usable from any thread; the rule tables are built once on first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "parameters/ParameterVocabulary.h"

namespace parameters {

// The text form of a normalised value. A key without a text form (a flag, or a text that is no
// key) gives the value with six decimals ("%f"). No text for an option index without a name (a
// value below the option range) and for a value that is not finite.
std::optional<std::string> describeValue(std::string_view key, float x);

// The normalised value of a text. Never fails: a key without a text form gives 0, a text that is
// not a plain decimal reads as the number 0 (in the key's own units), a name that is not one of the
// key's options gives 0. Plain decimals only: "nan", "inf" and "1e20" are not numbers.
float parseValue(std::string_view key, std::string_view text);
// The same for a parameter already found.
float parseValue(const Parameter& parameter, std::string_view text);

// The same conversion that reports what does not convert: empty for a parameter without a text
// form, a text that is not a plain decimal, or a name that is not one of the parameter's options.
std::optional<float> parseValueStrict(const Parameter& parameter, std::string_view text);

// Whether a normalised value lies in the parameter's range: a real's own value within its range
// row, every other kind within 0..1. A value that is not a number is outside.
bool isWithinRange(const Parameter& parameter, float x);
// The nearest value in the range (a value that is not a number gives the minimum).
float heldToRange(const Parameter& parameter, float x);
// "min..max" in the parameter's own units, for messages.
std::string rangeText(const Parameter& parameter);

}  // namespace parameters
