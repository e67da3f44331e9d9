// The engine's parameter records: one plain field per stored parameter key, named from the key
// (scope prefix dropped, words joined in lower camel case, a final "On/Off" shortened to "On").
// Member initialisers (and the Color sub-layer's constructor) are the defaults a new engine starts
// with; the parameters library holds each against the parameter table at compile time. The parameter registry writes
// these fields by name; the passes read them when they run.
#pragma once

#include "engine/ProgramEntries.h"
#include "engine/RecordFields.h"
#include "graphics/Vector.h"

namespace HM::Graphics {
class ITexture2D;
}

namespace engine {
struct DerivedData;
struct InputGeometry;
struct LookupTextures;
struct Programs;
}  // namespace engine

// The parameters are grouped into records by the passes that read them, so that a result drawn
// by some passes is identified by the whole records those passes read (ResultCache.h): a field
// belongs in the record of the passes that read it.

// The look's own settings: the style mode, the background, the hue and grey quantisation, the
// gradient map and the three tones.
struct StyleParameters {
    int moxelStyle = 3;
    float backgroundColorR = 1.0f;
    float backgroundColorG = 1.0f;
    float backgroundColorB = 1.0f;
    int hueQuantMapType = 0;
    int hueQuantNumLevelsExponent = 5;
    float hueQuantMinDelta = 0.0f;
    bool hueQuantNormalizeOn = false;
    bool grayscaleQuantOn = true;
    int grayscaleQuantNumLevels = 6;
    float grayscaleQuantMinDelta = 0.0f;
    float grayscaleQuantBlackPoint = 0.009803922f;
    float grayscaleQuantWhitePoint = 1.0f;
    float grayscaleQuantExponent = 1.0f;
    float grayscaleQuantToe = 0.0f;
    float grayscaleQuantShoulder = 1.0f;
    float grayscaleQuantHighlightsStrength = 1.0f;
    float grayscaleQuantHighlightsWidth = 0.85f;
    int gradientMapType = 0;
    int threeToneType = 1;
    float manualThreeToneEdge0 = 0.25f;
    float manualThreeToneEdge1 = 0.55f;
    float manualThreeToneMidtone = 0.72974f;
    float autoThreeToneEdgeBrightnessExponent = 1.0f;
    float autoThreeToneMidtoneBrightnessExponent = 1.0f;
    int autoThreeToneNumLevels = 5;
    int threeToneGradientThresholdingFunction = 2;
    float threeToneGradientMapShadowR = 0.0f;
    float threeToneGradientMapShadowG = 0.0f;
    float threeToneGradientMapShadowB = 1.0f;
    float threeToneGradientMapMidtoneR = 1.0f;
    float threeToneGradientMapMidtoneG = 0.0f;
    float threeToneGradientMapMidtoneB = 0.0f;
    float threeToneGradientMapHighlightR = 0.0f;
    float threeToneGradientMapHighlightG = 1.0f;
    float threeToneGradientMapHighlightB = 0.0f;
};

// The wave the boil and the distance-field lines follow.
struct WaveShapeParameters {
    int globalSquiggleBasedOn = 0;
    float globalSquiggleCosNoiseMix = 0.25f;
    float globalSquiggleCosNoiseFreqMult = 0.3f;
    bool globalSquiggleAlwaysSquiggleColorOn = false;
};

// The line boil's movement: how the boil moves each frame, and the displacement of the "Squiggle
// Original" style. Read only where pictures are displaced, never by the passes that draw them.
struct LineBoilParameters {
    int updateSquiggleType = 2;
    float updateSquiggleFrequency = 30.0f;
    float updateSquiggleAmplitude = 2.0f;
    int updateSquigglePeriod = 4;
    bool updateSquiggleOscillateOn = true;
    bool updateSquiggleColorOn = true;
    float updateSquiggleLayerShift = 0.0f;
    float squiggleOriginalFrequency = 30.0f;
    float squiggleOriginalShift = 0.0f;
    float squiggleOriginalAmplitude = 2.0f;
    int squiggleOriginalMultiplyMethod = 1;
    int squiggleOriginalAnimFrequencyMode = 0;
    float squiggleOriginalAnimFrequencyRangeMin = 0.0f;
    float squiggleOriginalAnimFrequencyRangeMax = 0.0f;
    float squiggleOriginalAnimFrequencySmoothstepExp = 1.0f;
    int squiggleOriginalAnimAmplitudeMode = 0;
    float squiggleOriginalAnimAmplitudeRangeMin = 0.0f;
    float squiggleOriginalAnimAmplitudeRangeMax = 0.0f;
    float squiggleOriginalAnimAmplitudeSmoothstepExp = 1.0f;
    float squiggleOriginalMaskRangeMin = 0.0f;
    float squiggleOriginalMaskRangeMax = 1.0f;
    bool squiggleOriginalFaceOn = false;
    bool squiggleOriginalEyesOn = false;
    bool squiggleOriginalMouthOn = false;
    bool squiggleOriginalInvertFeaturesOn = false;
};

