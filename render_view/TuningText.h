// Tuning text: the engine's parameters as text, one line per parameter in the form of the look
// dictionaries' entries, so that a hand-tuned look can be pasted into a style and loaded back.
//   number form: @"NAME" : @0.250000f,     (the normalised value with six decimals)
//   text form:   @"NAME" : @"TEXT",        (the parameter's text form: a real, an integer or a choice)
// Loading also takes a plain "NAME : NUMBER" line. Loading is checked: the text has a size cap,
// only finite numbers load and are held to 0..1 (a number too small for a double reads as 0, one
// too large for it is refused as out of range), quoted texts go through the parameter's
// text-to-value conversion, and every line that does not load is reported with its reason, its
// name and value quoted cut to a readable length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace parameters {
class AdjustmentTarget;
}

namespace render_view {

// Texts longer than this are not loaded at all (the whole catalogue in text form is ~120 KB).
inline constexpr std::size_t kTuningTextLimit = 1u << 20;

// The most bytes of a name or value a report quotes; a longer one is cut (at a character's start)
// and marked with an ellipsis and its full length.
inline constexpr std::size_t kQuotedBytes = 80;

// One line of each form, ended by a line feed. Numbers are written without the locale.
std::string tuningNumberLine(std::string_view name, float value);
std::string tuningTextLine(std::string_view name, std::string_view text);

// Whether a text is a digit 0 or 1, a point and exactly six digits (the text form of an On/Off
// parameter, which the export writes in number form).
bool isSixDecimalUnit(std::string_view text);

// Number form of every name, values read through the target, in the order given.
std::string tuningNumberText(const std::vector<std::string>& names, parameters::AdjustmentTarget& target);
// Export form: the number form where the value's text form is a six-decimal unit (and where a value
// has no text form), the text form otherwise.
std::string tuningExportText(const std::vector<std::string>& names, parameters::AdjustmentTarget& target);

// One parameter value read from a text, ready to set.
struct TuningEntry {
    std::string name;
    float value = 0.0f;
};

// Why a line did not load (or loaded changed): line numbers count from 1.
struct TuningProblem {
    int line = 0;
    std::string name;  // empty when the line gave none
    std::string reason;
    bool skipped = true;  // false for a value that loaded held to 0..1
};

struct TuningParse {
    std::vector<TuningEntry> entries;  // in text order
    std::vector<TuningProblem> problems;
    bool tooLarge = false;  // the text exceeded the cap; nothing was read
};

// Reads a tuning text without setting anything. Empty lines are passed over silently; every other
// line that does not give a known parameter and a value is reported. A number outside 0..1 is
// held to the nearest end and reported as "held to 0..1" while still loading.
TuningParse parseTuningText(std::string_view text);

// Parses and sets every entry through the target (each write marks the engine for redraw).
TuningParse loadTuningText(std::string_view text, parameters::AdjustmentTarget& target);

// Every occurrence of `from` replaced by `to`, left to right, never rescanning replaced text. An
// empty `from` replaces nothing.
std::string replacedText(std::string_view text, std::string_view from, std::string_view to);

// "3 loaded, 2 skipped: line 4 \"Foo\": unknown parameter; ..." for the panel's alert (at most
// `listed` problems, names quoted cut to kQuotedBytes).
std::string tuningSummary(const TuningParse& parse, std::size_t listed = 5);

}  // namespace render_view
