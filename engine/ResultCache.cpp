#include "engine/ResultCache.h"

#include <cstdlib>
#include <cstring>

#include "engine/EngineRecords.h"

namespace engine {

ResultIdentity& ResultIdentity::bytes(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash_ ^= b[i];
        hash_ *= 1099511628211ull;
    }
    return *this;
}

ResultIdentity& ResultIdentity::operator<<(const std::vector<int>& values) {
    *this << values.size();
    return bytes(values.data(), values.size() * sizeof(int));
}

ResultIdentity& ResultIdentity::program(const ProgramCache& cache, ProgramEntry entry) {
    return *this << cache.keyHash(entry);
}

bool ResultSharing::enabledByEnvironment() {
    const char* value = std::getenv("QUILLORA_RESULT_SHARING");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

namespace {

// Every value of a colour-adjustment stage that its program or its tone-map picture reads.
void addStage(ResultIdentity& id, const ColorAdjustmentStage& s) {
    id << s.vignetteTexture.x << s.vignetteTexture.y << s.vignetteTexture.z << s.vignetteTexture.w;
    id << s.photoFilterR << s.photoFilterG << s.photoFilterB << s.vignetteBegin << s.vignetteEnd
       << s.splitPointX << s.splitPointY << s.splitAngle << s.shadowsStrength << s.shadowsWidth
       << s.highlightsStrength << s.highlightsWidth << s.temperature << s.photoFilterStrength << s.exposure
       << s.exponentialBrightnessStrength << s.saturationStrength << s.exponentialSaturationStrength
       << s.colorContrastStrength << s.luminanceContrastStrength << s.vibrancyStrength << s.effectStrength
       << s.toneMapStrength << s.photoFilterToneMapStrengthMultiplier << s.pouliSaturationExponent
       << s.yuanShadowsStrength << s.yuanHighlightsStrength;
    for (bool b : {s.compareShowing, s.grayscaleOn, s.grayscaleAtEndOn, s.vignetteOn, s.vignetteBlackOn,
                   s.photoFilterOn, s.pouliColorCorrectionOn})
        id << b;
    id << s.stageIndex << s.toneMap;
    // The tone-map picture is made anew for a new tone map: a new one is another picture.
    const auto picture = reinterpret_cast<std::uintptr_t>(s.toneMapTexture);
    id << picture;
}

}  // namespace

std::uint64_t preparedPictureIdentity(const ParameterState& parameters, const Programs& programs,
                                      const InputSlot& input, const InputGeometry& chain,
                                      const FrameModes& modes, int styleMode,
                                      bool halfFloatStoresTowardZero) {
    ResultIdentity id;
    id << styleMode << input.inputGeneration << input.inputSlot << input.orientation << input.inputPixelLayout
       << input.inputIsPixelBuffer;
    id << chain.levelWidths << chain.levelHeights << chain.inputCopyMatrix_ << chain.inputTextureMatrix;
    id << chain.outputWidth << chain.outputHeight << chain.outputRect.x << chain.outputRect.y
       << chain.outputRect.width << chain.outputRect.height;
    id << modes.displayP3Primaries << modes.programWhitePointD65 << modes.analysisWhitePointD65
       << halfFloatStoresTowardZero;
    const ProgramCache& cache = programs.programCache;
    id << cache.precision;
    for (ProgramEntry entry : {ProgramEntry::InputCopy,
                               ProgramEntry::CaPre,
                               ProgramEntry::SketchBase,
                               ProgramEntry::SketchBlur,
                               ProgramEntry::SketchHighPass,
                               ProgramEntry::GuidedFilterInput,
                               ProgramEntry::GuidedCoefficients1,
                               ProgramEntry::GuidedCoefficients2,
                               ProgramEntry::GuidedApply1,
                               ProgramEntry::GuidedApply2,
                               ProgramEntry::ShadeRestoration,
                               ProgramEntry::BilateralAlongMajor,
                               ProgramEntry::BilateralAlongMinor,
                               ProgramEntry::Tensor,
                               ProgramEntry::TensorIntoAlpha,
                               ProgramEntry::TensorReduction,
                               ProgramEntry::TensorMerge,
                               ProgramEntry::TensorHoleFill,
                               ProgramEntry::TensorHoleFillSteps,
                               ProgramEntry::TensorGaussianVertical,
                               ProgramEntry::TensorGaussianHorizontal,
                               ProgramEntry::TensorAnisotropicFromImg1,
                               ProgramEntry::Linearise,
                               ProgramEntry::OpaqueCopyMediump,
                               ProgramEntry::DisplayColorWithLuma,
                               ProgramEntry::LastWithLuma})
        id.program(cache, entry);
    const EngineParameters& p = parameters.params;
    id << p.nrType << p.nrDimension << p.nrFlowFieldBilateralSigmaS << p.nrFlowFieldBilateralSigmaR
       << p.nrGuidedDimension << p.nrGuidedIterations << p.nrGuidedEpsilon;
    id << p.skOn << p.skHighPassExposure << p.skHighPassSigma << p.skToneCurveStrength << p.skStrength;
    id << p.stComponentWiseRGBOn << p.stSigmaC << p.stTauR << p.stJacobiSteps << p.stCorrectJacobiStepsOn
       << p.stAnisotropicSmoothingOn << p.stAnisotropicSmoothingEdge0 << p.stAnisotropicSmoothingEdge1;
    id << p.nmeOrder << p.nmeAdaptiveOn;
    addStage(id, parameters.caPre);
    return id.value();
}

}  // namespace engine
