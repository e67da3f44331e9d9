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
    int index;
    const char* name;
};

constexpr Named kEntryNames[] = {
    {0, "OutputCopy"},
    {1, "CopyMediump"},
    {2, "CopyLowp"},
    {3, "OpaqueCopy"},
    {4, "OpaqueCopyMediump"},
    {5, "AlphaWithBackgroundGray"},
    {6, "InputCopy"},
    {7, "OpaqueCopyThroughMatrix"},
    {8, "DisplayColorWithLuma"},
    {9, "DisplayColorWithLightness"},
    {10, "Linearise"},
    {11, "LinearLuminance"},
    {12, "SwapRedBlue"},
    {13, "LastWithLightness"},
    {14, "LastWithLuma"},
    {15, "Tensor"},
    {16, "TensorIntoAlpha"},
    {17, "TensorMergedFromImg1"},
    {18, "TensorMergedInPlace"},
    {19, "TensorGaussianVertical"},
    {20, "TensorGaussianHorizontal"},
    {21, "TensorAnisotropicInPlace"},
    {22, "TensorAnisotropicFromImg1"},
    {23, "TensorReduction"},
    {24, "TensorMerge"},
    {25, "TensorHoleFill"},
    {26, "CaPre"},
    {27, "CaPost"},
    {28, "BilateralAlongMajor"},
    {29, "BilateralAlongMinor"},
    {30, "ArtisticControl"},
    {31, "MaskMix"},
    {32, "XDoGSaturation"},
    {33, "ToneQuantization0"},
    {34, "ToneQuantization1"},
    {35, "ToneQuantization2"},
    {36, "ToneQuantization3"},
    {37, "ShadedToneQuantization1"},
    {38, "ShadedToneQuantization2"},
    {39, "ShadedToneQuantization3"},
    {40, "HueQuantization"},
    {41, "HueQuantizationWithMap"},
    {42, "HueMap"},
    {43, "ThresholdIntoRed"},
    {44, "Threshold"},
    {45, "ThresholdOfLastIntoRed"},
    {46, "GradientMapLookup"},
    {47, "JumpFloodSeedLines"},
    {48, "JumpFloodSeedColor"},
    {49, "JumpFloodStep"},
    {50, "BicubicResample"},
    {51, "BicubicResampleLuminance"},
    {52, "LanczosVertical"},
    {53, "LanczosHorizontal"},
    {54, "DarkenByMaskGreen"},
    {55, "MaskGreenIntoAll"},
    {56, "MaskGreenAsGray"},
    {57, "AlphaTimesInverseGreen"},
    {58, "AlphaTimesGreen"},
    {59, "LayerBlend"},
    {60, "LayerBlendWithFeatureMask"},
    {61, "FeatureBulge"},
    {62, "AlphaTimesFeatureRed"},
    {63, "AlphaTimesRed"},
    {64, "Invert"},
    {479, "ColorChangeLayer0"},
    {480, "ColorChangeLayer1"},
    {481, "ColorChangeLayer2"},
    {482, "ColorChangeLayer3"},
    {483, "ColorChangeLayer4"},
    {484, "ColorChangeLayer5"},
    {485, "GuidedFilterInput"},
    {486, "GuidedCoefficients1"},
    {487, "GuidedCoefficients2"},
    {488, "GuidedApply1"},
    {489, "GuidedApply2"},
    {490, "ShadeRestoration"},
    {491, "MinimumVertical"},
    {492, "MinimumHorizontal"},
    {493, "MaximumVertical"},
    {494, "MaximumHorizontal"},
    {495, "Thinning"},
    {496, "NoiseMask"},
    {497, "NoiseMaskThreshold"},
    {498, "SketchBase"},
    {499, "SketchBlur"},
    {500, "SketchHighPass"},
    {501, "Squiggle"},
    {502, "SquiggleWithFeatureMask"},
    {503, "SquiggleFeatureMask"},
    {504, "TensorHoleFillSteps"},
    {505, "SquiggleBlend"},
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
        for (int i = 0; i < ProgramCache::kEntryCount; ++i) {
            if (cache->program(entryAt(i)) == program) {
                name = entryName(i);
                break;
            }
        }
    }
    add(gPasses, (gStage.empty() ? std::string("frame") : gStage) + ": " + name, ms);
}

Report take() {
    Report report{sorted(gPasses), sorted(gStages), {}};
    if (const ProgramCache* cache = ProgramCache::current()) {
        for (int i = 0; i < ProgramCache::kEntryCount; ++i) {
            const HM::Graphics::IShaderProgram* program = cache->program(entryAt(i));
            if (program != nullptr && gDrawn.count(program) == 0) report.undrawn.push_back(entryName(i));
        }
    }
    gDrawn.clear();
    return report;
}

std::string entryName(int index) {
    const int first = indexOf(ProgramEntry::FirstSubLayer);
    if (index >= first && index <= indexOf(ProgramEntry::LastSubLayer)) {
        const int offset = index - first;
        static const char* kSubLayers[3] = {"Color", "Edge", "Mask"};
        return std::string(kKindNames[offset / 18]) + " L" + std::to_string(offset % 18 / 3) + " " +
               kSubLayers[offset % 3];
    }
    for (const Named& named : kEntryNames)
        if (named.index == index) return named.name;
    return "entry " + std::to_string(index);
}

}  // namespace engine::profile
