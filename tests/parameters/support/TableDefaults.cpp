/*
 * Expands the parameter table into one default per key and checks what a getter reports against
 * it. The table's rows and option lists are pasted in through macros as static vectors, then
 * expand() turns them once into full key names, with layer and channel prefixes, ranges and option
 * names. tableDefaults() hands out that single list. holdsTableDefault() compares the number
 * first, through normalized(), and then the text, by the form the row asks for.
 */
#include "tests/parameters/support/TableDefaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "parameters/AdjustmentRanges.h"
#include "parameters/ParameterMath.h"

namespace testing_support {
namespace {

using parameters::Kind;
using parameters::TextForm;

// One option list: names[0] belongs to the value first, names[1] to first + 1 and so on. With
// first 1 and three names, the value 3 picks names[2].
struct Options {
    std::string_view id;
    int first;
    std::vector<std::string_view> names;
};

// Each list in the options file becomes one entry whose id is the macro argument turned into a
// string. The vector is built on the first call and kept, so the references and views taken from
// it stay valid.
const std::vector<Options>& optionLists() {
    static const std::vector<Options> lists{
#define QP_OPTIONS(id, first, ...) {#id, first, {__VA_ARGS__}},
#include "parameters/ParameterOptions.def"
#undef QP_OPTIONS
    };
    return lists;
}

// Returns nothing when no list has the id, but a readable placeholder when the list exists and the
// value lies outside it. The placeholder then appears in the failure message as the table's
// default. The value is cut to a whole number before first is taken off.
std::optional<std::string> optionName(std::string_view id, float value) {
    for (const Options& list : optionLists()) {
        if (list.id != id) continue;
        const int index = static_cast<int>(value) - list.first;
        if (index < 0 || index >= static_cast<int>(list.names.size())) return "(no option " + std::to_string(int(value)) + ")";
        return std::string(list.names[static_cast<std::size_t>(index)]);
    }
    return std::nullopt;
}

struct Span {
    float min;
    float max;
};
// Takes the limits from a shared range row, where Local writes them out in the table itself and
// Identity stands for 0 to 1. The row macros paste the range column in as an expression, so these
// names are part of the table's notation.
Span Row(int row) {
    return {adjustmentRanges[static_cast<std::size_t>(row)].min, adjustmentRanges[static_cast<std::size_t>(row)].max};
}
Span Local(int min, int max) {
    return {float(min), float(max)};
}
Span Identity() {
    return {0.0f, 1.0f};
}

// Defaults in the order Color, Edge, Mask. Global and layer rows have one default, which the row
// macros put in values[0] with zeros behind it.
struct ChannelDefaults {
    float values[3];
    bool layer0Only;
};
ChannelDefaults Each(float color, float edge, float mask) {
    return {{color, edge, mask}, false};
}
ChannelDefaults Layer0Only(float color, float edge, float mask) {
    return {{color, edge, mask}, true};
}

// One row of the table as it is written.
struct TableRow {
    std::string_view name;
    char scope;  // 'g' global, 'l' layer, 'c' channel
    // Bits of C, E and M; 0 for global and layer rows, which have no channels.
    unsigned channels;
    Kind kind;
    Span range;
    ChannelDefaults defaults;
    TextForm text;
    // The options column as text, looked up as Options::id when the text form is Option.
    std::string_view options;
};

// Bit n stands for channel n in ChannelDefaults::values and in kChannelWords, so the three orders
// must change together. C | M is 5, which expand() reads as channels 0 and 2.
constexpr unsigned C = 1, E = 2, M = 4;

// The macros name all columns of a row but keep only those a default needs; test, path, effect,
// aux and binding are dropped. A column added to the table has to be added to these parameter
// lists too.
const std::vector<TableRow>& rows() {
    static const std::vector<TableRow> table{
#define QP_GLOBAL_SPLIT
#define QP_LAYER_SPLIT
#define QP_GLOBAL(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    {key, 'g', 0, Kind::kind, range, Each(def, 0, 0), TextForm::text, #options},
#define QP_LAYER(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    {key, 'l', 0, Kind::kind, range, Each(def, 0, 0), TextForm::text, #options},
#define QP_CHANNEL(key, channels, kind, range, test, defaults, text, options, path, effect, aux, binding) \
    {key, 'c', channels, Kind::kind, range, defaults, TextForm::text, #options},
#include "parameters/ParameterTable.def"
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef QP_GLOBAL_SPLIT
#undef QP_LAYER_SPLIT
    };
    return table;
}

TableDefault entry(const TableRow& row, std::string key, float value) {
    TableDefault d{std::move(key), row.kind, row.text, row.range.min, row.range.max, value, std::nullopt};
    if (row.text == TextForm::Option) d.option = optionName(row.options, value);
    return d;
}

// Global rows need a pass of their own to come before all layers. Within a layer the rows keep the
// table's order: a channel row with C | M gives "Layer1 Color ..." and "Layer1 Mask ..." next to
// each other before the next row is read.
std::vector<TableDefault> expand() {
    static constexpr const char* kChannelWords[] = {"Color", "Edge", "Mask"};
    std::vector<TableDefault> all;
    for (const TableRow& row : rows()) {
        if (row.scope == 'g') all.push_back(entry(row, std::string(row.name), row.defaults.values[0]));
    }
    for (int layer = 0; layer < parameters::kLayerCount; ++layer) {
        const std::string prefix = "Layer" + std::to_string(layer) + " ";
        for (const TableRow& row : rows()) {
            if (row.scope == 'l') all.push_back(entry(row, prefix + std::string(row.name), row.defaults.values[0]));
            if (row.scope != 'c') continue;
            for (int channel = 0; channel < 3; ++channel) {
                if (!(row.channels & (1u << channel))) continue;
                // Switches that start on in Layer0 only start off in every other layer.
                const float value =
                    row.defaults.layer0Only && layer != 0 ? 0.0f : row.defaults.values[channel];
                all.push_back(entry(row, prefix + kChannelWords[channel] + " " + std::string(row.name), value));
            }
        }
    }
    return all;
}

// The whole text has to be a number: "0.5x", " 0.5" and an empty text give nothing. from_chars
// ignores the locale, so the decimal sign is always a point.
std::optional<double> numberOf(const std::string& text) {
    double v = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

float TableDefault::normalized() const {
    switch (kind) {
        case Kind::Flag:
            return value != 0.0f ? 1.0f : 0.0f;
        case Kind::Choice:
        case Kind::Integer:
            return parameters::normalizedFromInteger(value, min, max);
        case Kind::Step2:
            return parameters::normalizedFromStep2(value, min, max);
        case Kind::Real:
            return parameters::normalizedFromReal(value, min, max);
        case Kind::Unit:
            return value;
    }
    // Reached only by a kind that is not listed above. Without a default label, the compiler can
    // warn when a new enumerator has no case.
    return 0.0f;
}

const std::vector<TableDefault>& tableDefaults() {
    static const std::vector<TableDefault> all = expand();
    return all;
}

::testing::AssertionResult holdsTableDefault(const TableDefault& row, float reported,
                                             const std::optional<std::string>& text) {
    // Compared exactly, with no tolerance. A reported NaN differs from everything and so fails
    // here.
    if (reported != row.normalized()) {
        return ::testing::AssertionFailure() << row.key << " reads " << reported << ", the table's default "
                                             << row.value << " reads " << row.normalized();
    }
    if (row.text == TextForm::None) return ::testing::AssertionSuccess();  // flags travel as numbers
    if (!text) return ::testing::AssertionFailure() << row.key << " has no text for its default";
    if (row.text == TextForm::Option) {
        // The text is known to be present here, so a row whose option list was not found, with an
        // empty option, can never match.
        if (text == row.option) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << row.key << " reads \"" << *text << "\", the table's default is \""
                                             << row.option.value_or("(no option list)") << "\"";
    }
    // The number texts: integers exactly, reals in own units and unit values as they are, within
    // what the seven decimals and the trip through the normalised value keep.
    const std::optional<double> number = numberOf(*text);
    const bool integer = row.text != TextForm::Real && row.text != TextForm::Unit;
    // A Unit text shows the normalised value, the other number texts the value in own units.
    const double expected = row.text == TextForm::Unit ? double(row.normalized()) : double(row.value);
    // Scales with the larger end of the range but never drops below 1e-6: a range of 0 to 360
    // allows 3.6e-4, a range of 0 to 1 allows 1e-6.
    const double tolerance =
        integer ? 0.0 : 1e-6 * std::max({1.0, std::fabs(double(row.min)), std::fabs(double(row.max))});
    if (number && std::fabs(*number - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << row.key << " reads \"" << *text << "\", the table's default is "
                                         << expected;
}

}  // namespace testing_support
