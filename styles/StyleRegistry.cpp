#include "styles/StyleRegistry.h"

#include <string>

namespace styles {

const PresetLibrary& presetLibrary() {
    static const PresetLibrary* const library = new PresetLibrary(compiledPresetSources());
    return *library;
}

std::span<const ListedLook> listedLooks() { return presetLibrary().listed(); }

const StylePreset* findLook(std::string_view className) {
    const StylePreset* preset = presetLibrary().find(className);
    return preset && !preset->isInternal() ? preset : nullptr;
}

const StylePreset* findLookByTitleOrClass(std::string_view text) {
    for (const ListedLook& look : listedLooks()) {
        if (look.title == text) return findLook(look.className);
    }
    return findLook(text);
}

std::vector<std::string_view> variantClassNames() {
    std::vector<std::string_view> names;
    for (std::string_view name : presetLibrary().lookNames()) {
        bool listed = false;
        for (const ListedLook& look : listedLooks()) listed = listed || look.className == name;
        if (!listed) names.push_back(name);
    }
    return names;
}

void registerStylePresets() {
    static const bool registered = [] {
        parameters::registerListedStyles(listedLooks());
        for (std::string_view name : presetLibrary().lookNames()) {
            parameters::registerStylePreset(std::string(name), [name] {
                const StylePreset* preset = findLook(name);
                return preset ? preset->dictionary() : parameters::AdjustmentDictionary{};
            });
        }
        return true;
    }();
    (void)registered;
}

std::unique_ptr<parameters::AdjustmentStyle> makeStyle(std::string_view className) {
    const StylePreset* preset = findLook(className);
    if (!preset) return nullptr;
    registerStylePresets();
    const std::string_view title = preset->isListed() ? preset->title() : preset->className();
    return std::make_unique<parameters::PresetStyle>(std::string(preset->className()), std::string(title));
}

}  // namespace styles
