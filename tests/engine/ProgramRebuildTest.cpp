// The rebuild pass on Mesa: what it builds for which settings, that everything it builds links,
// that a clean frame compiles nothing, and that a layer becoming active gets its programs.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/ColorAdjustmentChanges.h"
#include "engine/FrameProfile.h"
#include "engine/FullScreenPass.h"
#include "graphics/Graphics.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace {

using engine_test::EngineFixture;
using Rebuild = EngineFixture;

// Takes plain ints so that tests can walk kinds, layers and sub-layers in loops. The kind is cast
// without a range check, so callers keep it below kSubLayerKindCount. As used below, sub-layer 0
// is Color, 1 is Edge and 2 is Mask.
ProgramLabel entry(int kind, int layer, int subLayer) {
    return subLayerEntry(static_cast<SubLayerKind>(kind), layer, subLayer);
}

// Turns a label into text for failure messages. A bare ProgramEntry can be passed too, since it
// converts to a ProgramLabel.
std::string nameOf(const ProgramLabel& label) {
    return engine::profile::entryName(label);
}

std::string nameOf(RebuildStep step) {
    // The table is generated by including the step list with a macro that turns each row into a
    // string, so a row added there gets its name here without an edit. The array order is the row
    // order, which has to match the numbering of RebuildStep for the lookup to be right.
    constexpr const char* kNames[] = {
#define QP_REBUILD_STEP(name, function) #name,
#include "engine/ProgramRebuildSteps.def"
#undef QP_REBUILD_STEP
        "OfSubLayerKind"};
    // The bound is inclusive on purpose: index kRebuildStepCount is one past the listed steps and
    // picks the extra last string, "OfSubLayerKind". Anything outside the table gives "step" and
    // its number instead of reading past the array.
    const int index = static_cast<int>(step);
    return index >= 0 && index <= kRebuildStepCount ? kNames[index] : "step " + std::to_string(index);
}

// The engine's settings the rebuild tests build every program for: between them they reach every
// entry and every sub-layer kind.
struct OptionSet {
    // Goes into SCOPED_TRACE, so a failure inside a loop over the sets tells which settings caused
    // it.
    std::string name;
    // Changes settings directly on a freshly made engine, before any program is built, so whatever
    // it leaves alone keeps its default.
    std::function<void(MoxelGraphicsController&)> apply;
};

