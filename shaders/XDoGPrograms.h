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

#include "shaders/ShaderText.h"

#include <string>
#include <vector>

namespace shaders {

// "<Ty> xDoGThresholdSmoothstep(<Ty> x)": smoothstep(-2.0, 2.0, x).
std::string xDoGThresholdSmoothstepSource(const std::string& type);

// The statements declaring "<Ty> T" and computing it from the value text x by the kind.
std::string thresholdStatementSource(const std::string& x, const std::string& type, int kind,
                                     bool useUniforms, bool hard, float phi, float epsilon,
                                     float darknessExponent, float edge0, float edge1, float width,
                                     float midtone);
// The one statement of kinds 2 to 6: "    <variable> = <formula>;\n" (empty for other kinds).
std::string toneThresholdStatementSource(int kind, const std::string& variable, const std::string& x,
                                         bool useUniforms, bool hard, float edge0, float edge1, float width,
                                         float midtone);
// The declarations of the tone uniforms of a hard kind 2 to 6 (nothing when soft).
std::string toneThresholdUniformsSource(int kind, bool hard);
// When hard: uEdge0 0, uEdge1 1, uMidtone 0.5, uOneMMidtone 0.5, each where the kind has it.
void setInitialToneThresholdUniforms(ProgramSlot* slot, int kind, bool hard);

// Gradient pass. form 1: loop over distances with exp2 weights; form 2: unrolled, eigenvector
// rescaled to maximum norm 1; any other form: unrolled with unit eigenvectors. With per-channel
// output the output channels (as many as the input channels) receive the responses; otherwise
// the minimum response goes to all four components.
ProgramTexts gradientXDoGProgramTexts(int kind, int taps, const std::vector<int>& inputChannels,
                                      const std::vector<int>& outputChannels, bool perChannelOutput,
                                      bool img1IsTensor, bool minor, double sigma, double scale, float p,
                                      float phi, int budget, int img0Precision, int precision, int form);
void buildGradientXDoGProgram(ProgramSlot* slot, int kind, int taps, const std::vector<int>& inputChannels,
                              const std::vector<int>& outputChannels, bool perChannelOutput,
                              bool img1IsTensor, bool minor, double sigma, double scale, float p, float phi,
                              int budget, int img0Precision, int precision, int form);

// Flow pass. A tap count above 2 is first cut to the Gaussian's taps above 0.001; with fewer
// than two taps the pass thresholds the texel itself and declares neither img1 nor
// uInvTextureDimensions. Several channels are combined into one output: their mean for kind 8,
// their product otherwise.
ProgramTexts flowXDoGProgramTexts(int kind, int taps, const std::vector<int>& channels, bool useUniforms,
                                  bool hard, bool img1IsTensor, int integrationOrder, double sigma,
                                  double scale, float phi, float epsilon, float darknessExponent, float edge0,
                                  float edge1, float width, float midtone, bool curvatureLimited, float step,
                                  bool minor, int budget, int precision, int form);
void buildFlowXDoGProgram(ProgramSlot* slot, int kind, int taps, const std::vector<int>& channels,
                          bool useUniforms, bool hard, bool img1IsTensor, int integrationOrder, double sigma,
                          double scale, float phi, float epsilon, float darknessExponent, float edge0,
                          float edge1, float width, float midtone, bool curvatureLimited, float step,
                          bool minor, int budget, int precision, int form);

// The tap count the flow pass integrates over (0 or 1: no integration).
int flowXDoGTaps(int taps, double sigma, double scale);

}  // namespace shaders
