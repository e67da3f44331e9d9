// The key functions of the flow-field units, called with records alone: the arithmetic that turns
// settings into program options, and which settings a key follows (a setting baked into a text must
// change the key; one the draw sets as a uniform must not). Then, on an engine, the programs the
// rebuild found carry the keys these functions make.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/FrameProfile.h"
#include "engine/ProgramKey.h"
#include "engine/passes/NoiseReduction.h"
#include "engine/passes/Sketch.h"
#include "engine/passes/Smoothing.h"
#include "engine/passes/StructureTensor.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace {

using namespace engine::passes;
using P = shaders::Precision;

// A size slot whose kernel sizes are not their base sizes, so that a snapped size shows.
SizeSlot scaledSlot() {
    SizeSlot slot;
    // The sizes run 103, 105, 107 and so on, far above the settings used in these tests. A
    // function that returned its setting without looking it up in the slot would be caught.
    for (int i = 0; i < SizeSlot::kBaseSizeCount; ++i) slot.kernelSizes[i] = {2 * i + 103, 2 * i + 103};
    // Neither scale is 1, so a key that left out the sigma scale would show a different number.
    slot.sigmaScale = 1.25;
    slot.radiusScale = 1.5;
    return slot;
}

// The label is empty and the builder null for every key made here, so two keys differ only when
// their option records do.
template <class Key>
engine::ProgramKey keyOf(const Key& key) {
    return engine::ProgramKey::of(ProgramLabel{}, nullptr, key);
}

// A tap count is found in two steps: the setting is snapped to a base size, then the slot gives
// the kernel size for that base. An nrDimension of 13 snaps to 9, so the result is the slot's size
// for 9 and not one near 13.
TEST(PassUnitsFlow, TapCountsSnapToTheSizeSlot) {
    const SizeSlot slot = scaledSlot();
    struct Case {
        int setting;
        int base;  // the base size whose slot size is expected
    };
    // "NR Dimension": 3, 5, 7 and 11 are their own sizes, anything else 9.
    for (const Case c :
         std::vector<Case>{{3, 3}, {5, 5}, {7, 7}, {11, 11}, {9, 9}, {13, 9}, {4, 9}, {0, 9}}) {
        EngineParameters params;
        params.nrDimension = c.setting;
        EXPECT_EQ(bilateralKey(params, slot, 8, P::High, false).taps, slot.kernelSize(c.base)) << c.setting;
    }
    // A smoothing dimension: the odd sizes 5 to 15 are their own, anything else 17.
    for (const Case c : std::vector<Case>{{5, 5}, {9, 9}, {15, 15}, {3, 17}, {6, 17}, {17, 17}, {19, 17}})
        EXPECT_EQ(dimensionTaps(slot, c.setting), slot.kernelSize(c.base)) << c.setting;
    // The sketch's blur has at least three taps and the high pass reads as many.
    EngineParameters params;
    // So small a sigma would need hardly any taps, which brings out the lower limit of three.
    params.skHighPassSigma = 0.01;
    EXPECT_EQ(sketchBlurKey(params, slot, 750, 8, P::High).kernelSize, 3);
    // A sigma of 7 is well clear of that limit, so from here the kernel size can follow the
    // picture's width.
    params.skHighPassSigma = 7.0;
    const shaders::GaussianBlurOptions blur = sketchBlurKey(params, slot, 1500, 8, P::High);
    // The width of 1500 is twice the 750 used above, which gives the factor 2.0; with the slot's
    // 1.25 the scale is 2.5.
    EXPECT_DOUBLE_EQ(blur.scale, 2.0 * slot.sigmaScale);  // follows the picture's width
    EXPECT_EQ(sketchHighPassKey(params, slot, 1500, 8, P::High).kernelSize, blur.kernelSize);
    EXPECT_GT(blur.kernelSize, sketchBlurKey(params, slot, 750, 8, P::High).kernelSize);
}

