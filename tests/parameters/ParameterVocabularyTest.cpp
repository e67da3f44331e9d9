#include "parameters/ParameterVocabulary.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "parameters/ParameterId.h"
#include "parameters/ParameterText.h"
#include "tests/parameters/support/TableDefaults.h"

using namespace parameters;

namespace {

using Path = std::vector<std::string>;

// The keys a row gives: one for a global row, one in each layer for a layer row, and one in each
// layer for each channel a channel row names.
int keysOfRow(const Definition& d) {
    switch (d.scope) {
        case Scope::Global: return 1;
        case Scope::Layer: return kLayerCount;
        case Scope::Channel: break;
    }
    return kLayerCount * (((d.channels & 1) != 0) + ((d.channels & 2) != 0) + ((d.channels & 4) != 0));
}

TEST(ParameterVocabulary, EveryRowGivesItsKeysAndEveryKeyItsKind) {
    const auto& all = vocabulary();
    ASSERT_EQ(all.size(), kParameterCount);
    std::set<std::string> keys;
    std::map<const Definition*, int> perRow;
    for (const Parameter& p : all) {
        EXPECT_TRUE(keys.insert(p.key).second) << "duplicate " << p.key;
        EXPECT_EQ(findParameter(p.key), &p);
        ++perRow[p.definition];
        // Every flag ends in "On/Off", every key that ends so is a flag, and only flags lack a text.
        const bool onOff = p.key.ends_with("On/Off");
        EXPECT_EQ(onOff, p.kind() == Kind::Flag) << p.key;
        EXPECT_EQ(onOff, p.text() == TextForm::None) << p.key;
        EXPECT_EQ(p.text() == TextForm::Option, p.options() != nullptr) << p.key;
    }
    // The table's rows, each with as many keys as its scope and channels give, and no key of
    // anything else.
    std::size_t rows = 0;
    for (const auto scope : {globalDefinitions(), layerDefinitions(), channelDefinitions()}) {
        for (const Definition& d : scope) {
            ++rows;
            EXPECT_EQ(perRow[&d], keysOfRow(d)) << d.name;
        }
    }
    EXPECT_EQ(perRow.size(), rows);
    EXPECT_EQ(globalDefinitions().size(), static_cast<std::size_t>(kTableCounts.globalRows));
    EXPECT_EQ(layerDefinitions().size(), static_cast<std::size_t>(kTableCounts.layerRows));
    EXPECT_EQ(channelDefinitions().size(), static_cast<std::size_t>(kTableCounts.channelRows));
}

TEST(ParameterVocabulary, CatalogueOrderAndPaths) {
    const auto list = catalogue();
    ASSERT_EQ(list.size(), kParameterCount);
    // The catalogue's seams, where its order says: the global rows before the layers, then in each
    // layer its first rows, the Color, Edge and Mask rows and its remaining rows, then the remaining
    // global rows.
    std::size_t inChannel[kChannelCount] = {};
    for (const Definition& d : channelDefinitions())
        for (int c = 0; c < kChannelCount; ++c) inChannel[c] += (d.channels >> c) & 1;
    const std::size_t globals = static_cast<std::size_t>(kTableCounts.globalsBeforeLayers);
    const std::size_t layer = static_cast<std::size_t>(kTableCounts.perLayer());
    const std::size_t channels = globals + static_cast<std::size_t>(kTableCounts.layersBeforeChannels);
    struct Case {
        std::size_t index;
        const char* key;
        Path path;
    };
    const Case cases[] = {
        {0, "Moxel Style", {"Global", "Style"}},
        {globals - 1, "Squiggle Original Invert Features On/Off", {"Global", "DF", "SqOr"}},
        {globals, "Layer0 Strength", {"Layer0", "Strength"}},
        {channels - 1, "Layer0 Background Color B", {"Layer0", "Bg"}},
        {channels, "Layer0 Color On/Off", {"Layer0", "Color"}},
        {channels + inChannel[0], "Layer0 Edge On/Off", {"Layer0", "Edge"}},
        {channels + inChannel[0] + inChannel[1], "Layer0 Mask On/Off", {"Layer0", "Mask"}},
        {channels + inChannel[0] + inChannel[1] + inChannel[2], "Layer0 Face On/Off", {"Layer0", "FaceEyesMouth"}},
        {globals + layer, "Layer1 Strength", {"Layer1", "Strength"}},
        {globals + kLayerCount * layer - 1, "Layer5 Mask Features On/Off", {"Layer5", "FaceEyesMouth"}},
        {globals + kLayerCount * layer, "Hue Quant Map Type", {"Global", "Color", "Hue Quant"}},
        {list.size() - 1, "NME Adaptive On/Off", {"Global", "NME"}},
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

    // A colour-adjustment stage's key is in its stage's category, or in the stage's strengths.
    int strengths = 0, others = 0;
    for (const auto& [key, path] : list) {
        EXPECT_GE(path.size(), 1u);
        EXPECT_LE(path.size(), 4u);
        for (const std::string stage : {"CA Pre", "CA Post"}) {
            if (!key.starts_with(stage + " ")) continue;
            EXPECT_EQ(path.front(), stage) << key;
            EXPECT_TRUE(path.size() == 1 || path == (Path{stage, "Strength"})) << key;
            ++(path.size() == 1 ? others : strengths);
        }
    }
    EXPECT_GT(strengths, 0);
    EXPECT_GT(others, 0);
    EXPECT_EQ(catalogue(), list);  // a new, equal list each time
}

TEST(ParameterVocabulary, AChannelRowIsAKeyInTheChannelsItNamesAlone) {
    for (const Definition& d : channelDefinitions()) {
        EXPECT_NE(d.channels, 0) << d.name;
        for (int layer = 0; layer < kLayerCount; ++layer) {
            for (int c = 0; c < kChannelCount; ++c) {
                const std::string key = "Layer" + std::to_string(layer) + " " + std::string(kChannelWords[c]) + " " +
                                        std::string(d.name);
                const Parameter* p = findParameter(key);
                EXPECT_EQ(p != nullptr, ((d.channels >> c) & 1) != 0) << key;
                if (p) {
                    EXPECT_EQ(p->definition, &d) << key;
                }
            }
        }
    }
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
    ASSERT_EQ(table.size(), kParameterCount);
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