// The preparation of the working picture: the noise reduction and the sketch pre-pass.
struct PreparationParameters {
    int nrType = 0;
    int nrDimension = 9;
    float nrFlowFieldBilateralSigmaS = 1.5f;
    float nrFlowFieldBilateralSigmaR = 0.015f;
    int nrGuidedDimension = 5;
    int nrGuidedIterations = 1;
    float nrGuidedEpsilon = 0.01f;
    bool skOn = false;
    float skHighPassExposure = -1.0f;
    double skHighPassSigma = 7.0;
    float skToneCurveStrength = 0.7f;
    float skStrength = 1.0f;
};

// The structure tensor and its smoothing, read by every flow field.
struct TensorParameters {
    bool stComponentWiseRGBOn = false;
    float stSigmaC = 1.5f;
    float stTauR = 0.001f;
    int stJacobiSteps = 1;
    bool stCorrectJacobiStepsOn = true;
    bool stAnisotropicSmoothingOn = false;
    float stAnisotropicSmoothingEdge0 = 0.9f;
    float stAnisotropicSmoothingEdge1 = 1.1f;
    int nmeOrder = 2;
    bool nmeAdaptiveOn = true;
};

struct EngineParameters : StyleParameters,
                          WaveShapeParameters,
                          LineBoilParameters,
                          PreparationParameters,
                          TensorParameters {
    CVector4 backgroundColor() const { return {backgroundColorR, backgroundColorG, backgroundColorB, 1.0f}; }
    CVector3 threeToneShadowColor() const {
        return {threeToneGradientMapShadowR, threeToneGradientMapShadowG, threeToneGradientMapShadowB};
    }
    CVector3 threeToneMidtoneColor() const {
        return {threeToneGradientMapMidtoneR, threeToneGradientMapMidtoneG, threeToneGradientMapMidtoneB};
    }
    CVector3 threeToneHighlightColor() const {
        return {threeToneGradientMapHighlightR, threeToneGradientMapHighlightG,
                threeToneGradientMapHighlightB};
    }
};

// The settings of a colour-adjustment stage: everything its program and its tone-map picture are
// made from.
struct ColorAdjustmentSettings {
    CVector4 vignetteTexture{0.0f, 0.0f, 1.0f, 1.0f};
    float photoFilterR = 0.9254f;
    float photoFilterG = 0.5411f;
    float photoFilterB = 0.0f;
    float vignetteBegin = 0.707107f;
    float vignetteEnd = 0.83f;
    float splitPointX = 0.0f;
    float splitPointY = 0.0f;
    float splitAngle = 0.0f;
    bool compareShowing = false;
    float shadowsStrength = 0.0f;
    float shadowsWidth = 0.85f;
    float highlightsStrength = 1.0f;
    float highlightsWidth = 0.85f;
    float temperature = 0.0f;
    float photoFilterStrength = 1.0f;
    float exposure = 0.0f;
    float exponentialBrightnessStrength = 1.0f;
    float saturationStrength = 1.0f;
    float exponentialSaturationStrength = 1.0f;
    float colorContrastStrength = 1.0f;
    float luminanceContrastStrength = 1.0f;
    float vibrancyStrength = 0.0f;
    float effectStrength = 1.0f;
    float toneMapStrength = 1.0f;
    float photoFilterToneMapStrengthMultiplier = 1.0f;
    float pouliSaturationExponent = 1.0f;
    float yuanShadowsStrength = 0.0f;
    float yuanHighlightsStrength = 0.0f;
    int stageIndex = 0;
    int toneMap = 0;
    bool grayscaleOn = false;
    bool grayscaleAtEndOn = false;
    bool vignetteOn = false;
    bool vignetteBlackOn = true;
    bool photoFilterOn = false;
    bool pouliColorCorrectionOn = false;
};