std::vector<OptionSet> optionSets() {
    return {
        {"defaults", [](MoxelGraphicsController&) {}},
        {"all layers, bilateral then guided, flow-field smoothing, colour change",
         [](MoxelGraphicsController& e) {
             // With type 3 both the bilateral and the guided programs are wanted. At the default
             // setting none of them is built.
             parametersOf(e).params.nrType = 3;
             for (Layer& l : parametersOf(e).layers) {
                 l.color.on = l.edge.on = l.mask.on = true;
                 l.color.dfSmoothingFlowFieldOn = true;
                 l.edge.dfSmoothingFlowFieldOn = true;
                 // A hue shift that is not neutral makes the layer need its colour-change program,
                 // which default layers do without.
                 l.color.translateHue = 0.25f;
             }
         }},
        {"large kernels, guided only, odd dimensions and sigmas",
         [](MoxelGraphicsController& e) {
             parametersOf(e).params.nrType = 2;
             programsOf(e).programCache.sizeSlot.kernelScale = {1.3f, 1.3f};
             // The kernel sizes are derived from kernelScale, so they have to be updated after the
             // scale is written. Otherwise the programs would be generated for the old sizes.
             programsOf(e).programCache.updateKernelSizes();
             geometryOf(e).imageWidth = 1500;
             parametersOf(e).params.skHighPassSigma = 20.0;
             for (Layer& l : parametersOf(e).layers) {
                 l.color.on = l.edge.on = l.mask.on = true;
                 l.color.dfSmoothingDimension = 4;  // not a dimension setting: the size for 17
                 l.mask.xDoGPostPass1SmoothingDimension = 15;
                 l.edge.gpu4ShockArtisticSmoothingSigmaI = 0.0f;  // identity kernel
                 l.color.saturationChangeMethod = 2;
                 l.color.exponentialSaturation = 0.5f;
             }
         }},
        {"tiny sketch sigma, no input width, six hole-fill steps",
         [](MoxelGraphicsController& e) {
             parametersOf(e).params.skHighPassSigma = 0.1;
             geometryOf(e).imageWidth = 0;
             parametersOf(e).params.stJacobiSteps = 6;  // the small levels' steps programs, 3 and 2
         }},
        // Line programs: three-tone Edge and Mask in several layers with every thresholding
        // function, saturation with separate channels, GPU4 and Baseline shock settings.
        {"bilateral, component-wise tensor, three-tone lines with separate channels, GPU4",
         [](MoxelGraphicsController& e) {
             parametersOf(e).params.nrType = 1;
             parametersOf(e).params.nrDimension = 11;
             parametersOf(e).params.stComponentWiseRGBOn = true;
             // The layer number drives the variation. Layers 0 to 4 get thresholding functions 2
             // to 6, even layers get the separate shock channel and shock type 0, odd layers the
             // minor eigenvector and shock type 1. Layer 3, for example, has function 5, the minor
             // eigenvector, shock type 1 and no separate shock channel.
             for (int l = 0; l < 5; ++l) {
                 Layer& layer = parametersOf(e).layers[l];
                 layer.edge.on = layer.mask.on = true;
                 // Going through pointers changes the layer's own Edge and Mask in place, and
                 // gives both line sub-layers the same settings.
                 for (LineSubLayer* s : {&layer.edge, &layer.mask}) {
                     s->threeToneOn = true;
                     s->threeToneThresholdingFunction = 2 + l;
                     s->xDoGSaturationOn = true;
                     s->xDoGSaturationSeparateEdgeOn = true;
                     s->xDoGSaturationSeparateShockOn = l % 2 == 0;
                     s->xDoGMinorEigenvectorOn = l % 2 == 1;
                     s->shockType = l % 2;
                     s->shockSwapMinMaxOn = s->shockMajorEigenvectorOn = true;
                     s->shockTauS = 0.01f;
                     s->gpu4ShockToneMappingDimensionE = 5;
                     s->gpu4ShockStreamlineIntegrationSigmaT = 2.5f;
                     s->gpu4ShockEdgeSmoothingSigmaA = 2.3f;
                 }
             }
             // Layer 1 is odd, so its lines have the separate shock channel off. Turning it on for
             // Color alone covers the switch on a sub-layer that is not a line.
             parametersOf(e).layers[1].color.on = true;
             parametersOf(e).layers[1].color.xDoGSaturationSeparateShockOn = true;
         }},
        {"first-order fixed-step streamlines, guided iterations, one-tap flow passes, flow smoothing",
         [](MoxelGraphicsController& e) {
             parametersOf(e).params.nmeOrder = 1;
             parametersOf(e).params.nmeAdaptiveOn = false;
             parametersOf(e).params.nrType = 2;
             parametersOf(e).params.nrGuidedIterations = 3;
             parametersOf(e).params.nrGuidedDimension = 9;
             for (Layer& l : parametersOf(e).layers) {
                 l.color.on = l.edge.on = l.mask.on = true;
                 l.edge.xDoGSigmaM = 0.1f;  // a single tap: no flow input
                 l.edge.xDoGSigmaE = 0.2f;
                 // The separate-edge switch stays on while saturation itself is off, so the
                 // generator also meets the dependent switch without its main one.
                 l.edge.xDoGSaturationOn = false;
                 l.edge.xDoGSaturationSeparateEdgeOn = true;
                 l.mask.noiseDimension = 9;
                 l.mask.noiseSigma = 0.5f;
                 l.mask.dfSmoothingFlowFieldOn = true;
                 l.mask.xDoGDarknessExponent = 0.5f;
             }
         }},
        {"fourth-order curvature-limited streamlines, large kernels, long noise smoothing",
         [](MoxelGraphicsController& e) {
             // Together with the first-order set above, this reaches both ends of the streamline
             // orders used in these sets.
             parametersOf(e).params.nmeOrder = 4;
             parametersOf(e).params.nrType = 4;
             programsOf(e).programCache.sizeSlot.kernelScale = {1.3f, 1.3f};
             programsOf(e).programCache.updateKernelSizes();
             for (Layer& l : parametersOf(e).layers) {
                 l.edge.on = l.mask.on = true;
                 l.edge.xDoGScale = 3.0f;
                 l.edge.xDoGSigmaE = 2.0f;
                 l.edge.xDoGSigmaM = 6.0f;
                 l.edge.noiseDimension = 15;
                 l.edge.noiseSigma = 4.0f;
                 l.edge.dfSmoothingFlowFieldOn = true;
                 l.edge.dfSmoothingDimension = 15;
                 l.mask.gpu4ShockToneMappingDimensionE = 11;
                 l.mask.gpu4ShockStreamlineIntegrationSigmaT = 12.0f;
             }
         }},
        {"both colour-adjustment stages",
         [](MoxelGraphicsController& e) {
             // One setting moved off neutral is enough for a stage to need its program. No other
             // set touches caPre or caPost, and a neutral stage builds nothing, so without this
             // set CaPre and CaPost would be reported as never built.
             engine::setStageSetting(parametersOf(e).caPre, engine::StageSetting::SaturationStrength, 0.2f);
             engine::setStageSetting(parametersOf(e).caPost, engine::StageSetting::Temperature, 0.7f);
             for (Layer& l : parametersOf(e).layers) l.color.on = l.edge.on = l.mask.on = true;
         }},
    };
}

