// The full-screen program whose only work is the line integral along the flow
// (streamlineIntegration) at each pixel, and the flow-aligned separable bilateral filter of the
// noise reduction.
//
// img0 is the image to smooth ("lowp"); img1 the flow input: the structure tensor ("mediump")
// with tensorInput, else packed minor eigenvectors ("lowp"). The engine sets
// "uInvTextureDimensions" to (1/width, 1/height) of the picture per draw.
#pragma once

#include "shaders/EigenvectorSnippets.h"
#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

namespace shaders {

// What the integration reads of img0 and writes: its alpha or its red channel, to all four
// channels, or all four channels.
enum class StreamlineOutput : int { Alpha = 0, Red = 1, All = 5 };

// The line integral of img0 along the flow: minor integrates along the minor eigenvector (the
// flow), else along the major one (across it). Fixed form: taps (odd) samples; curvature-limited: at most
// taps/2 - 1 samples per side, cut where the flow turns.
struct StreamlineIntegrationOptions {
    int taps = 5;
    int integrationOrder = 1;
    bool curvatureLimited = false;
    StreamlineOutput outputType = StreamlineOutput::Alpha;
    bool tensorInput = true;
    bool minor = true;
    int budget = 8;
    double sigma = 1.0;
    double scale = 1.0;
    float step = 1.0f;
    Precision precision = Precision::High;
    WalkForm walk = WalkForm::Loop;  // the curvature-limited walk's text (the same bytes either way)
};
// A pass along the flow: the picture in img0, the flow (or tensor) in img1.
class FlowPassProgram : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Sampler image{*this, "img0", 0};
    Sampler flow{*this, "img1", 1};
};
class StreamlineIntegrationProgram final : public FlowPassProgram {
public:
    using FlowPassProgram::FlowPassProgram;
};
ProgramTexts streamlineIntegrationProgramTexts(const StreamlineIntegrationOptions& options);
StreamlineIntegrationProgram* buildStreamlineIntegrationProgram(ProgramSlot* slot,
                                                                const StreamlineIntegrationOptions& options);

// One direction of the flow bilateral filter: taps (odd, at least 3) samples one step apart
// along the minor (minor set) or major eigenvector, each weighted by a Gaussian of its distance
// (sigmaS at the scale) and of its colour difference to the centre (sigmaR). Output kind RgbOpaque
// writes (v, 1.0), RgbLuminance (v, luma of v). At Precision::High a step is one texel along the
// dominant axis; otherwise it has unit length.
struct FlowBilateralOptions {
    OutputKind outputKind = OutputKind::RgbOpaque;
    int taps = 3;
    bool minor = true;
    double sigmaS = 1.0;
    float sigmaR = 1.0f;
    double scale = 1.0;
    bool tensorInput = true;
    int budget = 8;
    Precision precision = Precision::High;
};
class FlowBilateralProgram final : public FlowPassProgram {
public:
    using FlowPassProgram::FlowPassProgram;
};
ProgramTexts flowBilateralProgramTexts(const FlowBilateralOptions& options);
FlowBilateralProgram* buildFlowBilateralProgram(ProgramSlot* slot, const FlowBilateralOptions& options);

}  // namespace shaders
