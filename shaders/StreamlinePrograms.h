// The full-screen program whose only work is the line integral along the flow
// (streamlineIntegration) at each pixel, and the flow-aligned separable bilateral filter of the
// noise reduction.
//
// img0 is the image to smooth ("lowp"); img1 the flow input: the structure tensor ("mediump")
// with tensorInput, else packed minor eigenvectors ("lowp"). The engine sets
// "uInvTextureDimensions" to (1/width, 1/height) of the picture per draw.
#pragma once

#include "shaders/ShaderText.h"

namespace shaders {

// Output types: 0 integrates img0's alpha and writes it to all four channels, 1 the red channel
// likewise, 5 all four channels. minor integrates along the minor eigenvector (the flow), else
// along the major one (across it). Fixed form: taps (odd) samples; curvature-limited: at most
// taps/2 - 1 samples per side, cut where the flow turns.
ProgramTexts streamlineIntegrationProgramTexts(int taps, int integrationOrder, bool curvatureLimited,
                                               int outputType, bool tensorInput, bool minor, int budget,
                                               double sigma, double scale, float step, int precision);
void buildStreamlineIntegrationProgram(ProgramSlot* slot, int taps, int integrationOrder,
                                       bool curvatureLimited, int outputType, bool tensorInput, bool minor,
                                       int budget, double sigma, double scale, float step, int precision);

// One direction of the flow bilateral filter: taps (odd, at least 3) samples one step apart
// along the minor (minor set) or major eigenvector, each weighted by a Gaussian of its distance
// (sigmaS at the scale) and of its colour difference to the centre (sigmaR). Output kind 4
// writes (v, 1.0), kind 3 (v, luma of v). With precision index 2 a step is one texel along the
// dominant axis; otherwise it has unit length.
ProgramTexts flowBilateralProgramTexts(int outputKind, int taps, bool minor, double sigmaS, float sigmaR,
                                       double scale, bool tensorInput, int budget, int precision);
void buildFlowBilateralProgram(ProgramSlot* slot, int outputKind, int taps, bool minor, double sigmaS,
                               float sigmaR, double scale, bool tensorInput, int budget, int precision);

}  // namespace shaders