TEST_F(Rebuild, FreshEngineBuildsTheActiveSubLayersOnlyAndReleasesTheCompilerOnce) {
    // The fixture's own set-up may already have made GL calls, so counting starts here.
    gl::resetCallCounts();
    // The result tells whether the call rebuilt anything, which is why a later call on an
    // unchanged engine is expected to return false.
    EXPECT_TRUE(engine->preparePrograms());
    EXPECT_EQ(gl::callCount(gl::Fn::ReleaseShaderCompiler), 1u);
    EXPECT_FALSE(programsOf(*engine).programCache.dirty);
    const ProgramCache& cache = programsOf(*engine).programCache;

    // Layer0 Color and Edge have their programs; the Color sub-layer never fills the kinds
    // that only lines use; nothing exists for the sub-layers that are off.
    for (int kind : {0, 1, 2, 3, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_FALSE(cache.isEmpty((entry(kind, 0, 0)))) << "Color kind " << kind;
    // These six are the complement of the list above: together the two lists cover kinds 0 to 22
    // once each.
    for (int kind : {4, 5, 9, 10, 21, 22})
        EXPECT_TRUE(cache.isEmpty((entry(kind, 0, 0)))) << "Color kind " << kind;
    for (int kind = 0; kind < kSubLayerKindCount; ++kind) {
        // A line sub-layer fills the whole range of kinds, including the six that Color leaves
        // empty.
        EXPECT_FALSE(cache.isEmpty((entry(kind, 0, 1)))) << "Edge kind " << kind;
        EXPECT_TRUE(cache.isEmpty((entry(kind, 0, 2)))) << "Mask kind " << kind;
        // Layers 1 to 5 are inactive by default, so all three of their sub-layers have to be empty
        // for each kind.
        for (int layer = 1; layer < 6; ++layer)
            for (int s = 0; s < 3; ++s) EXPECT_TRUE(cache.isEmpty((entry(kind, layer, s))));
    }
    // Neutral colour adjustment, no noise reduction, no colour change: no program.
    using E = ProgramEntry;
    for (ProgramLabel e :
         {E::CaPre, E::CaPost, E::BilateralAlongMajor, E::BilateralAlongMinor, E::GuidedFilterInput,
          E::GuidedCoefficients1, E::GuidedCoefficients2, E::GuidedApply1, E::GuidedApply2})
        EXPECT_TRUE(cache.isEmpty(e)) << nameOf(e);
    for (int layer = 0; layer < 6; ++layer) EXPECT_TRUE(cache.isEmpty(colorChangeEntry(layer))) << layer;
    // Nothing has been drawn yet, so these programs have been written but not compiled. Asking
    // whether one is linked is what brings its compile about, and a shader error would show up
    // here.
    for (const ProgramLabel& e : cache.labels()) EXPECT_TRUE(linked(cache.program(e))) << nameOf(e);
}

TEST_F(Rebuild, AFrameThatIsNotDirtyCompilesNothing) {
    ASSERT_TRUE(engine->preparePrograms());
    // Links all programs before the counters are reset. The second linkEvery below then has just
    // the rebuilt program left to link; without this line it would link all the others as well and
    // the count of 1 would fail.
    linkEvery(programsOf(*engine).programCache);
    gl::resetCallCounts();
    // False means that nothing was rebuilt. The three zero counts then show that the frame also
    // made no compiler calls on the way.
    EXPECT_FALSE(engine->preparePrograms());
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 0u);
    EXPECT_EQ(gl::callCount(gl::Fn::CreateProgram), 0u);
    EXPECT_EQ(gl::callCount(gl::Fn::ReleaseShaderCompiler), 0u);

    // A program emptied on its own is built again by the next rebuild, which releases the compiler once.
    programsOf(*engine).programCache.evict((entry(6, 0, 1)));
    EXPECT_TRUE(engine->preparePrograms());
    linkEvery(programsOf(*engine).programCache);
    // The counters still run from the reset above, and the clean frame added nothing to them. A
    // count of 1 therefore means that the evicted program was replaced and the others were kept.
    EXPECT_EQ(gl::callCount(gl::Fn::CreateProgram), 1u);
    EXPECT_EQ(gl::callCount(gl::Fn::ReleaseShaderCompiler), 1u);
}

// The rebuild pass only writes the programs: each compiles when a pass first draws with it, so a
// frame never waits for the programs it does not draw with.
TEST_F(Rebuild, ProgramsCompileWhenFirstDrawnWith) {
    // Reset before the rebuild, so that a compile made by the pass itself would be caught by the
    // zero check.
    gl::resetCallCounts();
    ASSERT_TRUE(engine->preparePrograms());
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 0u);
    HM::Graphics::IShaderProgram* copy = programsOf(*engine).programCache.program(ProgramEntry::OutputCopy);
    // Stops the test here if the entry is empty, because the draw would then be skipped and the
    // counts below would say nothing.
    ASSERT_NE(copy, nullptr);
    engine::drawQuad(*device, copy, objectsOf(*engine).quad);
    // One vertex and one fragment shader: the draw compiled the program it uses and none of the
    // others waiting in the cache.
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 2u);
    EXPECT_TRUE(linked(copy));
    // The count is still 2, so asking about a program that has already been drawn with does not
    // compile it again.
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 2u);
}

