// The variant looks: every one resolves (no missing base, no cycle, no unknown key), its values
// have the forms the engine reads, the one rule for a key given twice holds, and there are 369.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"
#include "styles/StyleRegistry.h"

namespace {

using styles::PresetLibrary;
using styles::PresetValue;

TEST(VariantLooks, ThereAre369AndEachResolves) {
    const std::vector<std::string> problems = styles::presetLibrary().resolveAll();
    std::string report;
    for (const std::string& p : problems) report += p + "\n";
    EXPECT_TRUE(problems.empty()) << report;

    const auto variants = styles::variantClassNames();
    EXPECT_EQ(variants.size(), 369u);
    EXPECT_EQ(std::set<std::string_view>(variants.begin(), variants.end()).size(), variants.size());
    for (std::string_view name : variants) {
        const styles::StylePreset* preset = styles::findLook(name);
        ASSERT_NE(preset, nullptr) << name;
        EXPECT_FALSE(preset->isListed()) << name;
        EXPECT_TRUE(preset->title().empty()) << name;
        EXPECT_GT(preset->size(), 0u) << name;
    }
}

TEST(VariantLooks, EveryValueHasAFormTheEngineReads) {
    for (std::string_view name : styles::variantClassNames()) {
        const styles::StylePreset& preset = *styles::findLook(name);
        for (const auto& entry : preset.entries()) {
            const parameters::Parameter* p = parameters::findParameter(entry.key);
            ASSERT_NE(p, nullptr) << name << ": " << entry.key;
            if (const float* x = std::get_if<float>(&entry.value)) {
                // A flag is 0 or 1; another number is a normalised value.
                if (p->kind() == parameters::Kind::Flag) {
                    EXPECT_TRUE(*x == 0.0f || *x == 1.0f) << name << ": " << entry.key << " = " << *x;
                } else {
                    EXPECT_TRUE(*x >= 0.0f && *x <= 1.0f) << name << ": " << entry.key << " = " << *x;
                }
                continue;
            }
            const std::string_view text = std::get<std::string_view>(entry.value);
            ASSERT_NE(p->kind(), parameters::Kind::Flag) << name << ": flag " << entry.key << " holds a text";
            const std::optional<float> x = parameters::parseValueStrict(*p, text);
            ASSERT_TRUE(x.has_value()) << name << ": " << entry.key << " = \"" << text << "\"";
            switch (p->text()) {
                case parameters::TextForm::Option:
                case parameters::TextForm::Integer:
                case parameters::TextForm::IntegerLead:
                case parameters::TextForm::Step2:
                case parameters::TextForm::Step2Lead:
                    EXPECT_EQ(parameters::describeValue(entry.key, *x), std::string(text))
                        << name << ": " << entry.key;
                    break;
                default:
                    break;
            }
        }
    }
}

TEST(VariantLooks, TheLastLineForAKeyWins) {
    // Over every preset's own lines: the resolved value of a key is what its last line says. The
    // tables hold a few presets that give one key twice, so the rule is exercised.
    const PresetLibrary& library = styles::presetLibrary();
    const auto defaults = styles::engineDefaultValues();
    int presetsWithRepeats = 0;
    auto names = library.lookNames();
    for (std::string_view name : library.internalNames()) names.push_back(name);
    for (std::string_view name : names) {
        const styles::StylePreset* preset = library.find(name);
        ASSERT_NE(preset, nullptr) << name;
        std::map<std::string_view, PresetLibrary::Statement> last;
        std::map<std::string_view, int> sets;
        for (const PresetLibrary::Statement& s : library.ownStatements(name)) {
            last.insert_or_assign(s.key, s);
            if (s.op == PresetLibrary::Op::Set) ++sets[s.key];
        }
        bool repeats = false;
        for (const auto& [key, count] : sets) repeats = repeats || count > 1;
        presetsWithRepeats += repeats;
        for (const auto& [key, s] : last) {
            const PresetValue* value = preset->find(key);
            const auto index =
                static_cast<std::size_t>(parameters::findParameter(key) - parameters::vocabulary().data());
            switch (s.op) {
                case PresetLibrary::Op::Set:
                    ASSERT_NE(value, nullptr) << name << ": " << key;
                    EXPECT_EQ(*value, s.value) << name << ": " << key;
                    break;
                case PresetLibrary::Op::Unspecified:
                    ASSERT_NE(value, nullptr) << name << ": " << key;
                    EXPECT_EQ(*value, defaults[index]) << name << ": " << key;
                    break;
                case PresetLibrary::Op::Unset:
                    EXPECT_EQ(value, nullptr) << name << ": " << key;
                    break;
            }
        }
    }
    EXPECT_GE(presetsWithRepeats, 4);
}

TEST(VariantLooks, BuiltOnListedLooksAndBuildingBlocks) {
    // Variants rest on listed looks and on internal building blocks; the one layer-mapped look takes
    // each layer from the named layer of its base.
    const PresetLibrary& library = styles::presetLibrary();
    const styles::StylePreset& mapped = *styles::findLook("graphicHatchStyle7");
    const styles::StylePreset& retro = *styles::findLook("graphicHatchStyle11");
    EXPECT_EQ(library.baseOf("graphicHatchStyle7"), "graphicHatchStyle11");
    // Layer3 comes from Retro's Layer1 (a line layer); Layer5 from its Layer4 (the mask layer).
    EXPECT_EQ(*mapped.find("Layer3 Edge xDoG P"), *retro.find("Layer1 Edge xDoG P"));
    EXPECT_EQ(*mapped.find("Layer5 Strength"), *retro.find("Layer4 Strength"));
    EXPECT_EQ(*mapped.find("Layer5 Mask On/Off"), *retro.find("Layer4 Mask On/Off"));
    EXPECT_EQ(*mapped.find("Moxel Style"), *retro.find("Moxel Style"));
}

}  // namespace
