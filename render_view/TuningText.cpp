/*
 * Turns engine parameter values into lines of text and reads such text back into checked values.
 * Writing asks the target for each value and appends one finished line per name. Reading takes one
 * line at a time: it is split into a raw name and value, the name is looked up in the vocabulary,
 * the value becomes a finite double held to 0..1, and the result is kept as an entry. A line that
 * fails at some stage leaves a problem instead, and reading goes on with the next. Setting starts
 * only after the whole text is parsed, and no state is kept between calls.
 */
#include "render_view/TuningText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

namespace render_view {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string sixDecimals(float value) {
    char buffer[64];
    // The largest float has 39 digits before the point, so with sign, point and six decimals at
    // most 47 characters are written and 64 suffice. to_chars adds no terminating zero, which is
    // why the string is built up to result.ptr.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// What a line holds before its name is looked up.
struct RawLine {
    // Both views point into the line being split, so they are valid only as long as the caller's
    // text. The value may still carry its "f" and comma when it is not quoted.
    std::string_view name;
    std::string_view value;
    bool quoted = false;
};

// The value's end: an optional "f" after a number, then an optional comma, then nothing.
bool onlyEndingLeft(std::string_view rest, bool afterNumber) {
    rest = trimmed(rest);
    // The order is fixed: "f," and "f ," pass, ",f" does not. After a quoted value an "f" counts
    // as stray text.
    if (afterNumber && !rest.empty() && rest.front() == 'f') rest.remove_prefix(1);
    rest = trimmed(rest);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    return trimmed(rest).empty();
}

// Whether a decimal number text that lies beyond a double's range is too small rather than too
// large: the place of its first non-zero digit, moved by the written exponent, is at or below the
// first place after the point.
bool isTooSmall(std::string_view number) {
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    long long whole = 0;            // digits before the point from the first non-zero one on
    long long zerosAfterPoint = 0;  // zeros between the point and the first non-zero digit
    bool point = false;
    bool nonZero = false;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (!nonZero && c == '0') {
            if (point) ++zerosAfterPoint;
            continue;
        }
        nonZero = true;
        if (!point) ++whole;
    }
    if (!nonZero) return true;
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        // The cap keeps a long run of exponent digits from overflowing. It lies far above the
        // digit count of a text within the size limit, so capping cannot change the sign of the
        // sum below.
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
            exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1'000'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    // "1e-400" gives 1 - 400 = -399 and is too small; "0.001e400" has two zeros after the point,
    // gives -2 + 400 = 398 and is too large.
    return (whole > 0 ? whole : -zerosAfterPoint) + exponent <= 0;
}

// The number at the start of `text` and where it ends, or nothing. A number too small for a double
// reads as 0; one too large as the infinity of its sign, with `tooLarge` set.
std::optional<std::pair<double, std::size_t>> leadingNumber(std::string_view text, bool& tooLarge) {
    double value = 0.0;
    tooLarge = false;
    // from_chars skips no blanks and takes no leading "+", so "+0.5" is not a number here. It does
    // accept "inf" and "nan", which parseTuningText has to turn away itself.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(result.ptr - text.data());
    // from_chars gives the same error for both ends of the range and leaves value untouched, so
    // the written digits must decide which end it was.
    if (result.ec == std::errc::result_out_of_range) {
        if (isTooSmall(text.substr(0, length))) {
            value = 0.0;
        } else {
            tooLarge = true;
            value = text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
        }
    }
    return std::make_pair(value, length);
}

// A name or value as an alert quotes it: at most kQuotedBytes bytes (never cutting a character
// apart), marked with an ellipsis and the full length when cut.
std::string quoted(std::string_view text) {
    if (text.size() <= kQuotedBytes) return std::string(text);
    // text[end] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
    // back: a three-byte character at bytes 79 to 81 is left out whole, and 79 bytes are kept.
    std::size_t end = kQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
}

// Splits a line into name and value text; a reason when the line has neither form.
std::optional<RawLine> splitLine(std::string_view line, std::string& reason) {
    const auto fail = [&reason](const char* why) -> std::optional<RawLine> {
        reason = why;
        return std::nullopt;
    };
    RawLine raw;
    // The line must be trimmed and not empty, since front() is read unchecked; parseTuningText
    // sees to both.
    if (line.front() == '@') {
        // @"NAME" : @VALUE,
        if (line.size() < 2 || line[1] != '"') return fail("expected @\"NAME\"");
        // There is no escaping: the next quote ends the name, and likewise a quoted value below.
        const std::size_t close = line.find('"', 2);
        if (close == std::string_view::npos) return fail("unterminated name");
        raw.name = line.substr(2, close - 2);
        std::string_view rest = trimmed(line.substr(close + 1));
        if (rest.empty() || rest.front() != ':') return fail("expected \" : \" after the name");
        rest = trimmed(rest.substr(1));
        if (rest.empty() || rest.front() != '@') return fail("expected @ before the value");
        rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '"') {
            const std::size_t end = rest.find('"', 1);
            if (end == std::string_view::npos) return fail("unterminated text value");
            raw.value = rest.substr(1, end - 1);
            raw.quoted = true;
            if (!onlyEndingLeft(rest.substr(end + 1), false))
                return fail("unexpected text after the value");
            return raw;
        }
        // The number's ending is not checked here, because where the number stops is known only
        // after leadingNumber has read it.
        raw.value = rest;
        return raw;
    }
    // NAME : NUMBER
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find(':', colon + 1) != std::string_view::npos)
        return fail("expected one \":\" between name and value");
    raw.name = trimmed(line.substr(0, colon));
    raw.value = trimmed(line.substr(colon + 1));
    return raw;
}

}  // namespace