TEST_F(Rebuild, ANewSizeSlotRebuildsWithoutTheDirtyFlag) {
    ASSERT_TRUE(engine->preparePrograms());
    // Describes a size slot with other scales than the one the programs were just built for. The
    // test leaves the dirty flag alone, so the rebuild has to come from comparing the slots.
    programsOf(*engine).filterScale = {1.0, 2.0, {1.3f, 1.3f}, 64};
    gl::resetCallCounts();
    EXPECT_TRUE(engine->preparePrograms());
    // The rebuild only writes programs, so without this call the compile count checked next would
    // stay at 0.
    linkEvery(programsOf(*engine).programCache);
    EXPECT_GT(gl::callCount(gl::Fn::CompileShader), 0u);
    // Shows that the cache has taken over the new scale: 19 * 1.3 = 24.7, which becomes a kernel
    // size of 25.
    EXPECT_EQ(programsOf(*engine).programCache.sizeSlot.kernelSize(19), 25);
    // Once the new slot has been adopted the comparison finds no difference. If the cache kept its
    // old slot, each frame would rebuild.
    EXPECT_FALSE(engine->preparePrograms());
}

// Every program the rebuild makes compiles and links, for each option set the engine can ask for.
TEST_F(Rebuild, EveryProgramLinksForEveryOptionSet) {
    for (const OptionSet& set : optionSets()) {
        SCOPED_TRACE(set.name);
        // A new engine for each set keeps the settings of earlier sets from adding up. It has to
        // come before apply, which would otherwise change the engine about to be replaced.
        freshEngine();
        set.apply(*engine);
        engine->prepareAllPrograms();
        const ProgramCache& cache = programsOf(*engine).programCache;
        int built = 0;
        for (const ProgramLabel& e : cache.labels()) {
            HM::Graphics::IShaderProgram* program = cache.program(e);
            ++built;
            // On a failure the message carries the program's info log, so the GLSL error can be
            // read next to the entry's name.
            EXPECT_TRUE(linked(program)) << nameOf(e) << ": " << program->infoLog();
        }
        // The loop above passes trivially on an empty cache. This lower bound makes sure that a
        // set really produced programs to check.
        EXPECT_GT(built, 60);
    }
}