struct ColorAdjustmentStage : ColorAdjustmentSettings {
    // The engine records the stage works on, set by the engine that holds the stage (none for a
    // stage outside an engine): the derived-data flags, the programs, the input geometry (the split
    // line) and the lookup textures (the tone-map pictures).
    engine::DerivedData* derived = nullptr;
    engine::Programs* programs = nullptr;
    const engine::InputGeometry* geometry = nullptr;
    engine::LookupTextures* lookups = nullptr;
    HM::Graphics::ITexture2D* toneMapTexture = nullptr;

    // Program-cache entry of the stage's colour-adjustment program.
    ProgramEntry programEntry() const { return stageIndex == 0 ? ProgramEntry::CaPre : ProgramEntry::CaPost; }
    CVector3 photoFilterColor() const { return {photoFilterR, photoFilterG, photoFilterB}; }
    CVector2<float> vignetteRange() const { return {vignetteBegin, vignetteEnd}; }
};

// The settings that the Color, Edge and Mask sub-layers share: the switch, the xDoG, the two shock
// chains (the shock chains read their settings from this record), the distance field and its
// line boil. The initialisers are the Edge and Mask defaults; the Color sub-layer starts some of
// them at its own values (ColorSubLayer's constructor).
// The GPU4 shock chain of a sub-layer: all it reads of the sub-layer.
struct GPU4ShockSettings {
    int gpu4ShockIterations = 4;
    float gpu4ShockStreamlineIntegrationSigmaT = 6.0f;
    bool gpu4ShockArtisticSmoothingOn = true;
    float gpu4ShockArtisticSmoothingSigmaI = 1.0f;
    float gpu4ShockSigmaG = 1.5f;
    float gpu4ShockTauS = 0.005f;
    bool gpu4ShockToneMappingOn = false;
    float gpu4ShockToneMappingSigmaE = 1.0f;
    float gpu4ShockToneMappingP = 25.0f;
    float gpu4ShockToneMappingK = 1.6f;
    int gpu4ShockToneMappingDimensionE = 7;
    bool gpu4ShockEdgeSmoothingOn = false;
    float gpu4ShockEdgeSmoothingSigmaA = 1.5f;
    bool gpu4ShockSTMergeOn = true;
    int gpu4ShockLastMipmap = 0;
};

// The rest of the settings the Color, Edge and Mask sub-layers share.
struct SubLayerSettings {
    bool on = false;
    float xDoGSigmaC = 1.0f;
    float xDoGSigmaE = 1.0f;
    float xDoGSigmaM = 4.0f;
    float xDoGP = 41.0f;
    float xDoGPhi = 0.1f;
    float xDoGEpsilon = 0.0f;
    float xDoGScale = 1.5f;
    bool xDoGSaturationOn = true;
    bool xDoGSaturationSeparateEdgeOn = false;
    bool xDoGSaturationSeparateShockOn = false;
    float xDoGSaturationExponent = 1.0f;
    int shockType = 0;
    float shockArtisticControl = 3.0f;
    float shockTauS = 0.0f;
    int shockIterations = 8;
    bool shockSwapMinMaxOn = false;
    bool shockMajorEigenvectorOn = false;
    int shockLastMipmap = 1;
    float dfMaximumAbsoluteDistance = 8.0f;
    float dfEdgeOffset = 0.75f;
    float dfEdgeWidth = 1.1f;
    float dfSmoothingSigma = 1.8f;
    int dfSmoothingDimension = 5;
    int dfSmoothingIterations = 2;
    bool dfSmoothingFlowFieldOn = false;
    int dfSquiggleType = 0;
};

// The boil of a sub-layer's distance-field lines: the frame update of the line boil writes it each
// frame, and a picture drawn still (to be displaced by the boil) does not read it.
struct DistanceFieldBoil {
    float dfSquiggleFrequency = 30.0f;
    float dfSquiggleShift = 0.0f;
    float dfSquiggleAmplitude = 1.0f;
};

struct SubLayer : SubLayerSettings, GPU4ShockSettings, DistanceFieldBoil {
    using RecordBases =
        engine::record_fields::Bases<SubLayer, SubLayerSettings, GPU4ShockSettings, DistanceFieldBoil>;
};

// The Color sub-layer's own settings: the hue, saturation and value changes and the colour save.
struct ColorChangeSettings {
    int hueChangeMethod = 0;
    int saturationChangeMethod = 0;
    int valueChangeMethod = 0;
    float literalHue = 0.5f;
    float literalSaturation = 0.5f;
    float literalValue = 0.5f;
    float translateHue = 0.0f;
    float translateSaturation = 0.0f;
    float translateValue = 0.0f;
    float exponentialSaturation = 1.0f;
    float exponentialValue = 1.0f;
    float inverseExponentialSaturation = 1.0f;
    float inverseExponentialValue = 1.0f;
    bool saveOn = false;
    int saveIndex = 0;
    int grayscaleQuantType = 0;
};

