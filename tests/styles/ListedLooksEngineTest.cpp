// The listed looks on a real engine: the defaults the tables start from are the engine's, the
// layers the engine draws for each look (with and without faces in the picture) are those of the
// look's layer table, and applying each look through the style model's apply path leaves the engine
// holding the look's values, the defaults for what it leaves out, and the exclusion set untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "parameters/AdjustmentController.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"
#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"

using engine::MoxelGraphicsController;

namespace {

using styles::PresetValue;
using styles::StylePreset;

class ListedLooksEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device"; }

    // Applies a look as the style model does: resets what it does not name, sets the rest,
    // leaves the exclusion set alone.
    void apply(const StylePreset& preset) {
        const auto excluded = parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
        target.setAdjustments(preset.dictionary(), &excluded, false);
    }

    styles_test::EngineTarget target;
};

TEST_F(ListedLooksEngine, TablesStartFromTheEngineDefaults) {
    const auto defaults = styles::engineDefaultValues();
    const auto& vocabulary = parameters::vocabulary();
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
        const std::string& key = vocabulary[i].key;
        const float x = target.getAdjustment(key);
        if (const float* number = std::get_if<float>(&defaults[i])) {
            EXPECT_EQ(x, *number) << key;
        } else {
            EXPECT_EQ(target.adjustmentValueDescription(key, x),
                      std::string(std::get<std::string_view>(defaults[i])))
                << key;
        }
    }
}

// One layer of a look's layer table: in effect without and with faces in the picture, and the
// channels drawn ("C", "E", "M" for Color, Edge, Mask).
struct LayerRow {
    bool withoutFaces;
    bool withFaces;
    const char* channels;
};
struct LayerTable {
    const char* className;
    LayerRow layers[6];
};

constexpr LayerRow kOff{false, false, ""};
constexpr LayerRow on(const char* channels) {
    return {true, true, channels};
}
constexpr LayerRow facesOnly(const char* channels) {
    return {false, true, channels};
}

const LayerTable kLayerTables[] = {
    {"squiggleOriginalStyle", {kOff, kOff, kOff, kOff, kOff, kOff}},  // the mode draws no layer
    {"NewSmoothStyle", {on("C"), kOff, kOff, kOff, kOff, kOff}},
    {"NewAltCartoonStyleB5", {on("C"), facesOnly("C"), kOff, on("M"), on("E"), kOff}},
    {"GPU4ShockLStyle", {on("C"), kOff, on("M"), kOff, on("E"), kOff}},
    {"ComicStyle0B", {on("C"), kOff, kOff, kOff, kOff, on("E")}},
    {"AlternateCartoonStyle1f", {on("C"), kOff, on("M"), kOff, kOff, on("E")}},
    {"graphicHatchStyle11", {on("C"), on("E"), on("E"), on("E"), on("M"), on("E")}},
    {"GPU4ShockST3AStyle", {on("C"), kOff, kOff, kOff, kOff, kOff}},
    {"NewMessyStyle", {on("C"), facesOnly("C"), on("E"), facesOnly("E"), on("M"), facesOnly("M")}},
    {"ThinHatchedLineStyle1h1xx", {on("E"), on("M"), on("EM"), on("EM"), kOff, on("E")}},
    {"BrackwenLinesStyleNS5A_3dX", {kOff, on("E"), on("E"), kOff, kOff, kOff}},
    {"BrackwenLinesStyleNS6a4", {kOff, on("E"), on("M"), kOff, kOff, on("E")}},
};

TEST_F(ListedLooksEngine, LayersInEffectFollowEachLayerTable) {
    MoxelGraphicsController& engine = target.engine();
    for (const LayerTable& table : kLayerTables) {
        SCOPED_TRACE(table.className);
        apply(*styles::findLook(table.className));
        const bool layered = target.adjustmentValueDescription(
                                 "Moxel Style", target.getAdjustment("Moxel Style")) == std::string("Moxel");
        for (bool faces : {false, true}) {
            facesOf(engine).facePlacements.clear();
            facesOf(engine).eyePlacements.clear();
            facesOf(engine).mouthPlacements.clear();
            if (faces) {
                facesOf(engine).facePlacements.push_back(CMatrix4::identity());
                facesOf(engine).eyePlacements.push_back(CMatrix4::identity());
                facesOf(engine).mouthPlacements.push_back(CMatrix4::identity());
            }
            for (int l = 0; l < 6; ++l) {
                const Layer& layer = parametersOf(engine).layers[l];
                const bool inEffect = layered && engine.isLayerActive(l);
                std::string channels;
                if (inEffect) {
                    if (layer.color.on) channels += "C";
                    if (layer.edge.on) channels += "E";
                    if (layer.mask.on && (layer.mask.useColorSaveOn || layer.color.on || layer.edge.on ||
                                          layer.useBackgroundColorOn)) {
                        channels += "M";
                    }
                }
                const LayerRow& row = table.layers[l];
                EXPECT_EQ(inEffect, faces ? row.withFaces : row.withoutFaces)
                    << "Layer" << l << (faces ? " with faces" : " without faces");
                if (inEffect) {
                    EXPECT_EQ(channels, row.channels) << "Layer" << l;
                }
            }
        }
    }
}

TEST_F(ListedLooksEngine, ApplyingALookLeavesItsValuesInTheEngine) {
    const auto excluded = parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    const auto& defaults = target.adjustmentDefaults();
    // Start away from the defaults in the exclusion set, so that "left alone" shows.
    target.setAdjustmentWithDescription("Update Squiggle Frequency", "12.0000000");
    target.setAdjustment("Update Squiggle Color On/Off", 1.0f);

    // Each look after the one before it (the last after the first), so every key changes hands.
    const auto& listed = styles::listedLooks();
    for (std::size_t n = 0; n <= listed.size(); ++n) {
        const StylePreset& preset = *styles::findLook(listed[n % listed.size()].className);
        SCOPED_TRACE(preset.title());
        std::vector<float> before;
        for (const auto& [key, value] : defaults) before.push_back(target.getAdjustment(key));
        apply(preset);

        for (std::size_t i = 0; i < defaults.size(); ++i) {
            const std::string& key = defaults[i].first;
            const float x = target.getAdjustment(key);
            if (excluded.contains(key)) {
                EXPECT_EQ(x, before[i]) << key << " is in the exclusion set";
                continue;
            }
            const PresetValue* value = preset.find(key);
            if (!value) {
                EXPECT_NEAR(x, defaults[i].second, 1e-6) << key << " is left out";
                continue;
            }
            if (const float* number = std::get_if<float>(value)) {
                EXPECT_EQ(x, *number) << key;
                continue;
            }
            const std::string text(std::get<std::string_view>(*value));
            const parameters::Parameter& p = *parameters::findParameter(key);
            if (p.text() == parameters::TextForm::Real || p.text() == parameters::TextForm::Unit) {
                // A float setter keeps a value within 0.000001 of the one it holds.
                EXPECT_NEAR(x, target.adjustmentValueForDescription(key, text), 2e-6) << key << " = " << text;
            } else {
                EXPECT_EQ(target.adjustmentValueDescription(key, x), text) << key;
            }
        }
    }
}

}  // namespace