// Each entry and sub-layer kind names the rebuild step that builds it: run alone, a step builds
// only labels whose rows name it, and over the option sets each entry and kind is built by its
// step. An entry or kind added with no step, or with another family's, fails here.
TEST_F(Rebuild, EveryEntryAndKindIsBuiltByTheStepItsRowNames) {
    // Both sets gather results over all option sets, because no single set has to reach
    // everything. Kinds are stored without their layer or sub-layer, so being built once anywhere
    // is enough.
    std::set<ProgramEntry> entries;
    std::set<SubLayerKind> kinds;
    for (const OptionSet& set : optionSets()) {
        SCOPED_TRACE(set.name);
        freshEngine();
        set.apply(*engine);
        ProgramCache& cache = programsOf(*engine).programCache;
        // Only the labels matter here, so linking is put off to spare the cost of compiling. The
        // call returns the previous setting, which is put back after the steps.
        const bool deferred = HM::Graphics::setProgramLinkingDeferred(true);
        for (int s = 0; s < kRebuildStepCount; ++s) {
            const auto step = static_cast<RebuildStep>(s);
            // Each step runs inside its own begin and end. The check below reads all labels in the
            // cache, so it can hold only if programs from the steps before are gone by then.
            cache.beginRebuild();
            engine::rebuildStepFunction(step)(programBuildOf(*engine));
            cache.endRebuild();
            for (const ProgramLabel& label : cache.labels()) {
                // Compares names rather than enum values, so that a failure prints both steps in
                // readable form.
                EXPECT_EQ(nameOf(rebuildStepOf(label)), nameOf(step)) << nameOf(label) << " is built by another step";
                // All sub-layer programs share the single entry value SubLayer and differ by kind,
                // so they are recorded by kind.
                if (label.entry == ProgramEntry::SubLayer) kinds.insert(label.kind);
                else entries.insert(label.entry);
            }
        }
        HM::Graphics::setProgramLinkingDeferred(deferred);
    }
    for (int e = 0; e < kProgramEntryCount; ++e) {
        const auto built = static_cast<ProgramEntry>(e);
        // The loop above never puts SubLayer into entries, so checking it here would always fail.
        if (built == ProgramEntry::SubLayer) continue;  // its kinds are counted below
        EXPECT_EQ(entries.count(built), 1u) << nameOf(built) << " is never built";
    }
    for (int k = 0; k < kSubLayerKindCount; ++k)
        EXPECT_EQ(kinds.count(static_cast<SubLayerKind>(k)), 1u)
            << nameOf(entry(k, 0, 1)) << " is never built";
}