struct ColorSubLayer : SubLayer, ColorChangeSettings {
    using RecordBases = engine::record_fields::Bases<ColorSubLayer, SubLayer, ColorChangeSettings>;

    // The Color sub-layer starts these shared settings at its own values.
    constexpr ColorSubLayer() {
        xDoGSigmaC = 1.5f;
        xDoGSigmaM = 2.0f;
        xDoGP = 61.3635f;
        xDoGPhi = 0.035f;
        xDoGScale = 1.0f;
        shockIterations = 1;
        dfEdgeOffset = 1.2f;
        dfEdgeWidth = 1.0f;
        dfSmoothingSigma = 3.0f;
        dfSmoothingDimension = 11;
        dfSmoothingIterations = 3;
    }

    CVector3 literal() const { return {literalHue, literalSaturation, literalValue}; }
    CVector3 translate() const { return {translateHue, translateSaturation, translateValue}; }
    CVector3 exponential() const { return {1.0f, exponentialSaturation, exponentialValue}; }
    CVector3 inverseExponential() const {
        return {1.0f, inverseExponentialSaturation, inverseExponentialValue};
    }
};

// Where an Edge or Mask sub-layer's first iteration takes its line input from: the level it reads,
// the levels of its output and flow field, and whether the picture is inverted.
struct LineInputSettings {
    int mipmap = 0;
    bool scaleMipmapOn = false;
    bool flowFieldFromMipmapOn = false;
    int flowFieldMipmapIncrement = 1;
    bool invertInputOn = false;
};

// The Edge and Mask sub-layers' own settings besides their line input.
struct LineSettings {
    int iterations = 1;
    int morphologicalIterations = 0;
    int thinningIterations = 0;
    bool useColorSaveOn = false;
    bool invertOutputOn = false;
    int colorSaveIndex = 0;
    int type = 1;
    float xDoGDarknessExponent = 1.0f;
    bool xDoGPostPass1SmoothingOn = false;
    int xDoGPostPass1SmoothingDimension = 3;
    float xDoGPostPass1SmoothingSigma = 1.0f;
    bool xDoGMinorEigenvectorOn = false;
    bool threeToneOn = false;
    int threeToneThresholdingFunction = 2;
    int dfVaryType = 0;
    float dfVaryEdge0 = 0.0f;
    float dfVaryEdge1 = 1.0f;
    float dfVaryExponent = 1.0f;
    float jfaInitializationEdge = 0.75f;
    bool dfTwiceOn = false;
    bool noiseOn = false;
    bool noiseMinorEigenvectorOn = true;
    float noiseFrequency = 120.0f;
    float noiseShift = 0.0f;
    bool noiseStepOn = false;
    float noiseStepEdge = 0.5f;
    float noiseSigma = 2.0f;
    int noiseDimension = 7;
    int noiseIterations = 8;
};

struct LineSubLayer : SubLayer, LineInputSettings, LineSettings {
    using RecordBases = engine::record_fields::Bases<LineSubLayer, SubLayer, LineInputSettings, LineSettings>;
};

// The sub-layer records are read base by base: their lists of bases, made here, check that they
// hold nothing else (a field added to one of them directly would be read by no key or identity).
static_assert(sizeof(SubLayer::RecordBases) + sizeof(ColorSubLayer::RecordBases) +
                  sizeof(LineSubLayer::RecordBases) >
              0);

struct Layer {
    ColorSubLayer color;
    LineSubLayer edge;
    LineSubLayer mask;
    float strength = 1.0f;
    bool useBackgroundColorOn = false;
    float backgroundColorR = 0.0f;
    float backgroundColorG = 0.0f;
    float backgroundColorB = 0.0f;
    bool faceOn = false;
    float faceBulgeExponent = 0.0f;
    bool eyesOn = false;
    float eyesBulgeExponent = 0.0f;
    bool mouthOn = false;
    float mouthBulgeExponent = 0.0f;
    bool invertFeaturesOn = false;
    bool maskFeaturesOn = true;

    CVector3 backgroundColor() const { return {backgroundColorR, backgroundColorG, backgroundColorB}; }
};
