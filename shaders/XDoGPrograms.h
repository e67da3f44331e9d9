// The two passes of the flow-based extended difference of Gaussians (xDoG):
// - the gradient pass takes, per pixel, the difference of two Gaussian averages of img0 along
//   one eigenvector of the flow input img1 (the wider Gaussian 1.6 times the narrower);
// - the flow pass smooths that response along the flow (streamlineIntegration) and turns it
//   into tones by a threshold kind.
//
// Threshold kinds (x the value thresholded, s(edge) = step(edge, x) for a hard threshold or
// smoothstep(edge - w/2, edge + w/2, x) for a soft one of width w, m the midtone):
// 0 xDoG soft threshold 2 * smoothstep(-2, 2, x - phi * epsilon), shaped by the darkness
//   exponent e when e < 1; 1 step(epsilon, x); 2 m s(edge0) + (1 - m) s(edge1);
// 3 1 + (1 - m) (s(edge1) - s(edge0)); 4 m + (1 - m) s(edge1); 5 s(edge1); 6 s(edge0);
// 7 x; 8 -x.
// With use-uniforms and a hard threshold, kinds 2 to 6 read their edges and midtone from
// "uEdge0", "uEdge1", "uMidtone" and "uOneMMidtone" (1 - midtone) instead of constants.
//
// img1 holds the structure tensor ("mediump") or packed minor eigenvectors ("lowp"). Tap counts
// are 1 or odd. The engine sets "uInvTextureDimensions" to (1/width, 1/height) per draw.
#pragma once

#include "shaders/EigenvectorSnippets.h"
#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <string>
#include <vector>

namespace shaders {

// "<Ty> xDoGThresholdSmoothstep(<Ty> x)": smoothstep(-2.0, 2.0, x).
std::string xDoGThresholdSmoothstepSource(const std::string& type);

// How a threshold turns a response u into the tone T (s0, s1: the tests of u against edge 0 and
// edge 1, m the midtone). The values are those of the "Three-Tone Thresholding Function" setting.
enum class XDoGThresholdKind : int {
    Smoothstep = 0,           // 2 smoothstep(-2, 2, u - phi epsilon), darkened below exponent 1
    Step = 1,                 // step(epsilon, u)
    MidtoneBetweenEdges = 2,  // m s0 + (1 - m) s1
    NotchBetweenEdges = 3,    // 1 + (1 - m) (s1 - s0)
    MidtoneBelowEdge = 4,     // m + (1 - m) s1
    UpperEdge = 5,            // s1
    LowerEdge = 6,            // s0
    Response = 7,             // u
    NegatedResponse = 8,      // -u (several channels: their mean)
};
// The kinds written from the edges and the midtone (those that may read them from uniforms).
constexpr bool isToneThresholdKind(XDoGThresholdKind kind) {
    return kind >= XDoGThresholdKind::MidtoneBetweenEdges && kind <= XDoGThresholdKind::LowerEdge;
}

// How the gradient pass is written: unrolled with unit eigenvectors, a loop over distances with
// exp2 weights, or unrolled with the eigenvector rescaled to maximum norm 1.
enum class XDoGForm : int { Unrolled = 0, Loop = 1, UnrolledRescaled = 2 };

// The threshold that turns a response into tones. The defaults change nothing a kind does not
// read: no epsilon shift, no darkening, edges and midtone 0.
struct XDoGThreshold {
    XDoGThresholdKind kind = XDoGThresholdKind::Smoothstep;
    bool useUniforms = false;  // the tone kinds, when hard: edges and midtone from uniforms
    bool hard = false;
    float phi = 1.0f;
    float epsilon = 0.0f;
    float darknessExponent = 1.0f;  // kind 0: below 1 darkens
    float edge0 = 0.0f;
    float edge1 = 0.0f;
    float width = 0.0f;  // of a soft edge
    float midtone = 0.0f;
};

// The statements declaring "<Ty> T" and computing it from the value text x by the kind.
std::string thresholdStatementSource(const std::string& x, const std::string& type,
                                     const XDoGThreshold& threshold);
// The one statement of a tone kind: "    <variable> = <formula>;\n" (empty for other kinds).
std::string toneThresholdStatementSource(const std::string& variable, const std::string& x,
                                         const XDoGThreshold& threshold);
// The declarations of the tone uniforms of a hard tone kind (nothing when soft).
std::string toneThresholdUniformsSource(XDoGThresholdKind kind, bool hard);
// The tone uniforms of a program whose threshold reads them (a hard tone kind with useUniforms),
// each declared where the kind has it: "uEdge0" (kinds 2, 3, 6), "uEdge1" (2 to 5), "uMidtone"
// (2, 4), "uOneMMidtone" (2 to 4).
struct ToneThresholdUniforms {
    ToneThresholdUniforms(HM::Graphics::CShaderProgram& p, const XDoGThreshold& threshold);
    // The values a program is built with: uEdge0 0, uEdge1 1, uMidtone 0.5, uOneMMidtone 0.5.
    void setInitial();
    // The uniforms a three-tone thresholding function reads (the kind the threshold was made from):
    // MidtoneBetweenEdges: uEdge0, uEdge1, uMidtone, uOneMMidtone; NotchBetweenEdges: uEdge0,
    // uEdge1, uOneMMidtone; MidtoneBelowEdge: uEdge1, uMidtone, uOneMMidtone; UpperEdge: uEdge1;
    // any other: uEdge0.
    void set(XDoGThresholdKind thresholdingFunction, float edge0, float edge1, float midtone);