std::string tuningNumberLine(std::string_view name, float value) {
    std::string line = "@\"";
    line.append(name).append("\" : @").append(sixDecimals(value)).append("f,\n");
    return line;
}

std::string tuningTextLine(std::string_view name, std::string_view text) {
    std::string line = "@\"";
    line.append(name).append("\" : @\"").append(text).append("\",\n");
    return line;
}

bool isSixDecimalUnit(std::string_view text) {
    // Only the shape is tested, so "1.500000" passes as well. That does no harm to the export,
    // which writes the number from the value and not from this text.
    if (text.size() != 8 || (text[0] != '0' && text[0] != '1') || text[1] != '.') return false;
    return std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string tuningNumberText(const std::vector<std::string>& names, parameters::AdjustmentTarget& target) {
    std::string text;
    for (const std::string& name : names) text += tuningNumberLine(name, target.getAdjustment(name));
    return text;
}

std::string tuningExportText(const std::vector<std::string>& names, parameters::AdjustmentTarget& target) {
    std::string text;
    for (const std::string& name : names) {
        const float value = target.getAdjustment(name);
        const std::optional<std::string> description = target.adjustmentValueDescription(name, value);
        // The missing description must be tested first, as the second test dereferences it.
        if (!description || isSixDecimalUnit(*description)) {
            text += tuningNumberLine(name, value);
        } else {
            text += tuningTextLine(name, *description);
        }
    }
    return text;
}

TuningParse parseTuningText(std::string_view text) {
    TuningParse parse;
    if (text.size() > kTuningTextLimit) {
        parse.tooLarge = true;
        parse.problems.push_back({0, {}, "text longer than " + std::to_string(kTuningTextLimit) + " bytes"});
        return parse;
    }
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::string_view rawLine = text.substr(0, feed);
        // The last line needs no line feed: the rest then becomes empty and the loop ends.
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        // Counted before blank lines are skipped, so reported numbers match the lines of the text
        // as the user sees it.
        ++lineNumber;
        const std::string_view line = trimmed(rawLine);
        if (line.empty()) continue;

        std::string reason;
        const std::optional<RawLine> raw = splitLine(line, reason);
        if (!raw) {
            parse.problems.push_back({lineNumber, {}, reason});
            continue;
        }
        const std::string name(raw->name);
        const parameters::Parameter* parameter = parameters::findParameter(name);
        if (parameter == nullptr) {
            parse.problems.push_back({lineNumber, name, "unknown parameter"});
            continue;
        }
        double value = 0.0;
        if (raw->quoted) {
            const std::optional<float> converted = parameters::parseValueStrict(*parameter, raw->value);
            if (!converted) {
                parse.problems.push_back(
                    {lineNumber, name, "\"" + quoted(raw->value) + "\" does not convert"});
                continue;
            }
            value = *converted;
        } else {
            bool tooLarge = false;
            const std::optional<std::pair<double, std::size_t>> number = leadingNumber(raw->value, tooLarge);
            // For "0.25f," the number ends after four characters and "f," is left to check;
            // "0.25x" is refused as a whole and not read as 0.25.
            if (!number || !onlyEndingLeft(raw->value.substr(number->second), true)) {
                parse.problems.push_back({lineNumber, name, "value is not a number"});
                continue;
            }
            if (tooLarge) {
                parse.problems.push_back({lineNumber, name, "value is out of range"});
                continue;
            }
            value = number->first;
        }
        // Must come before the range test: comparisons with NaN are false, so it would pass as
        // being in range.
        if (!std::isfinite(value)) {
            parse.problems.push_back({lineNumber, name, "value is not finite"});
            continue;
        }
        // Applies to quoted values too. A 1.5 yields an entry of 1.0 and also a problem with
        // skipped false, so one line can appear in both lists. Clamping before the cast below also
        // keeps a double such as 1e300 from being narrowed to a float that cannot hold it.
        if (value < 0.0 || value > 1.0) {
            value = std::clamp(value, 0.0, 1.0);
            parse.problems.push_back({lineNumber, name, "held to 0..1", false});
        }
        parse.entries.push_back({name, static_cast<float>(value)});
    }
    return parse;
}

TuningParse loadTuningText(std::string_view text, parameters::AdjustmentTarget& target) {
    TuningParse parse = parseTuningText(text);
    // A name given twice has two entries and is set twice, the later line last.
    for (const TuningEntry& entry : parse.entries) target.setAdjustment(entry.name, entry.value);
    return parse;
}

std::string replacedText(std::string_view text, std::string_view from, std::string_view to) {
    // An empty search text would match at start without ever moving it forward, and the loop would
    // not end.
    if (from.empty()) return std::string(text);
    std::string result;
    std::size_t start = 0;
    // The search runs over the source and not the result, so replacing "a" by "aa" ends. Matches
    // do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        result.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

std::string tuningSummary(const TuningParse& parse, std::size_t listed) {
    std::string summary = std::to_string(parse.entries.size()) + " loaded";
    std::size_t skipped = 0;
    // Held values are not counted as skipped, since they are already among the loaded ones, but
    // they are still listed below.
    for (const TuningProblem& problem : parse.problems)
        if (problem.skipped) ++skipped;
    if (skipped > 0) summary += ", " + std::to_string(skipped) + " skipped";
    for (std::size_t i = 0; i < parse.problems.size() && i < listed; ++i) {
        const TuningProblem& problem = parse.problems[i];
        summary += i == 0 ? "\n" : "; ";
        if (problem.line > 0) summary += "line " + std::to_string(problem.line) + " ";
        if (!problem.name.empty()) summary += "\"" + quoted(problem.name) + "\" ";
        summary += problem.reason;
    }
    if (parse.problems.size() > listed) summary += "; ...";
    return summary;
}

}  // namespace render_view
