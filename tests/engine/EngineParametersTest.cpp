// The defaults a new engine starts with, as one table per record kind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/MoxelGraphicsController.h"

namespace {

struct DefaultCase {
    std::string name;
    double actual;
    double expected;
};

// An engine without a graphics device still holds every parameter default.
const MoxelGraphicsController& freshEngine() {
    static MoxelGraphicsController engine;
    return engine;
}

void expectDefaults(const std::vector<DefaultCase>& cases) {
    for (const DefaultCase& c : cases) EXPECT_FLOAT_EQ(c.actual, c.expected) << c.name;
}

TEST(EngineDefaults, GlobalFields) {
    const EngineParameters& p = freshEngine().params;
    static_assert(std::is_same_v<decltype(p.skHighPassSigma), double>, "the one double field");
    expectDefaults({
        {"Moxel Style is None", double(p.moxelStyle), 3},
        {"Background Color", p.backgroundColor().x + p.backgroundColor().y + p.backgroundColor().z, 3},
        {"background alpha", p.backgroundColor().w, 1},
        {"Global Squiggle Cos Noise Mix", p.globalSquiggleCosNoiseMix, 0.25},
        {"Update Squiggle Type", double(p.updateSquiggleType), 2},
        {"Update Squiggle Oscillate On/Off", double(p.updateSquiggleOscillateOn), 1},
        {"Squiggle Original Multiply Method", double(p.squiggleOriginalMultiplyMethod), 1},
        {"Squiggle Original Mask Range Max", p.squiggleOriginalMaskRangeMax, 1},
        {"Hue Quant Num Levels Exponent", double(p.hueQuantNumLevelsExponent), 5},
        {"Grayscale Quant On/Off", double(p.grayscaleQuantOn), 1},
        {"Grayscale Quant Num Levels", double(p.grayscaleQuantNumLevels), 6},
        {"Grayscale Quant Black Point", p.grayscaleQuantBlackPoint, 0.009803922},
        {"Grayscale Quant Highlights Width", p.grayscaleQuantHighlightsWidth, 0.85},
        {"Three-tone Type", double(p.threeToneType), 1},
        {"Manual Three-tone Midtone", p.manualThreeToneMidtone, 0.72974},
        {"Three-tone Gradient Thresholding Function", double(p.threeToneGradientThresholdingFunction), 2},
        {"NR Type", double(p.nrType), 0},
        {"NR Dimension", double(p.nrDimension), 9},
        {"NR Flow Field Bilateral SigmaR", p.nrFlowFieldBilateralSigmaR, 0.015},
        {"Sk On/Off", double(p.skOn), 0},
        {"Sk High-pass Exposure", p.skHighPassExposure, -1},
        {"Sk High-pass Sigma", p.skHighPassSigma, 7},
        {"ST TauR", p.stTauR, 0.001},
        {"ST Correct Jacobi Steps On/Off", double(p.stCorrectJacobiStepsOn), 1},
        {"ST Anisotropic Smoothing On/Off", double(p.stAnisotropicSmoothingOn), 0},
        {"NME Order", double(p.nmeOrder), 2},
        {"NME Adaptive On/Off", double(p.nmeAdaptiveOn), 1},
    });
    // The three-tone colours: blue shadows, red midtones, green highlights.
    EXPECT_EQ(p.threeToneShadowColor(), CVector3(0, 0, 1));
    EXPECT_EQ(p.threeToneMidtoneColor(), CVector3(1, 0, 0));
    EXPECT_EQ(p.threeToneHighlightColor(), CVector3(0, 1, 0));
}

TEST(EngineDefaults, ColorAdjustmentStages) {
    const MoxelGraphicsController& e = freshEngine();
    EXPECT_EQ(e.caPre.stageIndex, 0);
    EXPECT_EQ(e.caPost.stageIndex, 1);
    EXPECT_EQ(e.caPre.programEntry(), ProgramEntry::CaPre);
    EXPECT_EQ(e.caPost.programEntry(), ProgramEntry::CaPost);
    for (const ColorAdjustmentStage* s : {&e.caPre, &e.caPost}) {
        EXPECT_EQ(s->controller, &e);
        const std::string stage = s == &e.caPre ? "CA Pre " : "CA Post ";
        expectDefaults({
            {stage + "switches other than Vignette Black are off",
             double(s->pouliColorCorrectionOn + s->grayscaleOn + s->grayscaleAtEndOn + s->photoFilterOn +
                    s->vignetteOn),
             0},
            {stage + "Vignette Black On/Off", double(s->vignetteBlackOn), 1},
            {stage + "Shadows Width", s->shadowsWidth, 0.85},
            {stage + "Highlights Strength", s->highlightsStrength, 1},
            {stage + "Photo Filter R", s->photoFilterR, 0.9254},
            {stage + "Photo Filter G", s->photoFilterG, 0.5411},
            {stage + "Vignette Begin", s->vignetteBegin, 0.707107},
            {stage + "Vignette End", s->vignetteEnd, 0.83},
            {stage + "Tone Map", double(s->toneMap), 0},
            {stage + "Exponential Saturation Strength", s->exponentialSaturationStrength, 1},
            {stage + "Vibrancy Strength", s->vibrancyStrength, 0},
        });
    }
}

TEST(EngineDefaults, LayersAndSubLayers) {
    const MoxelGraphicsController& e = freshEngine();
    for (int i = 0; i < MoxelGraphicsController::kLayerCount; ++i) {
        const Layer& l = e.layers[i];
        const std::string layer = "Layer" + std::to_string(i) + " ";
        const bool first = i == 0;
        expectDefaults({
            {layer + "Color On/Off", double(l.color.on), double(first)},
            {layer + "Edge On/Off", double(l.edge.on), double(first)},
            {layer + "Mask On/Off", double(l.mask.on), 0},
            {layer + "Strength", l.strength, 1},
            {layer + "Mask Features On/Off", double(l.maskFeaturesOn), 1},
            {layer + "feature switches", double(l.faceOn + l.eyesOn + l.mouthOn + l.invertFeaturesOn), 0},
            {layer + "Background Color", l.backgroundColorR + l.backgroundColorG + l.backgroundColorB, 0},
            // The Color sub-layer's xDoG differs from Edge and Mask.
            {layer + "Color xDoG SigmaC", l.color.xDoGSigmaC, 1.5},
            {layer + "Color xDoG SigmaM", l.color.xDoGSigmaM, 2},
            {layer + "Color xDoG P", l.color.xDoGP, 61.3635},
            {layer + "Color xDoG Phi", l.color.xDoGPhi, 0.035},
            {layer + "Color xDoG Scale", l.color.xDoGScale, 1},
            {layer + "Color Shock Iterations", double(l.color.shockIterations), 1},
            {layer + "Color DF Smoothing Dimension", double(l.color.dfSmoothingDimension), 11},
            {layer + "Color Literal Hue", l.color.literalHue, 0.5},
            {layer + "Color Exponential Value", l.color.exponentialValue, 1},
            {layer + "Edge Type", double(l.edge.type), 1},
            {layer + "Mask Noise Minor Eigenvector On/Off", double(l.mask.noiseMinorEigenvectorOn), 1},
            {layer + "Mask Use Color Save On/Off", double(l.mask.useColorSaveOn), 0},
            {layer + "GPU4 Shock ST Merge On/Off in every sub-layer",
             double(l.color.gpu4ShockSTMergeOn + l.edge.gpu4ShockSTMergeOn + l.mask.gpu4ShockSTMergeOn), 3},
        });
        for (const LineSubLayer* s : {&l.edge, &l.mask}) {
            const std::string sub = layer + (s == &l.edge ? "Edge " : "Mask ");
            expectDefaults({
                {sub + "xDoG SigmaC", s->xDoGSigmaC, 1},
                {sub + "xDoG SigmaM", s->xDoGSigmaM, 4},
                {sub + "xDoG P", s->xDoGP, 41},
                {sub + "xDoG Phi", s->xDoGPhi, 0.1},
                {sub + "xDoG Scale", s->xDoGScale, 1.5},
                {sub + "Shock Iterations", double(s->shockIterations), 8},
                {sub + "DF Edge Offset", s->dfEdgeOffset, 0.75},
                {sub + "DF Smoothing Sigma", s->dfSmoothingSigma, 1.8},
                {sub + "Noise Frequency", s->noiseFrequency, 120},
                {sub + "JFA Initialization Edge", s->jfaInitializationEdge, 0.75},
            });
        }
    }
    // Exactly two active sub-layers: Layer0 Color and Layer0 Edge.
    EXPECT_EQ(e.activeSubLayerMask(), 0b011u);
}

TEST(EngineDefaults, DerivedDataStartsDirty) {
    const MoxelGraphicsController& e = freshEngine();
    EXPECT_TRUE(e.hueClustersDirty && e.toneTableDirty && e.threeToneLevelsDirty &&
                e.threeToneGradientDirty && e.squiggleSettingsDirty);
    EXPECT_FALSE(e.featureMaskDirty);
    EXPECT_EQ(e.threeToneLevels[0], std::numeric_limits<float>::max());
    EXPECT_TRUE(e.programCache.dirty);
    EXPECT_EQ(e.programCache.precisionIndex, 2);
}

}  // namespace
