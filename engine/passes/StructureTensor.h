// The structure-tensor sets that make the flow fields: the frame's own set (the tensor, its merging
// forms, the pyramid's reduction, merge and hole fill, the smoothing pair and the anisotropic
// smoothing), the tensor of the lightness in alpha, and the smoothing set of every enabled
// sub-layer. The pyramid runner and the flow-field draw over them.
#pragma once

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

// The programs of the structure-tensor pyramid, in argument order.
struct StructureTensorPrograms {
    HM::Graphics::IShaderProgram* tensor = nullptr;
    HM::Graphics::IShaderProgram* mergingTensor = nullptr;  // reads the previous result from img1
    HM::Graphics::IShaderProgram* downsample = nullptr;
    HM::Graphics::IShaderProgram* upwardMerge = nullptr;
    HM::Graphics::IShaderProgram* holeFill = nullptr;
    // Several hole-fill steps in one pass, for the small levels (holeFillPasses): the passes of the
    // most steps, and the last pass of fewer (the same program when there is none). Both or neither.
    HM::Graphics::IShaderProgram* holeFillSteps = nullptr;
    HM::Graphics::IShaderProgram* holeFillRest = nullptr;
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
    // pass (when the steps programs are there). Sides of 1 and 2 are powers of two, so the steps
    // programs have one code for every picture in either orientation; drawn on levels of other
    // sides too (up to 12 they saved 180 passes a "Cartoon" frame, not 45), their code made in one
    // context was made again in the next for a pattern of sides not met there yet.
    int stepsPassSide = 2;
    bool anisotropic = false;
    CVector2<float> anisotropyEdges{0.0f, 1.0f};
};

// Whether the small levels' hole fill draws several steps in a pass on this driver: where half
// floats are stored toward zero and the single step's mix is computed as a + t * (b - a), each
// step rounded, which the steps programs write out. That is llvmpipe (program against program,
// tests/engine/PassRunnerTest.cpp); softpipe's single step rounds otherwise.
bool holeFillStepsDrawnOn(const HM::Graphics::CDeviceCapabilities& capabilities);

// The steps of each pass a small level's hole fill of `steps` steps is drawn in: as many passes
// of the most steps a program takes (shaders::kHoleFillStepsMaximum) as fit, then one of the rest
// (5: 3 and 2; 4: 3 and 1, the single step). None for none.
std::vector<int> holeFillPasses(int steps);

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
