// Every resolved look against a list of 16,238 values its dictionary must carry, written down apart
// from the preset tables (tests/styles/data/stated-values.tsv): a wrong base, a change applied to
// the wrong layer or a value lost in resolving shows here as a look, a key and two values.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "styles/StyleRegistry.h"

namespace {

struct StatedValue {
    std::string look, key, value;  // value: "text" in quotes, a bare number, or (absent)
    int line = 0;
};

std::vector<StatedValue> readStatedValues(std::string& error) {
    std::ifstream in(QUILLORA_STATED_VALUES);
    if (!in) {
        error = "cannot read " QUILLORA_STATED_VALUES;
        return {};
    }
    std::vector<StatedValue> values;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) {
            error = "line " + std::to_string(number) + " is not look<TAB>key<TAB>value";
            return {};
        }
        values.push_back({line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1),
                          number});
    }
    return values;
}

// The value as the dictionary holds it, for the message.
std::string shown(const styles::PresetValue* value) {
    if (value == nullptr) return "(no entry)";
    if (const auto* text = std::get_if<std::string_view>(value)) return '"' + std::string(*text) + '"';
    return std::to_string(std::get<float>(*value));
}

bool matches(const styles::PresetValue& have, const std::string& stated) {
    if (stated.size() >= 2 && stated.front() == '"' && stated.back() == '"') {
        const auto* text = std::get_if<std::string_view>(&have);
        return text != nullptr && *text == std::string_view(stated).substr(1, stated.size() - 2);
    }
    const auto* number = std::get_if<float>(&have);
    float value = 0.0f;
    const auto result = std::from_chars(stated.data(), stated.data() + stated.size(), value);
    return number != nullptr && result.ec == std::errc() && result.ptr == stated.data() + stated.size() &&
           *number == value;
}

TEST(StatedValues, EveryResolvedLookCarriesTheValuesStatedForIt) {
    std::string error;
    const std::vector<StatedValue> values = readStatedValues(error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(values.size(), 16238u);

    int wrong = 0;
    std::string report;
    for (const StatedValue& v : values) {
        // Building blocks (internal presets) are checked too: the library resolves them by name.
        const styles::StylePreset* look = styles::presetLibrary().find(v.look);
        const styles::PresetValue* have = look != nullptr ? look->find(v.key) : nullptr;
        // "(absent)": the look leaves the key out (the engine default serves).
        const bool absent = v.value == "(absent)";
        if (look != nullptr && (absent ? have == nullptr : have != nullptr && matches(*have, v.value))) continue;
        if (++wrong <= 25) {
            report += "line " + std::to_string(v.line) + ": " + v.look + " \"" + v.key + "\" is " +
                      (look == nullptr ? std::string("(no such look)") : shown(have)) + ", stated " + v.value +
                      "\n";
        }
    }
    EXPECT_EQ(wrong, 0) << report;
}

}  // namespace
