#include "parameters/ParameterVocabulary.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "parameters/ParameterText.h"
#include "tests/parameters/support/TableDefaults.h"

using namespace parameters;

namespace {

using Path = std::vector<std::string>;

TEST(ParameterVocabulary, FifteenHundredKeysWithTheKindCounts) {
    const auto& all = vocabulary();
    ASSERT_EQ(all.size(), 1500u);
    std::set<std::string> keys;
    std::map<std::string, int> kinds;
    int textForms = 0, globalTextForms = 0;
    for (const Parameter& p : all) {
        EXPECT_TRUE(keys.insert(p.key).second) << "duplicate " << p.key;
        EXPECT_EQ(findParameter(p.key), &p);
        static const char* const kNames[] = {"Flag", "Choice", "Integer", "Step2", "Real", "Unit"};
        ++kinds[isEngineSetter(p.effect()) ? "Engine" : kNames[static_cast<int>(p.kind())]];
        // Every flag ends in "On/Off", every key that ends so is a flag, and only flags lack a text.
        const bool onOff = p.key.ends_with("On/Off");
        EXPECT_EQ(onOff, p.kind() == Kind::Flag) << p.key;
        EXPECT_EQ(onOff, p.text() == TextForm::None) << p.key;
        EXPECT_EQ(p.text() == TextForm::Option, p.options() != nullptr) << p.key;
        if (p.text() != TextForm::None) {
            ++textForms;
            if (p.layer < 0) ++globalTextForms;
        }
    }
    const std::map<std::string, int> expected = {{"Flag", 385}, {"Choice", 99}, {"Integer", 168},
                                                 {"Step2", 63}, {"Real", 620},  {"Unit", 96},
                                                 {"Engine", 69}};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(textForms, 1107);
    EXPECT_EQ(globalTextForms, 105);
}

TEST(ParameterVocabulary, CatalogueOrderAndPaths) {
    const auto list = catalogue();
    ASSERT_EQ(list.size(), 1500u);
    struct Case {
        std::size_t index;
        const char* key;
        Path path;
    };
    const Case cases[] = {
        {0, "Moxel Style", {"Global", "Style"}},
        {32, "Squiggle Original Invert Features On/Off", {"Global", "DF", "SqOr"}},
        {33, "Layer0 Strength", {"Layer0", "Strength"}},
        {37, "Layer0 Background Color B", {"Layer0", "Bg"}},
        {38, "Layer0 Color On/Off", {"Layer0", "Color"}},
        {38 + 61, "Layer0 Edge On/Off", {"Layer0", "Edge"}},
        {38 + 61 + 76, "Layer0 Mask On/Off", {"Layer0", "Mask"}},
        {38 + 61 + 76 + 79, "Layer0 Face On/Off", {"Layer0", "FaceEyesMouth"}},
        {33 + 229, "Layer1 Strength", {"Layer1", "Strength"}},
        {33 + 6 * 229 - 1, "Layer5 Mask Features On/Off", {"Layer5", "FaceEyesMouth"}},
        {33 + 6 * 229, "Hue Quant Map Type", {"Global", "Color", "Hue Quant"}},
        {1499, "NME Adaptive On/Off", {"Global", "NME"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list[c.index].first, c.key) << c.index;
        EXPECT_EQ(list[c.index].second, c.path) << c.key;
    }
    const std::map<std::string, Path> paths = {
        {"Layer2 Edge DF Squiggle Frequency", {"Layer2", "Edge", "DF", "Sq"}},
        {"Layer0 Mask Features On/Off", {"Layer0", "FaceEyesMouth"}},
        {"Layer3 Color Shock Type", {"Layer3", "Color", "Shock", "GPU4"}},
        {"Layer3 Edge Shock TauS", {"Layer3", "Edge", "Shock"}},
        {"Layer1 Mask JFA Initialization Edge", {"Layer1", "Mask", "DF"}},
        {"Layer1 Edge Thinning Iterations", {"Layer1", "Edge", "Morph"}},
        {"Layer4 Color Literal Hue", {"Layer4", "Color", "HSV"}},
        {"Layer4 Edge Type", {"Layer4", "Edge"}},
        {"Global Squiggle Based On", {"Global", "DF", "Sq", "GlSq"}},
        {"Three-tone Gradient Map Shadow R", {"Global", "Global Three-tone", "Gradient Map"}},
        {"Auto Three-tone Num Levels", {"Global", "Global Three-tone"}},
        {"CA Pre Pouli Saturation Exponent", {"CA Pre"}},
        {"CA Pre Yuan Shadows Strength", {"CA Pre", "Strength"}},
        {"CA Post Photo Filter Tone Map Strength Multiplier", {"CA Post", "Strength"}},
        {"CA Post Vignette Begin", {"CA Post"}},
    };
    for (const auto& [key, path] : paths) EXPECT_EQ(findParameter(key)->path, path) << key;

    int postStrength = 0, postOther = 0;
    for (const auto& [key, path] : list) {
        EXPECT_GE(path.size(), 1u);
        EXPECT_LE(path.size(), 4u);
        if (path == Path{"CA Post", "Strength"}) ++postStrength;
        if (path == Path{"CA Post"}) ++postOther;
    }
    EXPECT_EQ(postStrength, 16);
    EXPECT_EQ(postOther, 15);
    EXPECT_EQ(catalogue(), list);  // a new, equal list each time
}

TEST(ParameterVocabulary, ChannelSuffixGroups) {
    int color = 0, edge = 0, mask = 0, all3 = 0, colorOnly = 0, lineOnly = 0, maskOnly = 0;
    for (const Definition& d : channelDefinitions()) {
        color += (d.channels & 1) != 0;
        edge += (d.channels & 2) != 0;
        mask += (d.channels & 4) != 0;
        all3 += d.channels == 7;
        colorOnly += d.channels == 1;
        lineOnly += d.channels == 6;
        maskOnly += d.channels == 4;
    }
    EXPECT_EQ(color, 61);
    EXPECT_EQ(edge, 76);
    EXPECT_EQ(mask, 79);
    EXPECT_EQ(all3, 45);
    EXPECT_EQ(colorOnly, 16);
    EXPECT_EQ(lineOnly, 31);
    EXPECT_EQ(maskOnly, 3);
}

TEST(ParameterVocabulary, WhichTextsAreKeys) {
    for (const char* key : {"Layer0 Mask Invert Output On/Off", "Layer0 Mask Use Color Save On/Off",
                            "Layer0 Mask Color Save Index", "Layer0 Color Save Index",
                            "Layer0 Color Literal Hue", "Layer5 Edge xDoG SigmaE", "CA Post Tone Map"}) {
        EXPECT_NE(findParameter(key), nullptr) << key;
    }
    for (const char* text :
         {"Layer0 Edge Invert Output On/Off", "Layer0 Color Use Color Save On/Off",
          "Layer0 Edge Color Save Index", "Layer6 Strength", "layer0 strength", "moxel style", "",
          "Layer0  Strength", "Layer0 Color Color Literal Hue", "Strength"}) {
        EXPECT_EQ(findParameter(text), nullptr) << text;
    }
}

// The vocabulary holds exactly the table's keys, each with the table's default, read the way the
// getter reads it and written in its text form.
TEST(ParameterVocabulary, TableDefaultsMatchTheStatedDefaults) {
    const auto& table = testing_support::tableDefaults();
    ASSERT_EQ(table.size(), 1500u);
    ASSERT_EQ(vocabulary().size(), table.size());
    for (const testing_support::TableDefault& row : table) {
        const Parameter* p = findParameter(row.key);
        ASSERT_NE(p, nullptr) << row.key;
        EXPECT_EQ(p->defaultValue(), row.value) << row.key;
        EXPECT_TRUE(testing_support::holdsTableDefault(row, p->defaultNormalized(),
                                                       describeValue(row.key, p->defaultNormalized())));
    }
    EXPECT_EQ(findParameter("Moxel Style")->defaultNormalized(), 0.875f);
    EXPECT_FLOAT_EQ(findParameter("Update Squiggle Period")->defaultNormalized(), 0.025f);
    EXPECT_EQ(findParameter("Grayscale Quant Black Point")->defaultValue(), 0.009803922f);
    EXPECT_EQ(findParameter("Layer0 Color On/Off")->defaultNormalized(), 1.0f);
    EXPECT_EQ(findParameter("Layer1 Color On/Off")->defaultNormalized(), 0.0f);
}

}  // namespace
