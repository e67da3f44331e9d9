// The rebuild pass on Mesa: what it builds for which settings, that everything it builds links,
// that a clean frame compiles nothing, and that a layer becoming active gets its programs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/FullScreenPass.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineTestPeer.h"

namespace {

using engine_test::EngineFixture;
using Rebuild = EngineFixture;

int entry(int kind, int layer, int subLayer) {
    return indexOf(subLayerEntry(static_cast<SubLayerKind>(kind), layer, subLayer));
}

TEST_F(Rebuild, FreshEngineBuildsTheActiveSubLayersOnlyAndReleasesTheCompilerOnce) {
    gl::resetCallCounts();
    EXPECT_TRUE(engine->preparePrograms());
    EXPECT_EQ(gl::callCount(gl::Fn::ReleaseShaderCompiler), 1u);
    EXPECT_FALSE(engineState(*engine).programCache.dirty);
    const ProgramCache& cache = engineState(*engine).programCache;

    // Layer0 Color and Edge have their programs; the Color sub-layer never fills the kinds
    // that only lines use; nothing exists for the sub-layers that are off.
    for (int kind : {0, 1, 2, 3, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_FALSE(cache.isEmpty(entryAt(entry(kind, 0, 0)))) << "Color kind " << kind;
    for (int kind : {4, 5, 9, 10, 21, 22})
        EXPECT_TRUE(cache.isEmpty(entryAt(entry(kind, 0, 0)))) << "Color kind " << kind;
    for (int kind = 0; kind < kSubLayerKindCount; ++kind) {
        EXPECT_FALSE(cache.isEmpty(entryAt(entry(kind, 0, 1)))) << "Edge kind " << kind;
        EXPECT_TRUE(cache.isEmpty(entryAt(entry(kind, 0, 2)))) << "Mask kind " << kind;
        for (int layer = 1; layer < 6; ++layer)
            for (int s = 0; s < 3; ++s) EXPECT_TRUE(cache.isEmpty(entryAt(entry(kind, layer, s))));
    }
    // Neutral colour adjustment, no noise reduction, no colour change: no program.
    for (int e : {26, 27, 28, 29, 485, 486, 487, 488, 489, 479, 480, 481, 482, 483, 484})
        EXPECT_TRUE(cache.isEmpty(entryAt(e))) << e;
    for (int e = 0; e < ProgramCache::kEntryCount; ++e) {
        if (!cache.isEmpty(entryAt(e))) {
            EXPECT_TRUE(linked(cache.program(entryAt(e)))) << "entry " << e;
        }
    }
}

TEST_F(Rebuild, AFrameThatIsNotDirtyCompilesNothing) {
    ASSERT_TRUE(engine->preparePrograms());
    linkEvery(engineState(*engine).programCache);
    gl::resetCallCounts();
    EXPECT_FALSE(engine->preparePrograms());
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 0u);
    EXPECT_EQ(gl::callCount(gl::Fn::CreateProgram), 0u);
    EXPECT_EQ(gl::callCount(gl::Fn::ReleaseShaderCompiler), 0u);

    // A program emptied on its own is built again by the next rebuild, which releases the compiler once.
    engineState(*engine).programCache.evict(entryAt(entry(6, 0, 1)));
    EXPECT_TRUE(engine->preparePrograms());
    linkEvery(engineState(*engine).programCache);
    EXPECT_EQ(gl::callCount(gl::Fn::CreateProgram), 1u);
    EXPECT_EQ(gl::callCount(gl::Fn::ReleaseShaderCompiler), 1u);
}

// The rebuild pass only writes the programs: each compiles when a pass first draws with it, so a
// frame never waits for the programs it does not draw with.
TEST_F(Rebuild, ProgramsCompileWhenFirstDrawnWith) {
    gl::resetCallCounts();
    ASSERT_TRUE(engine->preparePrograms());
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 0u);
    HM::Graphics::IShaderProgram* copy = engineState(*engine).programCache.program(ProgramEntry::OutputCopy);
    ASSERT_NE(copy, nullptr);
    engine::drawQuad(*device, copy, engineState(*engine).quad);
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 2u);
    EXPECT_TRUE(linked(copy));
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 2u);
}

