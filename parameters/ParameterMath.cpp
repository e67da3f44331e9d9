#include "parameters/ParameterMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace parameters {

std::int32_t truncLimited(float v, std::int32_t lo, std::int32_t hi) {
    // lo and hi are exact in float for every range used here; the INT32 ends are powers of two.
    if (!(v >= static_cast<float>(lo))) return lo;  // also NaN
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<std::int32_t>(v);
}

namespace {
std::int32_t intOf(float v) {
    return truncLimited(v, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max());
}
}  // namespace

std::int32_t integerFromNormalized(float x, float min, float max) {
    float c = std::fma(max - min + 1.0f, x, min);
    return truncLimited(c, intOf(min), intOf(max));
}

std::int32_t step2FromNormalized(float x, float min, float max) {
    float steps = std::fma(max - min, 0.5f, 1.0f);
    float t = steps * x;
    // Limit the step count before truncating; any count outside 0..steps ends at min or max anyway.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > steps) t = steps;
    float c = min + 2.0f * std::trunc(t);
    return truncLimited(c, intOf(min), intOf(max));
}

float realFromNormalized(float x, float min, float max) {
    return std::fma(x, max - min, min);
}

float normalizedFromInteger(float v, float min, float max) {
    return (v + 0.5f - min) * (1.0f / (max - min + 1.0f));
}

float normalizedFromStep2(float v, float min, float max) {
    return std::fma(v - min, 0.5f, 0.5f) * (1.0f / std::fma(max - min, 0.5f, 1.0f));
}

float normalizedFromReal(float v, float min, float max) {
    return (v - min) / (max - min);
}

namespace {
constexpr std::int32_t kIntMinimum = std::numeric_limits<std::int32_t>::min();

std::string fixed(double v, int decimals) {
    char buffer[400];  // the longest double in fixed notation with six decimals fits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The number part of a plain decimal with the blanks around it removed; empty when the text is not
// one. `negative` tells the sign, the returned view has no sign.
std::optional<std::string_view> plainDigits(std::string_view text, bool& negative) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            if (++points > 1) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    return text;
}
}  // namespace

std::string formatSixDecimals(double v) {
    return fixed(v, 6);
}

std::string formatSevenDecimals(double v) {
    std::string text = fixed(v, 6);
    if (!text.empty()) text += '0';
    return text;
}

std::string formatInteger(std::int32_t v) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::optional<float> parsePlainDecimal(std::string_view text) {
    bool negative = false;
    auto digits = plainDigits(text, negative);
    if (!digits) return std::nullopt;
    float value = 0.0f;
    auto result =
        std::from_chars(digits->data(), digits->data() + digits->size(), value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != digits->data() + digits->size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::int32_t> parsePlainInteger(std::string_view text) {
    bool negative = false;
    auto digits = plainDigits(text, negative);
    if (!digits) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : *digits) {
        if (c == '.') break;
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), std::int64_t{1} << 32);
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value);
}

namespace {
// The leading number's text (without its sign; `negative` tells the sign): digits, and with
// `point` at most one decimal point; empty when the text does not begin with a digit or a point
// followed by one.
std::string_view leadingNumber(std::string_view text, bool point, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t begin = i;
    int digits = 0;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (point && c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits == 0) return {};
    return text.substr(begin, i - begin);
}
}  // namespace

float leadingDecimal(std::string_view text) {
    bool negative = false;
    const std::string_view digits = leadingNumber(text, true, negative);
    if (digits.empty()) return 0.0f;
    const float magnitude = parsePlainDecimal(digits).value_or(0.0f);
    return negative ? -magnitude : magnitude;
}

std::int32_t leadingInteger(std::string_view text) {
    bool negative = false;
    const std::string_view digits = leadingNumber(text, false, negative);
    if (digits.empty()) return 0;
    const std::int32_t magnitude = parsePlainInteger(digits).value_or(0);
    // The magnitude saturates at the largest positive value; the negative side reaches one further.
    if (negative) return magnitude == std::numeric_limits<std::int32_t>::max() ? kIntMinimum : -magnitude;
    return magnitude;
}

}  // namespace parameters
