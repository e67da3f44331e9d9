#include "parameters/ParameterText.h"

#include <cmath>
#include <limits>

#include "parameters/ParameterMath.h"

namespace parameters {

namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

bool isToneMap(const Parameter& p) {
    return p.definition->options == OptionListId::CaPostToneMap;
}

std::optional<std::string> describeOption(const Parameter& p, float x) {
    const OptionList* list = p.options();
    const Range& r = p.range();
    // Indices below the list only need to stay below it; trunc runs toward zero.
    std::int32_t i = truncLimited(std::fma(r.max - r.min + 1.0f, x, r.min), list->first - 1, list->last());
    std::optional<std::string_view> name = list->name(i);
    if (!name && isToneMap(p)) name = list->name(0);  // an index outside the table reads as "None"
    if (!name) return std::nullopt;
    return std::string(*name);
}

std::string describeInteger(const Range& r, float x) {
    std::int32_t top = truncLimited(r.max, kIntMin, std::numeric_limits<std::int32_t>::max());
    return formatInteger(truncLimited(std::fma(r.max - r.min + 1.0f, x, r.min), kIntMin, top));
}

std::string describeStep2(const Range& r, float x) {
    std::int32_t top = truncLimited(r.max, kIntMin, std::numeric_limits<std::int32_t>::max());
    float steps = std::fma(r.max - r.min, 0.5f, 1.0f) * x;
    // Keep the step count where 2 * steps + min stays a float far inside the integer range.
    float s = std::trunc(std::fmax(std::fmin(steps, 1.0e9f), -1.0e9f));
    return formatInteger(truncLimited(r.min + 2.0f * s, kIntMin, top));
}

// The integer a numeric text stands for: the leading integer for the keys that read one, else the
// leading number truncated toward zero. `ok` tells whether the whole text is a plain number.
float integerOfText(const Parameter& p, std::string_view text, bool& ok) {
    ok = parsePlainDecimal(text).has_value();
    if (p.text() == TextForm::IntegerLead || p.text() == TextForm::Step2Lead)
        return static_cast<float>(leadingInteger(text));
    return static_cast<float>(truncLimited(leadingDecimal(text), kIntMin, std::numeric_limits<std::int32_t>::max()));
}

// The normalised value of a real in own units. The plain quotient (v - min) / (max - min) can land a
// unit or two in the last place away from a value that maps back to v, so that the text of a value
// would not survive a parse and describe. Among the few floats next to the quotient, take the nearest
// one that the setter and the describe rule map back to exactly v; failing that, the nearest one
// that describes as v does; failing that, the quotient.
float normalizedForReal(float v, const Range& r) {
    const float quotient = normalizedFromReal(v, r.min, r.max);
    if (!std::isfinite(quotient)) return quotient;
    auto mapped = [&](float x) { return std::fma(x, r.max - r.min, r.min); };
    if (mapped(quotient) == v) return quotient;
    const std::string text = formatSevenDecimals(v);
    float byText = quotient;
    bool textFound = formatSevenDecimals(mapped(quotient)) == text;
    float below = quotient, above = quotient;
    for (int step = 0; step < 8; ++step) {
        below = std::nextafter(below, -std::numeric_limits<float>::infinity());
        above = std::nextafter(above, std::numeric_limits<float>::infinity());
        for (float x : {below, above}) {
            if (mapped(x) == v) return x;
            if (!textFound && formatSevenDecimals(mapped(x)) == text) {
                byText = x;
                textFound = true;
            }
        }
    }
    return byText;
}

// The parse rules: a numeric text reads its leading number. `ok` reports whether the whole text is
// one (the strict parse refuses the rest).
float parseRule(const Parameter& p, std::string_view text, bool& ok) {
    const Range& r = p.range();
    ok = true;
    switch (p.text()) {
        case TextForm::None:
            ok = false;
            return 0.0f;
        case TextForm::Option: {
            const OptionList* list = p.options();
            auto i = list->index(text);
            if (!i) {
                ok = false;
                return 0.0f;
            }
            return normalizedFromInteger(static_cast<float>(*i), r.min, r.max);
        }
        case TextForm::Integer:
        case TextForm::IntegerLead:
            return normalizedFromInteger(integerOfText(p, text, ok), r.min, r.max);
        case TextForm::Step2:
        case TextForm::Step2Lead:
            return normalizedFromStep2(integerOfText(p, text, ok), r.min, r.max);
        case TextForm::Real:
            ok = parsePlainDecimal(text).has_value();
            return normalizedForReal(leadingDecimal(text), r);
        case TextForm::Unit:
            ok = parsePlainDecimal(text).has_value();
            return leadingDecimal(text);
    }
    ok = false;
    return 0.0f;
}

}  // namespace

std::optional<std::string> describeValue(std::string_view key, float x) {
    if (!std::isfinite(x)) return std::nullopt;
    const Parameter* p = findParameter(key);
    if (!p || p->text() == TextForm::None) return formatSixDecimals(x);
    const Range& r = p->range();
    switch (p->text()) {
        case TextForm::Option:
            return describeOption(*p, x);
        case TextForm::Integer:
        case TextForm::IntegerLead:
            return describeInteger(r, x);
        case TextForm::Step2:
        case TextForm::Step2Lead:
            return describeStep2(r, x);
        case TextForm::Real: {
            float v = std::fma(x, r.max - r.min, r.min);
            if (!std::isfinite(v)) return std::nullopt;
            return formatSevenDecimals(v);
        }
        case TextForm::Unit:
        case TextForm::None:
            break;
    }
    return formatSevenDecimals(x);
}

float parseValue(std::string_view key, std::string_view text) {
    const Parameter* p = findParameter(key);
    return p ? parseValue(*p, text) : 0.0f;
}

float parseValue(const Parameter& parameter, std::string_view text) {
    bool ok = false;
    return parseRule(parameter, text, ok);  // what does not convert reads as the number 0, or 0 itself
}

std::optional<float> parseValueStrict(const Parameter& parameter, std::string_view text) {
    bool ok = false;
    float value = parseRule(parameter, text, ok);
    if (!ok) return std::nullopt;
    return value;
}

bool isWithinRange(const Parameter& parameter, float x) {
    if (!std::isfinite(x)) return false;
    if (parameter.kind() == Kind::Real) {
        const Range& r = parameter.range();
        const float v = realFromNormalized(x, r.min, r.max);
        return v >= std::fmin(r.min, r.max) && v <= std::fmax(r.min, r.max);
    }
    return x >= 0.0f && x <= 1.0f;
}

float heldToRange(const Parameter& parameter, float x) {
    if (isWithinRange(parameter, x)) return x;
    if (!(x > 0.0f)) return 0.0f;  // NaN and values below the range
    return 1.0f;
}

std::string rangeText(const Parameter& parameter) {
    const Range& r = parameter.range();
    switch (parameter.kind()) {
        case Kind::Real:
            return formatSixDecimals(r.min) + ".." + formatSixDecimals(r.max);
        case Kind::Choice:
        case Kind::Integer:
        case Kind::Step2:
            return formatInteger(truncLimited(r.min, kIntMin, std::numeric_limits<std::int32_t>::max())) + ".." +
                   formatInteger(truncLimited(r.max, kIntMin, std::numeric_limits<std::int32_t>::max()));
        case Kind::Flag:
        case Kind::Unit:
            break;
    }
    return "0..1";
}

}  // namespace parameters
