// The registries on a real engine: a new engine reports every parameter's default, setters reach the
// engine's program cache and marks, and the text and catalogue operations are the engine's own.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameProfile.h"
#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "shaders/GuidedFilter.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/SketchPrograms.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/parameters/support/TableDefaults.h"

using engine::MoxelGraphicsController;

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        device = HM::Graphics::createDevice(nullptr, true, false, false, false);
        ASSERT_TRUE(device) << "no OpenGL ES 3 context";
        ASSERT_TRUE(device->makeCurrent());
        engine = std::make_unique<MoxelGraphicsController>();
    }
    void TearDown() override {
        engine.reset();
        device.reset();
    }
    std::unique_ptr<HM::Graphics::IDevice> device;
    std::unique_ptr<MoxelGraphicsController> engine;
};

// A parameter that is a uniform of its program reaches the program's member at the next rebuild,
// which every parameter change causes. Worked out by hand: 0.8 of the exposure's range -4..1 is 0,
// and its program takes 2 x exposure + 1; the epsilon's range is 0.0001..0.02 (own units).
TEST_F(Registry, AParameterChangeReachesTheUniformOfItsProgramAtTheNextRebuild) {
    engine->setAdjustment("NR Type", false, engine->adjustmentValueForDescription("NR Type", "Guided"));
    engine->setAdjustment("Layer0 Color Hue Change Method", false,
                          engine->adjustmentValueForDescription("Layer0 Color Hue Change Method", "Literal"));
    engine->setAdjustment("Layer0 Color Literal Hue", false, 0.25f);
    engine->preparePrograms();
    const ProgramCache& cache = programsOf(*engine).programCache;
    // The uniform's value on the label's program; empty without that program.
    const auto uniformOf = [&cache]<class P, class M>(const ProgramLabel& label, M P::*member) {
        return [&cache, label, member]() -> std::optional<float> {
            const P* program = cache.programAs<P>(label);
            return program ? (program->*member).value() : std::nullopt;
        };
    };
    using shaders::SketchBaseProgram, shaders::SketchHighPassProgram, shaders::HSVAdjustProgram;
    const struct {
        const char* key;
        float value;
        std::function<std::optional<float>()> uniform;
        float expected;
    } cases[] = {
        {"Sk High-pass Exposure", 0.8f, uniformOf(ProgramEntry::SketchBase, &SketchBaseProgram::exposure),
         1.0f},
        {"Sk Strength", 0.3f, uniformOf(ProgramEntry::SketchHighPass, &SketchHighPassProgram::strength),
         0.3f},
        {"Sk Tone Curve Strength", 0.6f,
         uniformOf(ProgramEntry::SketchHighPass, &SketchHighPassProgram::toneCurveStrength), 0.6f},
        {"NR Guided Epsilon", 1.0f,
         uniformOf(ProgramEntry::GuidedCoefficients2,
                   &shaders::GuidedFilterRegularisedCoefficientsProgram::epsilon),
         0.02f},
        {"Layer0 Color Literal Hue", 0.75f, uniformOf(colorChangeEntry(0), &HSVAdjustProgram::hue), 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        engine->setAdjustment(c.key, false, c.value);
        engine->preparePrograms();
        ASSERT_TRUE(c.uniform().has_value());
        EXPECT_FLOAT_EQ(*c.uniform(), c.expected);
    }
}

// The engine reports the table's default of every key through its getter and its text form.
TEST_F(Registry, NewEngineReportsEveryDefault) {
    const auto& table = testing_support::tableDefaults();
    const auto catalogue = MoxelGraphicsController::adjustmentCatalog();
    ASSERT_EQ(catalogue.size(), table.size());
    for (const testing_support::TableDefault& row : table) {
        const float value = engine->getAdjustment(row.key);
        EXPECT_TRUE(testing_support::holdsTableDefault(row, value,
                                                       engine->adjustmentValueDescription(row.key, value)));
    }
    EXPECT_EQ(engine->getAdjustment("Moxel Style"), 0.875f);
    EXPECT_EQ(engine->getAdjustment("Background Color R"), 1.0f);
    EXPECT_EQ(engine->getAdjustment("Update Squiggle Type"), 0.625f);
    EXPECT_EQ(engine->getAdjustment("Global Squiggle Based On"), 0.071428575f);
    EXPECT_EQ(engine->getAdjustment("CA Post Tone Map"), 0.0076923077f);
    EXPECT_EQ(engine->getAdjustment("Sk High-pass Sigma"), 0.54545456f);
    EXPECT_EQ(engine->getAdjustment("Layer3 Mask GPU4 Shock ST Merge On/Off"), 1.0f);
    EXPECT_EQ(engine->getAdjustment("Layer1 Edge On/Off"), 0.0f);
}

TEST_F(Registry, UnknownKeysChangeNothingButStillMarkForRender) {
    modesOf(*engine).frameDirty = false;
    programsOf(*engine).programCache.dirty = false;
    for (const char* key : {"Layer6 Strength", "moxel style", ""}) {
        engine->setAdjustment(key, false, 1.0f);
        EXPECT_FALSE(modesOf(*engine).frameDirty);
        engine->setAdjustment(key, true, 1.0f);
        EXPECT_TRUE(modesOf(*engine).frameDirty);
        modesOf(*engine).frameDirty = false;
        EXPECT_EQ(engine->getAdjustment(key), 0.0f);
        EXPECT_EQ(engine->adjustmentValueForDescription(key, "1"), 0.0f);
    }
    EXPECT_FALSE(programsOf(*engine).programCache.dirty);
    EXPECT_EQ(parametersOf(*engine).params.moxelStyle, 3);
}

TEST_F(Registry, SettersReachTheEngine) {
    const ProgramCache& cache = programsOf(*engine).programCache;
    const ProgramLabel line = subLayerEntry(SubLayerKind::FlowXDoGFirst, 0, 1);
    engine->preparePrograms();
    const HM::Graphics::IShaderProgram* program = cache.program(line);
    ASSERT_NE(program, nullptr);
    engine->setAdjustment("Layer0 Strength", true, 0.5f);  // an active layer: only the uniform changes
    EXPECT_EQ(parametersOf(*engine).layers[0].strength, 0.5f);
    EXPECT_TRUE(modesOf(*engine).frameDirty);
    engine->preparePrograms();
    EXPECT_EQ(cache.program(line), program);

    engine->setAdjustment("Layer0 Strength", false, 0.0f);  // the layer is off: its passes have no programs
    engine->preparePrograms();
    EXPECT_TRUE(cache.isEmpty(line));

    derivedOf(*engine).toneTableDirty = derivedOf(*engine).threeToneLevelsDirty = false;
    engine->setAdjustment("Grayscale Quant White Point", false, 0.0f);
    EXPECT_TRUE(derivedOf(*engine).toneTableDirty);
    EXPECT_FALSE(derivedOf(*engine).threeToneLevelsDirty);
    EXPECT_EQ(parametersOf(*engine).params.grayscaleQuantWhitePoint, 0.75f);

    engine->setAdjustment("Layer2 Edge Shock Type", false,
                          engine->adjustmentValueForDescription("Layer2 Edge Shock Type", "GPU4"));
    EXPECT_EQ(parametersOf(*engine).layers[2].edge.shockType, 1);
    EXPECT_EQ(engine->adjustmentValueDescription("Layer2 Edge Shock Type",
                                                 engine->getAdjustment("Layer2 Edge Shock Type")),
              "GPU4");
}

TEST_F(Registry, StoredValuesOutsideTheirRangeAreHeldToIt) {
    // What presets, dictionaries and archives carry reaches the engine within the range row: a
    // sigma far beyond it would become a kernel the shader compiler cannot take.
    struct Case {
        const char* key;
        float value;
        float (*field)(const MoxelGraphicsController&);
        float expected;
    };
    const Case cases[] = {
        {"Sk High-pass Sigma", 9090.8f,
         [](const MoxelGraphicsController& e) -> float {
             return static_cast<float>(parametersOf(e).params.skHighPassSigma);
         },
         12.0f},
        {"ST SigmaC", 3.4e38f,
         [](const MoxelGraphicsController& e) { return parametersOf(e).params.stSigmaC; }, 4.0f},
        {"ST SigmaC", -5.0f, [](const MoxelGraphicsController& e) { return parametersOf(e).params.stSigmaC; },
         1.0f},
        {"ST SigmaC", std::numeric_limits<float>::quiet_NaN(),
         [](const MoxelGraphicsController& e) { return parametersOf(e).params.stSigmaC; }, 1.0f},
        {"Layer0 Strength", 7.0f,
         [](const MoxelGraphicsController& e) { return parametersOf(e).layers[0].strength; }, 1.0f},
    };
    for (const Case& c : cases) {
        engine->setAdjustment(c.key, false, c.value);
        EXPECT_EQ(c.field(*engine), c.expected) << c.key << " = " << c.value;
    }
}

// A parameter baked into program text gives the programs that bake it new keys, so the next rebuild
// finds new programs for them; the programs that do not read it stay as they were.
TEST_F(Registry, ABakedParameterRebuildsTheProgramsThatReadItOnly) {
    using E = ProgramEntry;
    struct Case {
        const char* key;
        const char* text;
        std::vector<ProgramLabel> rebuilt;
        std::vector<ProgramLabel> kept;
    };
    const Case cases[] = {
        {"NR Guided Iterations",
         "3",
         {E::GuidedApply2},
         {E::GuidedApply1, E::GuidedCoefficients2, E::SketchBlur}},
        {"NR Guided Dimension",
         "7",
         {E::GuidedCoefficients1, E::GuidedCoefficients2, E::GuidedApply1, E::GuidedApply2},
         {E::GuidedFilterInput, E::BilateralAlongMajor}},
        {"NR Guided Epsilon", "0.02", {}, {E::GuidedCoefficients2, E::GuidedApply2, E::BilateralAlongMajor}},
        {"Sk High-pass Sigma", "2.0", {E::SketchBlur, E::SketchHighPass}, {E::SketchBase, E::Squiggle}},
        {"ST TauR",
         "0.01",
         {E::Tensor, E::TensorIntoAlpha, E::TensorMergedFromImg1, E::TensorMergedInPlace},
         {E::TensorGaussianVertical, E::TensorReduction}},
        {"ST SigmaC",
         "2.5",
         {E::TensorGaussianVertical, E::TensorGaussianHorizontal, E::TensorAnisotropicInPlace,
          E::TensorAnisotropicFromImg1},
         {E::Tensor, E::TensorHoleFill}},
        {"Layer0 Edge xDoG SigmaE",
         "1.5",
         {subLayerEntry(SubLayerKind::GradientXDoGFirst, 0, 1),
          subLayerEntry(SubLayerKind::GradientXDoG, 0, 1)},
         {subLayerEntry(SubLayerKind::FlowXDoGFirst, 0, 1), subLayerEntry(SubLayerKind::GradientXDoG, 0, 0)}},
        {"Global Squiggle Based On",
         "Double Noise",
         {E::Squiggle, E::SquiggleWithFeatureMask},
         {E::SquiggleFeatureMask, subLayerEntry(SubLayerKind::SeedDistance, 0, 1)}},
    };
    parametersOf(*engine).params.nrType = 3;  // bilateral and guided: both sets built
    programsOf(*engine).programCache.markDirty();
    const ProgramCache& cache = programsOf(*engine).programCache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        engine->preparePrograms();
        std::map<ProgramLabel, const HM::Graphics::IShaderProgram*> before;
        for (const auto* list : {&c.rebuilt, &c.kept}) {
            for (const ProgramLabel& entry : *list) {
                ASSERT_FALSE(cache.isEmpty(entry)) << engine::profile::entryName(entry);
                before[entry] = cache.program(entry);
            }
        }
        engine->setAdjustment(c.key, false, engine->adjustmentValueForDescription(c.key, c.text));
        engine->preparePrograms();
        for (const ProgramLabel& entry : c.rebuilt) {
            EXPECT_FALSE(cache.isEmpty(entry)) << engine::profile::entryName(entry);
            EXPECT_NE(cache.program(entry), before[entry]) << engine::profile::entryName(entry);
        }
        for (const ProgramLabel& entry : c.kept)
            EXPECT_EQ(cache.program(entry), before[entry]) << engine::profile::entryName(entry);
    }
}

TEST_F(Registry, VignetteControlRoundTripsThroughItsThreeSettings) {
    struct Case {
        float control;
        bool on;
        bool black;
    };
    const Case cases[] = {{0.0f, true, true},   {0.25f, true, true}, {0.49f, false, true},
                          {0.5f, false, false}, {0.8f, true, false}, {1.0f, true, false}};
    for (const Case& c : cases) {
        modesOf(*engine).frameDirty = false;
        engine->setVignette(c.control, false);
        EXPECT_FALSE(modesOf(*engine).frameDirty) << c.control;
        EXPECT_EQ(parametersOf(*engine).caPost.vignetteOn, c.on) << c.control;
        EXPECT_EQ(parametersOf(*engine).caPost.vignetteBlackOn, c.black) << c.control;
        EXPECT_NEAR(engine->vignette(), c.control, 1e-5) << c.control;
    }
    engine->setVignette(0.3f, true);
    EXPECT_TRUE(modesOf(*engine).frameDirty);
}

}  // namespace