    HM::Graphics::CTypedProgram::Uniform1f edge0;
    HM::Graphics::CTypedProgram::Uniform1f edge1;
    HM::Graphics::CTypedProgram::Uniform1f midtone;
    HM::Graphics::CTypedProgram::Uniform1f oneMinusMidtone;
};

// Gradient pass, written in the given form (XDoGForm). With per-channel
// output the output channels (as many as the input channels) receive the responses; otherwise
// the minimum response goes to all four components.
struct GradientXDoGOptions {
    XDoGThresholdKind kind = XDoGThresholdKind::Smoothstep;  // sets the response factors
    int taps = 1;
    std::vector<int> inputChannels{0};
    std::vector<int> outputChannels{0};
    bool perChannelOutput = false;
    bool img1IsTensor = true;
    bool minor = false;
    double sigma = 1.0;
    double scale = 1.0;
    float p = 0.0f;
    float phi = 1.0f;
    int budget = 8;
    Precision img0Precision = Precision::High;
    Precision precision = Precision::High;
    XDoGForm form = XDoGForm::Unrolled;
};
// The difference of Gaussians across the flow: the picture in img0, the flow (or tensor) in img1.
class GradientXDoGProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Sampler image{*this, "img0", 0};
    Sampler flow{*this, "img1", 1};
};
ProgramTexts gradientXDoGProgramTexts(const GradientXDoGOptions& options);
GradientXDoGProgram* buildGradientXDoGProgram(ProgramSlot* slot, const GradientXDoGOptions& options);

// Flow pass. A tap count above 2 is first cut to the Gaussian's taps above 0.001; with fewer
// than two taps the pass thresholds the texel itself and declares neither img1 nor
// uInvTextureDimensions. Several channels are combined into one output: their mean for NegatedResponse,
// their product otherwise.
struct FlowXDoGOptions {
    XDoGThreshold threshold{};
    int taps = 1;
    std::vector<int> channels{0};
    bool img1IsTensor = true;
    int integrationOrder = 1;
    double sigma = 1.0;
    double scale = 1.0;
    bool curvatureLimited = false;
    float step = 1.0f;
    bool minor = true;
    int budget = 8;
    Precision precision = Precision::High;
    XDoGForm form = XDoGForm::Unrolled;
    WalkForm walk = WalkForm::Loop;  // the curvature-limited walk's text (the same bytes either way)
};
// The smoothing along the flow and the threshold: FlowXDoGProgram when it integrates (two taps or
// more: the flow in img1 and the step), FlowXDoGPointProgram when it reads the one texel. The
// three-tone threshold's uniforms are in the texts only for the kinds that read them (`toneThreshold`
// declares them from the options the program is made with).
class FlowXDoGProgram final : public TexelStepProgram {
public:
    FlowXDoGProgram(bool targetReadsByCopy, const XDoGThreshold& threshold)
        : TexelStepProgram(targetReadsByCopy), toneThreshold(*this, threshold) {}
    Sampler image{*this, "img0", 0};
    Sampler flow{*this, "img1", 1};
    ToneThresholdUniforms toneThreshold;
};
class FlowXDoGPointProgram final : public HM::Graphics::CTypedProgram {
public:
    FlowXDoGPointProgram(bool targetReadsByCopy, const XDoGThreshold& threshold)
        : CTypedProgram(targetReadsByCopy), toneThreshold(*this, threshold) {}
    Sampler image{*this, "img0", 0};
    ToneThresholdUniforms toneThreshold;
};
// The tone uniforms of a flow xDoG program of either form (null for any other program).
ToneThresholdUniforms* toneThresholdUniformsOf(HM::Graphics::IShaderProgram* program);
ProgramTexts flowXDoGProgramTexts(const FlowXDoGOptions& options);
HM::Graphics::CTypedProgram* buildFlowXDoGProgram(ProgramSlot* slot, const FlowXDoGOptions& options);

// The tap count the flow pass integrates over (0 or 1: no integration).
int flowXDoGTaps(int taps, double sigma, double scale);

}  // namespace shaders
