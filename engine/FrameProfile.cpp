#include "engine/FrameProfile.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "engine/ProgramCache.h"
#include "graphics/Graphics.h"

namespace engine::profile {

namespace {

bool gEnabled = false;
std::string gStage;
std::map<std::string, Line> gPasses;
std::map<std::string, Line> gStages;
std::set<const HM::Graphics::IShaderProgram*> gDrawn;

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void finish() {
    if (HM::Graphics::IDevice* device = HM::Graphics::currentDevice()) device->finish();
}

void add(std::map<std::string, Line>& lines, const std::string& name, double ms) {
    Line& line = lines[name];
    line.name = name;
    line.ms += ms;
    ++line.count;
}

std::vector<Line> sorted(std::map<std::string, Line>& lines) {
    std::vector<Line> out;
    for (auto& [name, line] : lines) out.push_back(line);
    std::sort(out.begin(), out.end(), [](const Line& a, const Line& b) { return a.ms > b.ms; });
    lines.clear();
    return out;
}

struct Named {
    ProgramEntry entry;
    const char* name;
};

constexpr Named kEntryNames[] = {
    {ProgramEntry::OutputCopy, "OutputCopy"},
    {ProgramEntry::CopyMediump, "CopyMediump"},
    {ProgramEntry::CopyLowp, "CopyLowp"},
    {ProgramEntry::OpaqueCopy, "OpaqueCopy"},
    {ProgramEntry::OpaqueCopyMediump, "OpaqueCopyMediump"},
    {ProgramEntry::AlphaWithBackgroundGray, "AlphaWithBackgroundGray"},
    {ProgramEntry::InputCopy, "InputCopy"},
    {ProgramEntry::OpaqueCopyThroughMatrix, "OpaqueCopyThroughMatrix"},
    {ProgramEntry::DisplayColorWithLuma, "DisplayColorWithLuma"},
    {ProgramEntry::DisplayColorWithLightness, "DisplayColorWithLightness"},
    {ProgramEntry::Linearise, "Linearise"},
    {ProgramEntry::LinearLuminance, "LinearLuminance"},
    {ProgramEntry::SwapRedBlue, "SwapRedBlue"},
    {ProgramEntry::LastWithLightness, "LastWithLightness"},
    {ProgramEntry::LastWithLuma, "LastWithLuma"},
    {ProgramEntry::Tensor, "Tensor"},
    {ProgramEntry::TensorIntoAlpha, "TensorIntoAlpha"},
    {ProgramEntry::TensorMergedFromImg1, "TensorMergedFromImg1"},
    {ProgramEntry::TensorMergedInPlace, "TensorMergedInPlace"},
    {ProgramEntry::TensorGaussianVertical, "TensorGaussianVertical"},
    {ProgramEntry::TensorGaussianHorizontal, "TensorGaussianHorizontal"},
    {ProgramEntry::TensorAnisotropicInPlace, "TensorAnisotropicInPlace"},
    {ProgramEntry::TensorAnisotropicFromImg1, "TensorAnisotropicFromImg1"},
    {ProgramEntry::TensorReduction, "TensorReduction"},
    {ProgramEntry::TensorMerge, "TensorMerge"},
    {ProgramEntry::TensorHoleFill, "TensorHoleFill"},
    {ProgramEntry::CaPre, "CaPre"},
    {ProgramEntry::CaPost, "CaPost"},
    {ProgramEntry::BilateralAlongMajor, "BilateralAlongMajor"},
    {ProgramEntry::BilateralAlongMinor, "BilateralAlongMinor"},
    {ProgramEntry::ArtisticControl, "ArtisticControl"},
    {ProgramEntry::MaskMix, "MaskMix"},
    {ProgramEntry::XDoGSaturation, "XDoGSaturation"},
    {ProgramEntry::ToneQuantization0, "ToneQuantization0"},
    {ProgramEntry::ToneQuantization1, "ToneQuantization1"},
    {ProgramEntry::ToneQuantization2, "ToneQuantization2"},
    {ProgramEntry::ToneQuantization3, "ToneQuantization3"},
    {ProgramEntry::ShadedToneQuantization1, "ShadedToneQuantization1"},
    {ProgramEntry::ShadedToneQuantization2, "ShadedToneQuantization2"},
    {ProgramEntry::ShadedToneQuantization3, "ShadedToneQuantization3"},
    {ProgramEntry::HueQuantization, "HueQuantization"},
    {ProgramEntry::HueQuantizationWithMap, "HueQuantizationWithMap"},
    {ProgramEntry::HueMap, "HueMap"},
    {ProgramEntry::ThresholdIntoRed, "ThresholdIntoRed"},
    {ProgramEntry::Threshold, "Threshold"},
    {ProgramEntry::ThresholdOfLastIntoRed, "ThresholdOfLastIntoRed"},
    {ProgramEntry::GradientMapLookup, "GradientMapLookup"},
    {ProgramEntry::JumpFloodSeedLines, "JumpFloodSeedLines"},
    {ProgramEntry::JumpFloodSeedColor, "JumpFloodSeedColor"},
    {ProgramEntry::JumpFloodStep, "JumpFloodStep"},
    {ProgramEntry::BicubicResample, "BicubicResample"},
    {ProgramEntry::BicubicResampleLuminance, "BicubicResampleLuminance"},
    {ProgramEntry::LanczosVertical, "LanczosVertical"},
    {ProgramEntry::LanczosHorizontal, "LanczosHorizontal"},
    {ProgramEntry::DarkenByMaskGreen, "DarkenByMaskGreen"},
    {ProgramEntry::MaskGreenIntoAll, "MaskGreenIntoAll"},
    {ProgramEntry::MaskGreenAsGray, "MaskGreenAsGray"},
    {ProgramEntry::AlphaTimesInverseGreen, "AlphaTimesInverseGreen"},
    {ProgramEntry::AlphaTimesGreen, "AlphaTimesGreen"},
    {ProgramEntry::LayerBlend, "LayerBlend"},
    {ProgramEntry::LayerBlendWithFeatureMask, "LayerBlendWithFeatureMask"},
    {ProgramEntry::FeatureBulge, "FeatureBulge"},
    {ProgramEntry::AlphaTimesFeatureRed, "AlphaTimesFeatureRed"},
    {ProgramEntry::AlphaTimesRed, "AlphaTimesRed"},
    {ProgramEntry::Invert, "Invert"},
    {ProgramEntry::GuidedFilterInput, "GuidedFilterInput"},
    {ProgramEntry::GuidedCoefficients1, "GuidedCoefficients1"},
    {ProgramEntry::GuidedCoefficients2, "GuidedCoefficients2"},
    {ProgramEntry::GuidedApply1, "GuidedApply1"},
    {ProgramEntry::GuidedApply2, "GuidedApply2"},
    {ProgramEntry::ShadeRestoration, "ShadeRestoration"},
    {ProgramEntry::MinimumVertical, "MinimumVertical"},
    {ProgramEntry::MinimumHorizontal, "MinimumHorizontal"},
    {ProgramEntry::MaximumVertical, "MaximumVertical"},
    {ProgramEntry::MaximumHorizontal, "MaximumHorizontal"},
    {ProgramEntry::Thinning, "Thinning"},
    {ProgramEntry::NoiseMask, "NoiseMask"},
    {ProgramEntry::NoiseMaskThreshold, "NoiseMaskThreshold"},
    {ProgramEntry::SketchBase, "SketchBase"},
    {ProgramEntry::SketchBlur, "SketchBlur"},
    {ProgramEntry::SketchHighPass, "SketchHighPass"},
    {ProgramEntry::Squiggle, "Squiggle"},
    {ProgramEntry::SquiggleWithFeatureMask, "SquiggleWithFeatureMask"},
    {ProgramEntry::SquiggleFeatureMask, "SquiggleFeatureMask"},
    {ProgramEntry::TensorHoleFillSteps, "TensorHoleFillSteps"},
    {ProgramEntry::SquiggleBlend, "SquiggleBlend"},
};

constexpr const char* kKindNames[] = {
    "TensorGaussianVertical",
    "TensorGaussianHorizontal",
    "TensorAnisotropicInPlace",
    "TensorAnisotropicFromImg1",
    "GradientXDoGFirst",
    "FlowXDoGFirst",
    "GradientXDoG",
    "FlowXDoG",
    "ShockFilter",
    "NoiseAlongMinor",
    "NoiseAlongMajor",
    "ShockStreamline",
    "ShockGaussianVertical",
    "ShockGaussianHorizontal",
    "DirectionalShock",
    "ShockDarkenBrighten",
    "ShockEdgeSmoothing",
    "SeedDistance",
    "DistanceFieldLine",
    "DistanceFieldSmoothing1",
    "DistanceFieldSmoothing2",
    "PostPassSmoothingVertical",
    "PostPassSmoothingHorizontal"
};

}  // namespace

void setEnabled(bool enabled) {
    gEnabled = enabled;
}

bool enabled() {
    return gEnabled;
}

Stage::Stage(const char* name) {
    if (!gEnabled) return;
    active_ = true;
    finish();
    length_ = gStage.size();
    if (!gStage.empty()) gStage += '/';
    gStage += name;
    start_ = now();
}

Stage::~Stage() {
    if (!active_) return;
    finish();
    add(gStages, gStage, now() - start_);
    gStage.resize(length_);
}

double passBegin() {
    finish();
    return now();
}

void passEnd(double begin, const HM::Graphics::IShaderProgram* program) {
    finish();
    const double ms = now() - begin;
    gDrawn.insert(program);
    std::string name = "?";
    if (const ProgramCache* cache = ProgramCache::current()) {
        // A program several passes share is counted for the pass that asked for it last.
        if (const std::optional<ProgramLabel> asking = cache->labelAskingFor(program)) name = entryName(*asking);
    }
    add(gPasses, (gStage.empty() ? std::string("frame") : gStage) + ": " + name, ms);
}

Report take() {
    Report report{sorted(gPasses), sorted(gStages), {}};
    if (const ProgramCache* cache = ProgramCache::current()) {
        for (const ProgramLabel& label : cache->labels())
            if (gDrawn.count(cache->program(label)) == 0) report.undrawn.push_back(entryName(label));
    }
    gDrawn.clear();
    return report;
}

std::string entryName(const ProgramLabel& label) {
    if (label.entry == ProgramEntry::SubLayer) {
        static const char* const kSubLayers[3] = {"Color", "Edge", "Mask"};
        const int kind = static_cast<int>(label.kind);
        if (kind >= 0 && kind < kSubLayerKindCount && label.subLayer >= 0 && label.subLayer < 3)
            return std::string(kKindNames[kind]) + " L" + std::to_string(label.layer) + " " +
                   kSubLayers[label.subLayer];
    }
    if (label.entry == ProgramEntry::ColorChange) return "ColorChangeLayer" + std::to_string(label.layer);
    for (const Named& named : kEntryNames)
        if (named.entry == label.entry) return named.name;
    return "entry " + std::to_string(static_cast<int>(label.entry));
}

}  // namespace engine::profile