TEST_F(Rebuild, ANewSizeSlotRebuildsWithoutTheDirtyFlag) {
    ASSERT_TRUE(engine->preparePrograms());
    engineState(*engine).filterScale = {1.0, 2.0, {1.3f, 1.3f}, 64};
    gl::resetCallCounts();
    EXPECT_TRUE(engine->preparePrograms());
    linkEvery(engineState(*engine).programCache);
    EXPECT_GT(gl::callCount(gl::Fn::CompileShader), 0u);
    EXPECT_EQ(engineState(*engine).programCache.sizeSlot.kernelSize(19), 25);
    EXPECT_FALSE(engine->preparePrograms());
}

// Every program the rebuild makes compiles and links, for each option set the engine can ask for.
TEST_F(Rebuild, EveryProgramLinksForEveryOptionSet) {
    struct OptionSet {
        std::string name;
        std::function<void(MoxelGraphicsController&)> apply;
    };
    const std::vector<OptionSet> sets = {
        {"defaults", [](MoxelGraphicsController&) {}},
        {"all layers, bilateral then guided, flow-field smoothing, colour change",
         [](MoxelGraphicsController& e) {
             engineState(e).params.nrType = 3;
             for (Layer& l : engineState(e).layers) {
                 l.color.on = l.edge.on = l.mask.on = true;
                 l.color.dfSmoothingFlowFieldOn = true;
                 l.edge.dfSmoothingFlowFieldOn = true;
                 l.color.translateHue = 0.25f;
             }
         }},
        {"large kernels, guided only, odd dimensions and sigmas",
         [](MoxelGraphicsController& e) {
             engineState(e).params.nrType = 2;
             engineState(e).programCache.sizeSlot.kernelScale = {1.3f, 1.3f};
             engineState(e).programCache.updateKernelSizes();
             engineState(e).imageWidth = 1500;
             engineState(e).params.skHighPassSigma = 20.0;
             for (Layer& l : engineState(e).layers) {
                 l.color.on = l.edge.on = l.mask.on = true;
                 l.color.dfSmoothingDimension = 4;  // not a dimension setting: the size for 17
                 l.mask.xDoGPostPass1SmoothingDimension = 15;
                 l.edge.gpu4ShockArtisticSmoothingSigmaI = 0.0f;  // identity kernel
                 l.color.saturationChangeMethod = 2;
                 l.color.exponentialSaturation = 0.5f;
             }
         }},
        {"tiny sketch sigma, no input width",
         [](MoxelGraphicsController& e) {
             engineState(e).params.skHighPassSigma = 0.1;
             engineState(e).imageWidth = 0;
         }},
        // Line programs: three-tone Edge and Mask in several layers with every thresholding
        // function, saturation with separate channels, GPU4 and Baseline shock settings.
        {"bilateral, component-wise tensor, three-tone lines with separate channels, GPU4",
         [](MoxelGraphicsController& e) {
             engineState(e).params.nrType = 1;
             engineState(e).params.nrDimension = 11;
             engineState(e).params.stComponentWiseRGBOn = true;
             for (int l = 0; l < 5; ++l) {
                 Layer& layer = engineState(e).layers[l];
                 layer.edge.on = layer.mask.on = true;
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
             engineState(e).layers[1].color.on = true;
             engineState(e).layers[1].color.xDoGSaturationSeparateShockOn = true;
         }},
        {"first-order fixed-step streamlines, guided iterations, one-tap flow passes, flow smoothing",
         [](MoxelGraphicsController& e) {
             engineState(e).params.nmeOrder = 1;
             engineState(e).params.nmeAdaptiveOn = false;
             engineState(e).params.nrType = 2;
             engineState(e).params.nrGuidedIterations = 3;
             engineState(e).params.nrGuidedDimension = 9;
             for (Layer& l : engineState(e).layers) {
                 l.color.on = l.edge.on = l.mask.on = true;
                 l.edge.xDoGSigmaM = 0.1f;  // a single tap: no flow input
                 l.edge.xDoGSigmaE = 0.2f;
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
             engineState(e).params.nmeOrder = 4;
             engineState(e).params.nrType = 4;
             engineState(e).programCache.sizeSlot.kernelScale = {1.3f, 1.3f};
             engineState(e).programCache.updateKernelSizes();
             for (Layer& l : engineState(e).layers) {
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
    };
    for (const OptionSet& set : sets) {
        SCOPED_TRACE(set.name);
        freshEngine();
        set.apply(*engine);
        engine->prepareAllPrograms();
        const ProgramCache& cache = engineState(*engine).programCache;
        int built = 0;
        for (int e = 0; e < ProgramCache::kEntryCount; ++e) {
            HM::Graphics::IShaderProgram* program = cache.program(entryAt(e));
            if (program == nullptr) continue;
            ++built;
            EXPECT_TRUE(linked(program)) << "entry " << e << ": " << program->infoLog();
        }
        EXPECT_GT(built, 60);
    }
}

// The flow-field, noise-reduction, line and morphology entries come from their generators.
TEST_F(Rebuild, LineEntriesAreFilledWithEverythingOn) {
    std::vector<int> entries = {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29, 485, 486, 487, 488, 489,
                                491, 492, 493, 494, 495, 498, 500};
    for (int kind = 0; kind <= 16; ++kind)
        for (int layer = 0; layer < 6; ++layer)
            for (int s = 0; s < 3; ++s) entries.push_back(entry(kind, layer, s));
    for (int layer = 0; layer < 6; ++layer)
        for (int s = 0; s < 3; ++s) entries.push_back(entry(19, layer, s));

    // With everything on, each of them is filled.
    activateEverything();
    engineState(*engine).params.nrType = 3;
    engineState(*engine).layers[2].mask.dfSmoothingFlowFieldOn = true;
    engine->prepareAllPrograms();
    for (int e : entries) {
        // A Color sub-layer never fills the kinds only lines use.
        bool colorLineKind = false;
        for (int layer = 0; layer < 6; ++layer)
            for (int kind : {4, 5, 9, 10}) colorLineKind = colorLineKind || e == entry(kind, layer, 0);
        if (colorLineKind) {
            EXPECT_TRUE(engineState(*engine).programCache.isEmpty(entryAt(e))) << "entry " << e;
        } else {
            EXPECT_TRUE(linked(engineState(*engine).programCache.program(entryAt(e)))) << "entry " << e;
        }
    }
}

// A layer that becomes active through a switch that releases no program still gets its
// programs on the next frame (the frame notices the new active set), and the hook says so.
TEST_F(Rebuild, ALayerThatBecomesActiveWithoutAReleaseGetsItsPrograms) {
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
             engineState(e).facePlacements.push_back(engine::kQuadMatrix);
         }},
        {"Mouth On/Off off again", [](Layer& l) { l.mouthOn = true; },
         [](MoxelGraphicsController&, Layer& l) { l.mouthOn = false; }},
        {"Mask Use Color Save On/Off",
         [](Layer& l) {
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
        Layer& layer = engineState(*engine).layers[2];
        layer.color.on = true;
        c.inactive(layer);
        ASSERT_FALSE(engine->isLayerActive(2));
        ASSERT_TRUE(engine->preparePrograms());
        const int s = layer.color.on ? 0 : 2;
        EXPECT_TRUE(engineState(*engine).programCache.isEmpty(entryAt(entry(6, 2, s))));

        c.activate(*engine, layer);
        ASSERT_TRUE(engine->isLayerActive(2));
        engine->layerActivityMayHaveChanged();
        EXPECT_TRUE(engineState(*engine).programCache.dirty);
        engineState(*engine).programCache.dirty = false;  // even a forgotten hook is caught by the frame
        EXPECT_TRUE(engine->preparePrograms());
        EXPECT_TRUE(linked(engineState(*engine).programCache.program(entryAt(entry(6, 2, s)))));
        EXPECT_FALSE(engine->preparePrograms());
    }
}

TEST_F(Rebuild, PassHelpersSkipAnEmptyEntry) {
    ASSERT_TRUE(engineState(*engine).programCache.isEmpty(entryAt(entry(6, 3, 0))));
    HM::Graphics::ITexture2D* target = device->texture()->createTexture2D(
        engine::linearClampTemplate(), 4, 4, HM::Graphics::TextureFormat::RGBA,
        HM::Graphics::PixelFormat::RGBA, HM::Graphics::PixelType::UNSIGNED_BYTE, 1, false, false, nullptr);
    gl::resetCallCounts();
    EXPECT_FALSE(engine::drawQuad(*device, engineState(*engine).programCache.program(entryAt(entry(6, 3, 0))),
                                  engineState(*engine).quad));
    EXPECT_FALSE(engine::runFullScreenPass(
        *device, *device->framebuffer(), *device->texture(),
        engineState(*engine).programCache.program(entryAt(entry(6, 3, 0))), engineState(*engine).quad,
        engineState(*engine).readBackFramebuffer, nullptr, {0.25f, 0.25f}, {4.0f, 4.0f}, target));
    EXPECT_EQ(gl::totalCallCount(), 0u);
    device->texture()->destroyTexture(target);
}

}  // namespace
