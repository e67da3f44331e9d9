#include "parameters/ParameterAssignment.h"

#include "parameters/ParameterMath.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

namespace parameters {

namespace {
std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string expectation(const Parameter& p) {
    switch (p.text()) {
        case TextForm::Option: {
            std::string names;
            for (std::string_view name : p.options()->names) {
                if (!names.empty()) names += ", ";
                names += quoted(name);
            }
            return "one of " + names;
        }
        case TextForm::Integer:
        case TextForm::IntegerLead:
        case TextForm::Step2:
        case TextForm::Step2Lead:
            return "an integer";
        default:
            return "a decimal number such as 0.5";
    }
}
}  // namespace

std::optional<ParameterAssignment> parseParameterAssignment(std::string_view argument, std::string& error) {
    std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        error = "expected NAME=TEXT, got " + quoted(argument);
        return std::nullopt;
    }
    std::string_view name = trimmed(argument.substr(0, equals));
    std::string_view text = trimmed(argument.substr(equals + 1));
    const Parameter* p = findParameter(name);
    if (!p) {
        error = "unknown parameter name " + quoted(name);
        return std::nullopt;
    }
    if (p->kind() == Kind::Flag) {
        auto number = parsePlainDecimal(text);
        if (!number || (*number != 0.0f && *number != 1.0f)) {
            error = "the flag " + quoted(name) + " takes 0 or 1, not " + quoted(text);
            return std::nullopt;
        }
        return ParameterAssignment{std::string(name), *number};
    }
    auto value = parseValueStrict(*p, text);
    if (!value) {
        error = quoted(text) + " is not a value of " + quoted(name) + ": expected " + expectation(*p);
        return std::nullopt;
    }
    if (!isWithinRange(*p, *value)) {
        error = quoted(text) + " is outside the range " + rangeText(*p) + " of " + quoted(name);
        return std::nullopt;
    }
    return ParameterAssignment{std::string(name), *value};
}

}  // namespace parameters