// Each row changes one setting and states whether one key must follow. The rows that expect no
// change matter as much as the others: they keep a uniform, or a setting of another program, out
// of the key.
TEST(PassUnitsFlow, AKeyFollowsTheSettingsItsTextIsWrittenFrom) {
    const SizeSlot slot = scaledSlot();
    // This record and the sub-layer below stay fixed for the whole table, so a changed key can
    // come only from the engine parameters.
    const DistanceFieldSmoothing df{true, true, 7, 2.0f};
    LineSubLayer sub;
    struct Case {
        std::string name;
        std::function<void(EngineParameters&)> change;
        std::function<engine::ProgramKey(const EngineParameters&)> key;
        bool changesKey;
    };
    // Most changes are relative to the current value, so the rows don't depend on the exact
    // defaults. Two kinds still do: the component-wise row for the frame tensor needs a default of
    // false, because it sets true outright, and the rows that double a value and expect a new key
    // need a default other than zero.
    const std::vector<Case> cases = {
        {"NME Order, flow smoothing", [](EngineParameters& p) { p.nmeOrder = p.nmeOrder == 1 ? 2 : 1; },
         [&](const EngineParameters& p) { return keyOf(flowSmoothingKey(df, p, slot, 8, P::High)); }, true},
        {"NME Adaptive, flow smoothing", [](EngineParameters& p) { p.nmeAdaptiveOn = !p.nmeAdaptiveOn; },
         [&](const EngineParameters& p) { return keyOf(flowSmoothingKey(df, p, slot, 8, P::High)); }, true},
        {"NME Order, Gaussian smoothing", [](EngineParameters& p) { p.nmeOrder = p.nmeOrder == 1 ? 2 : 1; },
         [&](const EngineParameters&) {
             // This key function takes no engine parameters, so the order cannot reach it. If it
             // ever gains that argument, this row has to pass it on for the check to keep its
             // meaning.
             return keyOf(distanceFieldSmoothingKey(df, slot, 8, P::High, true));
         },
         false},
        {"component-wise RGB, frame tensor", [](EngineParameters& p) { p.stComponentWiseRGBOn = true; },
         [&](const EngineParameters& p) { return keyOf(frameTensorKey(p, slot, 8, P::High)); }, true},
        {"component-wise RGB, alpha tensor", [](EngineParameters& p) { p.stComponentWiseRGBOn = true; },
         [&](const EngineParameters& p) { return keyOf(alphaTensorKey(p, slot, 8, P::High)); }, false},
        {"ST Sigma C, frame tensor", [](EngineParameters& p) { p.stSigmaC += 1.0f; },
         [&](const EngineParameters& p) { return keyOf(frameTensorKey(p, slot, 8, P::High)); }, true},
        {"ST Sigma C, sub-layer tensor", [](EngineParameters& p) { p.stSigmaC += 1.0f; },
         [&](const EngineParameters& p) { return keyOf(subLayerTensorKey(p, 2.0f, slot, 8, P::High)); },
         false},
        {"ST Tau R, sub-layer tensor", [](EngineParameters& p) { p.stTauR *= 2.0f; },
         [&](const EngineParameters& p) { return keyOf(subLayerTensorKey(p, 2.0f, slot, 8, P::High)); },
         true},
        {"NR Guided Iterations, horizontal", [](EngineParameters& p) { p.nrGuidedIterations += 1; },
         [&](const EngineParameters& p) { return keyOf(guidedApplyKey(p, slot, 8, P::High, false)); }, true},
        {"NR Guided Iterations, vertical", [](EngineParameters& p) { p.nrGuidedIterations += 1; },
         [&](const EngineParameters& p) { return keyOf(guidedApplyKey(p, slot, 8, P::High, true)); }, false},
        {"NR Guided Epsilon (a uniform)", [](EngineParameters& p) { p.nrGuidedEpsilon *= 2.0f; },
         [&](const EngineParameters& p) { return keyOf(guidedApplyKey(p, slot, 8, P::High, false)); }, false},
        {"NR Sigma R, bilateral", [](EngineParameters& p) { p.nrFlowFieldBilateralSigmaR *= 2.0f; },
         [&](const EngineParameters& p) { return keyOf(bilateralKey(p, slot, 8, P::High, true)); }, true},
        {"SK High-Pass Sigma, high pass", [](EngineParameters& p) { p.skHighPassSigma += 2.0; },
         [&](const EngineParameters& p) { return keyOf(sketchHighPassKey(p, slot, 750, 8, P::High)); }, true},
        {"SK Strength (a uniform)", [](EngineParameters& p) { p.skStrength *= 0.5f; },
         [&](const EngineParameters& p) { return keyOf(sketchHighPassKey(p, slot, 750, 8, P::High)); },
         false},
        {"NME Order, post-pass smoothing", [](EngineParameters& p) { p.nmeOrder = p.nmeOrder == 1 ? 2 : 1; },
         [&](const EngineParameters&) { return keyOf(postPassSmoothingKey(sub, slot, 8, P::High, false)); },
         false},
    };
    // Every row starts from fresh parameters, so changes do not add up from row to row. The first
    // key must be taken before the change is applied, since both are made from the same record.
    for (const Case& c : cases) {
        EngineParameters params;
        const engine::ProgramKey before = c.key(params);
        c.change(params);
        EXPECT_EQ(c.key(params) != before, c.changesKey) << c.name;
    }
    // The alpha tensor reads alpha whatever the channel setting; the frame's sums the channels.
    EngineParameters params;
    // Component-wise RGB is switched on because the two tensors differ in their answer to it: the
    // frame's reads each channel, the alpha tensor stays with alpha.
    params.stComponentWiseRGBOn = true;
    EXPECT_EQ(frameTensorKey(params, slot, 8, P::High).channelSource, shaders::TensorSource::EachOfRgb);
    EXPECT_EQ(alphaTensorKey(params, slot, 8, P::High).channelSource, shaders::TensorSource::Alpha);
    // The sub-layer tensor's sigma is the argument passed in, not the stSigmaC parameter, which
    // fits the table row where changing that parameter leaves the key equal.
    EXPECT_FLOAT_EQ(static_cast<float>(subLayerTensorKey(params, 2.5f, slot, 8, P::High).sigma), 2.5f);
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the tests that need an engine
// have their own. Those above run without one.
class PassUnitsFlowGL : public engine_test::EngineFixture {};

// The rebuild finds each of these labels by the key the unit's function makes from the engine's
// records, for settings away from the defaults.
TEST_F(PassUnitsFlowGL, TheRebuildFindsTheProgramsByTheUnitsKeys) {
    // This runs before the assignments below, so nothing it sets can replace them.
    activateEverything();
    parametersOf(*engine).params.nrType = 3;  // bilateral, then guided
    parametersOf(*engine).params.nrDimension = 7;
    parametersOf(*engine).params.nrGuidedIterations = 3;
    parametersOf(*engine).params.nmeOrder = 1;
    parametersOf(*engine).params.skHighPassSigma = 4.0;
    // The sketch keys below are given the same 1200 by hand; the two numbers have to change
    // together.
    geometryOf(*engine).imageWidth = 1200;
    // Only the edge of layer 1 is switched to flow-field smoothing here, and the lookups below
    // expect a different builder for it than for sub-layer 0.
    parametersOf(*engine).layers[1].edge.dfSmoothingFlowFieldOn = true;
    parametersOf(*engine).layers[1].edge.dfSmoothingDimension = 9;
    parametersOf(*engine).layers[2].mask.xDoGPostPass1SmoothingDimension = 11;
    engine->preparePrograms();
    const ProgramCache& cache = programsOf(*engine).programCache;
    // The expected keys use the slot the cache holds after the rebuild, not the invented one from
    // the tests above, because kernel sizes and scales go into the hash.
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = programsOf(*engine).varyingBudget;
    const P precision = cache.precision;
    const EngineParameters& params = parametersOf(*engine).params;
    // The builder is passed along with the key because its tag is part of the hash: the right
    // options under the wrong builder still fail. The parameters are generic since builders and
    // option records differ in type from call to call. The check against zero reports a label
    // without a key separately from one with a wrong key.
    auto expectKey = [&](const ProgramLabel& label, auto builder, const auto& key) {
        const std::uint64_t expected = engine::ProgramKey::of(label, engine::builderTag(builder), key).hash();
        EXPECT_NE(cache.keyHash(label), 0u) << engine::profile::entryName(label);
        EXPECT_EQ(cache.keyHash(label), expected) << engine::profile::entryName(label);
    };
    expectKey(ProgramEntry::BilateralAlongMajor, &shaders::buildFlowBilateralProgram,
              bilateralKey(params, slot, budget, precision, false));
    expectKey(ProgramEntry::BilateralAlongMinor, &shaders::buildFlowBilateralProgram,
              bilateralKey(params, slot, budget, precision, true));
    // The first guided pass is the vertical one, with true, and the second the horizontal, the
    // reverse of the flag order in the bilateral pair above. Of the two, only the horizontal key
    // follows the iteration count of 3 set earlier.
    expectKey(ProgramEntry::GuidedApply1, &shaders::buildGuidedFilterApplyProgram,
              guidedApplyKey(params, slot, budget, precision, true));
    expectKey(ProgramEntry::GuidedApply2, &shaders::buildGuidedFilterApplyProgram,
              guidedApplyKey(params, slot, budget, precision, false));
    expectKey(ProgramEntry::SketchBlur, &shaders::buildGaussianBlurProgram,
              sketchBlurKey(params, slot, 1200, budget, precision));
    expectKey(ProgramEntry::SketchHighPass, &shaders::buildSketchHighPassProgram,
              sketchHighPassKey(params, slot, 1200, budget, precision));
    // The array is indexed by sub-layer, and the same index ends the label: 1 is the edge and 0
    // the colour. Mixing them would compare one sub-layer's options with another's program.
    const std::array<DistanceFieldSmoothing, 3> df = distanceFieldSmoothing(parametersOf(*engine).layers[1]);
    expectKey(subLayerEntry(SubLayerKind::DistanceFieldSmoothing1, 1, 1),
              &shaders::buildStreamlineIntegrationProgram,
              flowSmoothingKey(df[1], params, slot, budget, precision));
    expectKey(subLayerEntry(SubLayerKind::DistanceFieldSmoothing2, 1, 0), &shaders::buildGaussianBlurProgram,
              distanceFieldSmoothingKey(df[0], slot, budget, precision, false));
    // The mask is sub-layer 2, here on layer 2, where the smoothing dimension was set to 11.
    expectKey(subLayerEntry(SubLayerKind::PostPassSmoothingHorizontal, 2, 2),
              &shaders::buildGaussianBlurProgram,
              postPassSmoothingKey(parametersOf(*engine).layers[2].mask, slot, budget, precision, false));
    // The flow smoothing leaves the second direction empty.
    EXPECT_TRUE(cache.isEmpty(subLayerEntry(SubLayerKind::DistanceFieldSmoothing2, 1, 1)));
}

}  // namespace
