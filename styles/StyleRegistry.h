// The looks of the program by class name: the listed looks of the style list, with their titles and
// in list order, and the variant looks, which are reached by class name only. Every look is a preset
// of the compiled-in tables (styles/data), parsed on first use; the tables' listed rows are the
// style list.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "parameters/AdjustmentStyle.h"
#include "styles/PresetLibrary.h"
#include "styles/StylePreset.h"

namespace styles {

// The style list: titles and class names, in list order.
std::span<const ListedLook> listedLooks();

// The library of the compiled-in tables (made on first use, kept for the life of the process).
const PresetLibrary& presetLibrary();

// A look by class name (listed or variant), resolved; null for an unknown name and for the
// internal building blocks.
const StylePreset* findLook(std::string_view className);
// A look by style-list title ("Marker") or by class name.
const StylePreset* findLookByTitleOrClass(std::string_view text);
// The variant looks' class names, in table order.
std::vector<std::string_view> variantClassNames();

// Registers the style list and every look's dictionary with the style model under its class name,
// so that its style list is this one and a parameters::PresetStyle of that class answers it. Safe
// to call more than once.
void registerStylePresets();
// A style object for a look: its list title for a listed look, its class name otherwise; null for
// a name that is no look. Registers the presets first.
std::unique_ptr<parameters::AdjustmentStyle> makeStyle(std::string_view className);

}  // namespace styles