// The flow-field, noise-reduction, line and morphology entries come from their generators.
TEST_F(Rebuild, LineEntriesAreFilledWithEverythingOn) {
    using E = ProgramEntry;
    std::vector<ProgramLabel> entries = {E::Tensor,
                                         E::TensorIntoAlpha,
                                         E::TensorMergedFromImg1,
                                         E::TensorMergedInPlace,
                                         E::TensorGaussianVertical,
                                         E::TensorGaussianHorizontal,
                                         E::TensorAnisotropicInPlace,
                                         E::TensorAnisotropicFromImg1,
                                         E::TensorReduction,
                                         E::TensorMerge,
                                         E::TensorHoleFill,
                                         E::BilateralAlongMajor,
                                         E::BilateralAlongMinor,
                                         E::GuidedFilterInput,
                                         E::GuidedCoefficients1,
                                         E::GuidedCoefficients2,
                                         E::GuidedApply1,
                                         E::GuidedApply2,
                                         E::MinimumVertical,
                                         E::MinimumHorizontal,
                                         E::MaximumVertical,
                                         E::MaximumHorizontal,
                                         E::Thinning,
                                         E::SketchBase,
                                         E::SketchHighPass};
    // Adds 17 * 6 * 3 = 306 labels for kinds 0 to 16. The 25 entries above and the 18 labels of
    // kind 19 below bring the list to 349.
    for (int kind = 0; kind <= 16; ++kind)
        for (int layer = 0; layer < 6; ++layer)
            for (int s = 0; s < 3; ++s) entries.push_back(entry(kind, layer, s));
    for (int layer = 0; layer < 6; ++layer)
        for (int s = 0; s < 3; ++s) entries.push_back(entry(19, layer, s));

    // With everything on, each of them is filled.
    activateEverything();
    // The list holds the bilateral and the guided entries, and type 3 is the setting that builds
    // both families.
    parametersOf(*engine).params.nrType = 3;
    parametersOf(*engine).layers[2].mask.dfSmoothingFlowFieldOn = true;
    engine->prepareAllPrograms();
    for (const ProgramLabel& e : entries) {
        // A Color sub-layer never fills the kinds only lines use.
        bool colorLineKind = false;
        // Of kinds 4, 5, 9, 10, 21 and 22, which Color leaves empty, just the first four occur in
        // the list. That gives 4 * 6 = 24 labels expected to be empty and 325 expected to link.
        for (int layer = 0; layer < 6; ++layer)
            for (int kind : {4, 5, 9, 10}) colorLineKind = colorLineKind || e == entry(kind, layer, 0);
        if (colorLineKind) {
            EXPECT_TRUE(programsOf(*engine).programCache.isEmpty(e)) << nameOf(e);
        } else {
            EXPECT_TRUE(linked(programsOf(*engine).programCache.program(e))) << nameOf(e);
        }
    }
}

