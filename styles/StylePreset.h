// A resolved style preset: the parameter dictionary of one look, in catalogue order, each key once.
// Values keep their two kinds apart: a number (a flag's 0 or 1, or a normalised value written as a
// bare number) or a text in the key's text form ("0.5000000", "6", "GPU4").
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "parameters/AdjustmentTarget.h"

namespace styles {

// Views into data that lives for the whole process (the compiled-in tables, the vocabulary and the
// table of default texts).
using PresetValue = std::variant<float, std::string_view>;

struct PresetEntry {
    std::string_view key;
    PresetValue value;
    std::uint16_t catalogueIndex;  // position of the key in the catalogue
};

class StylePreset {
public:
    StylePreset(std::string_view className, std::string_view title, bool listed, bool internal,
                std::vector<PresetEntry> entries)
        : className_(className),
          title_(title),
          listed_(listed),
          internal_(internal),
          entries_(std::move(entries)) {}

    std::string_view className() const { return className_; }
    // The style-list title of a listed look; empty for every other preset.
    std::string_view title() const { return title_; }
    bool isListed() const { return listed_; }
    // A building block of other presets (shared values, a key set), never offered as a look.
    bool isInternal() const { return internal_; }

    std::span<const PresetEntry> entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // The value of a key, or null when the preset does not name it.
    const PresetValue* find(std::string_view key) const;

    // The dictionary the style model applies (texts copied).
    parameters::AdjustmentDictionary dictionary() const;

private:
    std::string_view className_;
    std::string_view title_;
    bool listed_;
    bool internal_;
    std::vector<PresetEntry> entries_;
};

}  // namespace styles
