// The arithmetic of parameter values: normalised value (0..1) to own units and back for every kind,
// and the number texts of the text forms. Everything is in 32-bit floats with the fused
// multiply-adds written out, so results are the same on every machine. Number texts never depend on
// the process locale: a comma-decimal locale still reads and writes "0.5000000".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parameters {

// v truncated toward zero and limited to lo..hi, limiting in float first so that NaN, infinities
// and values beyond the integer range never reach the conversion. NaN gives lo.
std::int32_t truncLimited(float v, std::int32_t lo, std::int32_t hi);

// Choice and Integer: trunc((max - min + 1) * x + min) limited to min..max.
std::int32_t integerFromNormalized(float x, float min, float max);
// Step-2 integer: min + 2 * trunc(((max - min) * 0.5 + 1) * x) limited to min..max.
std::int32_t step2FromNormalized(float x, float min, float max);
// Real: min + x * (max - min).
float realFromNormalized(float x, float min, float max);

// The getters' reading forms: the middle of an integer's band, the middle of a step-2 integer's
// two-wide step, and the plain proportion of a real.
float normalizedFromInteger(float v, float min, float max);
float normalizedFromStep2(float v, float min, float max);
float normalizedFromReal(float v, float min, float max);

// "%f": six decimals. "%.6f0": six decimals followed by the digit 0. "%d".
std::string formatSixDecimals(double v);
std::string formatSevenDecimals(double v);
std::string formatInteger(std::int32_t v);

// A plain decimal number: optional blanks, an optional sign, digits with at most one decimal point
// (at least one digit), optional blanks, nothing else. No exponents, no "nan" or "inf", no hex.
// Empty when the text is not such a number or lies beyond the float range.
std::optional<float> parsePlainDecimal(std::string_view text);
// The integer part (toward zero) of a plain decimal, read from its digits (not through a float),
// saturated to the 32-bit range.
std::optional<std::int32_t> parsePlainInteger(std::string_view text);

// The lenient readings of a text form: the number the text begins with (after blanks), whatever
// follows it. A decimal has an optional sign and digits with at most one point ("2.5abc" reads 2.5,
// "3,5" reads 3); an integer has an optional sign and digits ("24.9" reads 24, saturated to the
// 32-bit range). A text that does not begin with a number, or whose number lies beyond the float
// range, reads as 0.
float leadingDecimal(std::string_view text);
std::int32_t leadingInteger(std::string_view text);

}  // namespace parameters