// A layer that becomes active through a switch that releases no program still gets its
// programs on the next frame (the frame notices the new active set), and the hook says so.
TEST_F(Rebuild, ALayerThatBecomesActiveWithoutAReleaseGetsItsPrograms) {
    // Each case first makes a layer with a sub-layer switched on inactive, then undoes the one
    // condition that held it back.
    struct Case {
        std::string name;
        std::function<void(Layer&)> inactive;
        std::function<void(MoxelGraphicsController&, Layer&)> activate;
    };
    const std::vector<Case> cases = {
        {"Invert Features On/Off", [](Layer& l) { l.faceOn = true; },
         [](MoxelGraphicsController&, Layer& l) { l.invertFeaturesOn = true; }},
        {"Mask Features On/Off", [](Layer& l) { l.eyesOn = true; },
         [](MoxelGraphicsController&, Layer& l) { l.maskFeaturesOn = false; }},
        {"a face found", [](Layer& l) { l.faceOn = true; },
         [](MoxelGraphicsController& e, Layer&) {
             // What counts for the case is that the list of found faces is no longer empty; the
             // matrix is merely a valid placement.
             facesOf(e).facePlacements.push_back(engine::kQuadMatrix);
         }},
        {"Mouth On/Off off again", [](Layer& l) { l.mouthOn = true; },
         [](MoxelGraphicsController&, Layer& l) { l.mouthOn = false; }},
        {"Mask Use Color Save On/Off",
         [](Layer& l) {
             // Leaves Mask as the one sub-layer that is on, so the layer's activity depends on the
             // Mask's own switch.
             l.color.on = false;
             l.mask.on = true;
         },
         [](MoxelGraphicsController&, Layer& l) { l.mask.useColorSaveOn = true; }},
        {"Strength back above 0", [](Layer& l) { l.strength = 0.0f; },
         [](MoxelGraphicsController&, Layer& l) { l.strength = 0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshEngine();
        // Has to be fetched after freshEngine, since a reference into the previous engine's layers
        // would no longer refer to the engine under test.
        Layer& layer = parametersOf(*engine).layers[2];
        layer.color.on = true;
        c.inactive(layer);
        // If the layer were already active, its programs would be built by the first pass and the
        // case would prove nothing.
        ASSERT_FALSE(engine->isLayerActive(2));
        ASSERT_TRUE(engine->preparePrograms());
        // Picks the sub-layer whose program is watched: Mask (2) in the case that turned Color
        // off, Color (0) in the others. It is read after the inactive step, which may have changed
        // color.on.
        const int s = layer.color.on ? 0 : 2;
        // Kind 6 is a good witness because Color and line sub-layers alike fill it when they are
        // active.
        EXPECT_TRUE(programsOf(*engine).programCache.isEmpty((entry(6, 2, s))));

        c.activate(*engine, layer);
        ASSERT_TRUE(engine->isLayerActive(2));
        engine->layerActivityMayHaveChanged();
        EXPECT_TRUE(programsOf(*engine).programCache.dirty);
        programsOf(*engine).programCache.dirty = false;  // even a forgotten hook is caught by the frame
        // With the flag cleared by hand, a true result can come only from the frame noticing that
        // the set of active layers has changed.
        EXPECT_TRUE(engine->preparePrograms());
        EXPECT_TRUE(linked(programsOf(*engine).programCache.program((entry(6, 2, s)))));
        // The new active set has been remembered, so the next frame is clean again.
        EXPECT_FALSE(engine->preparePrograms());
    }
}

TEST_F(Rebuild, PassHelpersSkipAnEmptyEntry) {
    // Layer 3 is off in a fresh engine, so its entry is empty. The check guards the premise of the
    // test.
    ASSERT_TRUE(programsOf(*engine).programCache.isEmpty((entry(6, 3, 0))));
    // A real target is created so that the empty program is the one reason for the pass to be
    // skipped. Creating it makes GL calls, so it comes before the counters are reset.
    HM::Graphics::ITexture2D* target = device->texture()->createTexture2D(
        engine::linearClampTemplate(), 4, 4, HM::Graphics::TextureFormat::RGBA,
        HM::Graphics::PixelFormat::RGBA, HM::Graphics::PixelType::UNSIGNED_BYTE, 1, false, false, nullptr);
    gl::resetCallCounts();
    EXPECT_FALSE(engine::drawQuad(*device, programsOf(*engine).programCache.program((entry(6, 3, 0))),
                                  objectsOf(*engine).quad));
    EXPECT_FALSE(engine::runFullScreenPass(*device, *device->framebuffer(), *device->texture(),
                                           programsOf(*engine).programCache.program((entry(6, 3, 0))),
                                           objectsOf(*engine).quad, objectsOf(*engine).readBackFramebuffer,
                                           nullptr, {0.25f, 0.25f}, {4.0f, 4.0f}, target));
    // A total of zero means that both helpers return before they touch any state: no framebuffer
    // is bound and no uniform set for a draw that does not happen.
    EXPECT_EQ(gl::totalCallCount(), 0u);
    // Destroyed after the count is read, since the deletion is a GL call itself.
    device->texture()->destroyTexture(target);
}

}  // namespace
