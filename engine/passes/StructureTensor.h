// The structure-tensor sets that make the flow fields: the frame's own set (the tensor, its merging
// forms, the pyramid's reduction, merge and hole fill, the smoothing pair and the anisotropic
// smoothing), the tensor of the lightness in alpha, and the smoothing set of every enabled
// sub-layer. The pyramid runner and the flow-field draw over them.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "engine/LayerPass.h"
#include "engine/PassRunners.h"
#include "engine/passes/ProgramBuild.h"
#include "shaders/StructureTensorPrograms.h"

namespace engine::passes {

// The frame's set: "ST Sigma C", "ST Tau R", and the channels summed when "ST Component-Wise RGB"
// is on (otherwise the lightness in alpha).
shaders::StructureTensorSetOptions frameTensorKey(const EngineParameters& params, const SizeSlot& slot,
                                                  int budget, shaders::Precision precision);
// The tensor of the lightness in alpha: the frame's set read from alpha whatever the channel setting.
shaders::StructureTensorSetOptions alphaTensorKey(const EngineParameters& params, const SizeSlot& slot,
                                                  int budget, shaders::Precision precision);
// A sub-layer's smoothing set: the alpha tensor's set at the sub-layer's "xDoG Sigma C".
shaders::StructureTensorSetOptions subLayerTensorKey(const EngineParameters& params, float sigmaC,
                                                     const SizeSlot& slot, int budget,
                                                     shaders::Precision precision);

// The frame's set, the hole fill's steps programs, the alpha tensor and the sets of the enabled
// sub-layers of the active layers, in that order.
void buildStructureTensorPrograms(const ProgramBuild& build);

// A level's kind as llvmpipe's code for a pass sampling it sees it: bit 0 when its width is a power
// of two, bit 1 when its height is (0 to 3).
int levelKind(int width, int height);

// The most texels a side of a level that fills its holes several steps a pass (holeFillPasses)
// has. llvmpipe generates a steps program's code for each kind of level it samples, and a program
// that has generated code once keeps the code of its later kinds under another form than a
// program that has found all its code on disk (docs/ENGINE.md, "Hole fill and the pyramid's small
// levels"): so each kind of level has steps programs of its own, each meeting one kind in every
// picture. The warm-up's pattern pictures are no larger (styles::patternPictures), so every level
// of theirs takes the steps programs of its kind.
inline constexpr int kHoleFillStepsPassSide = 128;

// The programs of the structure-tensor pyramid, in argument order.
struct StructureTensorPrograms {
    HM::Graphics::IShaderProgram* tensor = nullptr;
    HM::Graphics::IShaderProgram* mergingTensor = nullptr;  // reads the previous result from img1
    HM::Graphics::IShaderProgram* downsample = nullptr;
    HM::Graphics::IShaderProgram* upwardMerge = nullptr;
    HM::Graphics::IShaderProgram* holeFill = nullptr;
    // Several hole-fill steps in one pass, for the small levels (holeFillPasses), a program for
    // each kind of level (levelKind): the passes of the most steps, and the pass of fewer (the
    // same program when there is none). Both or neither of a kind; a kind without them fills its
    // small levels in single steps.
    std::array<HM::Graphics::IShaderProgram*, 4> holeFillSteps{};
    std::array<HM::Graphics::IShaderProgram*, 4> holeFillRest{};
    HM::Graphics::IShaderProgram* verticalSmoothing = nullptr;
    HM::Graphics::IShaderProgram* horizontalSmoothing = nullptr;
    HM::Graphics::IShaderProgram* anisotropicSmoothing = nullptr;  // reads the unsmoothed tensor from img1
};

struct StructureTensorOptions {
    bool merge = false;
    int level = 0;
    int holeFillCount = 0;
    bool everyLevel = false;
    // Levels whose sides are both at most this many texels draw their hole-fill steps several in a
    // pass (when the steps programs of the level's kind are there).
    int stepsPassSide = kHoleFillStepsPassSide;
    bool anisotropic = false;
    CVector2<float> anisotropyEdges{0.0f, 1.0f};
};

// Whether the small levels' hole fill draws several steps in a pass on this driver: where half
// floats are stored toward zero and the single step's mix is computed as a + t * (b - a), each
// step rounded, which the steps programs write out. That is llvmpipe (program against program,
// tests/engine/PassRunnerTest.cpp); softpipe's single step rounds otherwise.
bool holeFillStepsDrawnOn(const HM::Graphics::CDeviceCapabilities& capabilities);

// The steps of each pass a small level's hole fill of `steps` steps is drawn in: the steps but
// one in as few passes as programs of at most shaders::kHoleFillStepsMaximum steps take, as even
// as they go (the more first), then a single step, so that the single-step program samples every
// level filled as on the larger ones (5: 2, 2 and 1; 4: 3 and 1; 6: 3, 2 and 1). None for none.
std::vector<int> holeFillPasses(int steps);
// The steps of the two steps programs the small levels' passes draw with: the most, and the rest
// (0 when every steps pass takes the most); both 0 when the fill takes single steps only.
std::pair<int, int> holeFillStepsCounts(int steps);

// The smoothed structure tensor of `input` at a level into `result`: tensor pass, (without
// merging) downsample, upward merge and hole fill over the pyramid, then the smoothing pair, over
// the context's size chain. Only the work pairs from the level up are used (those of finer levels
// may be null).
void runStructureTensorPyramid(const PassContext& pass, const StructureTensorPrograms& programs,
                               const StructureTensorOptions& options, HM::Graphics::ITexture2D* input,
                               const std::vector<TexturePair>& levelPairs, HM::Graphics::ITexture2D* result,
                               const CMatrix4& projection);

// The smoothed structure tensor of `input` at a level into `result` (layer -1: the programs of the
// frame's own flow fields, else the sub-layer's smoothing programs).
void computeFlowField(const LayerPass& e, int layer, int subLayer, int level, bool merge,
                      HM::Graphics::ITexture2D* input, HM::Graphics::ITexture2D* result,
                      const CMatrix4& projection);

}  // namespace engine::passes
