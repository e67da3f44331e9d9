// Programs that move or mask the picture: the noise mask (simplex noise of the texture position,
// optionally remapped to 0 to 1 and thresholded), the feature bulge (a radial magnification of a
// layer composited over the target through a feature mask) and the squiggle displacement, which
// shifts every pixel's lookup along the local eigenvector by a wave of the position. The wave
// texts are shared with the distance-field line programs.
//
// Wave kinds (t: a texture coordinate the vertex shader computes through a texture matrix):
//   0 snoise(t); 1 snoise((v, v)) with v = snoise(t); 2 psrnoise(t, (2, 2), 0); 3 cos(t.x) cos(t.y);
//   4 mix(cos(tc.x) cos(tc.y), snoise(tn), uCosineNoiseMix) with tn = vTexture1 (first texture
//     matrix) and tc = vTexture2 (the second matrix, the one with the cosine frequency
//     multiplier);
//   5, 6 oriented tiles of cos / of the triangle wave "sawtooth" along "minorEigenvector",
//     shifted by uShift.
// Kinds above 6 have no text.
#pragma once

#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"

#include <string>
#include <vector>

namespace shaders {

// The vertex shader of the squiggle programs: vTexture0 = the fragment's texture coordinate and
// vTexture(i + 1) = that position through "uModelViewProjectionTextureMatrix" + i, for i below
// matrixCount (and within the varying budget).
std::string squiggleVertexShaderSource(int precisionIndex, int matrixCount, int budget);

// "uniform float uCosineNoiseMix;\n" (CosNoise), "uniform float uShift;\n" (FlowCos, FlowSawtooth), else empty.
std::string squiggleUniformsSource(SquiggleWave kind);
// "float squiggleStrength(vec2 eigenvector)": 1, falling to 0 as the eigenvector turns onto the
// diagonal (-1, 1) / sqrt 2 (within |dot| > 0.9875).
const std::string& squiggleStrengthSource();
// The squiggle function of the kind, after the noise functions or the triangle wave it calls;
// tilePeriods x sets the tile size 2 pi x of FlowCos and FlowSawtooth (the programs pass 2).
std::string squiggleSource(SquiggleWave kind, float tilePeriods);
// Kinds 5 and 6: "    vec2 minorEigenvector = eigenvector;\n" (minor) or the major eigenvector
// turned back; empty for other kinds.
std::string squiggleMinorEigenvectorSource(SquiggleWave kind, bool minor);
// The call of the kind's function in main ("squiggle(vTexture1)", ...), empty above 6.
std::string squiggleCallSource(SquiggleWave kind);
// uCosineNoiseMix = 0.5 for CosNoise, uShift = 0 for FlowCos and FlowSawtooth. Null-safe.
void setInitialSquiggleUniforms(ProgramSlot* slot, SquiggleWave kind);

// Noise mask: "uFrequencyShift" (30, 0): noise = snoise(frequency * vTexture0 + shift), with remap
// 0.5 noise + 0.5, with threshold step(uEdge, noise) ("uEdge" 0.5); written to all four channels.
// The texture-matrix vertex shader ("uModelViewProjectionTextureMatrix", identity at first).
ProgramTexts noiseMaskProgramTexts(bool remap, bool threshold, Precision precision);
class NoiseMaskProgram final : public HM::Graphics::CTypedProgram {
public:
    NoiseMaskProgram(bool targetReadsByCopy, bool threshold)
        : CTypedProgram(targetReadsByCopy), edge(*this, "uEdge", threshold) {}
    Matrix4 textureMatrix{*this, "uModelViewProjectionTextureMatrix"};
    Uniform2f frequencyShift{*this, "uFrequencyShift"};
    Uniform1f edge;
};
NoiseMaskProgram* buildNoiseMaskProgram(ProgramSlot* slot, bool remap, bool threshold, Precision precision);

// Feature bulge over the target (framebuffer fetch): img0 the layer, img1 the feature mask (at
// vTexture0, or with useCenter at the coordinate recentred on "uCenter"); the layer is sampled
// at 0.5 + o * min((2|o|)^uBulgeExponent, 1) with o = vTexture0 - 0.5, placed through
// "uModelViewProjectionMatrix", and blended by its alpha times "uLayerStrength" times the mask.
// First values: uLayerStrength 1, uCenter (0.5, 0.5), uBulgeExponent 0 (no bulge). The power's
// base is kept above zero, so the centre with exponent 0 gives factor 1, not pow(0, 0).
ProgramTexts featureBulgeProgramTexts(bool useCenter, Precision precision);
class FeatureBulgeProgram final : public HM::Graphics::CTypedProgram {
public:
    FeatureBulgeProgram(bool targetReadsByCopy, bool useCenter)
        : CTypedProgram(targetReadsByCopy), center(*this, "uCenter", useCenter) {}
    Images images{*this, {0, 1}};
    Uniform1f layerStrength{*this, "uLayerStrength"};
    Uniform2f center;
    Uniform1f bulgeExponent{*this, "uBulgeExponent"};
};
FeatureBulgeProgram* buildFeatureBulgeProgram(ProgramSlot* slot, bool useCenter, Precision precision);

// Squiggle displacement: img0 the picture, img1 the structure tensor (img1IsTensor, mediump) or a
// packed minor-eigenvector texture (lowp), img3 the optional mask scaling the displacement by
// mix(uMaskRange.x, uMaskRange.y, mask). Reads the channels of `channels` of img0 at vTexture0 +
// uAmplitude * strength * wave * eigenvector (major, or minor with `minor`, in texels) into
// (0, 0, 0, 1). First values: identity texture matrices, uInvTextureDimensions (0, 0),
// uAmplitude 1, uMaskRange (0, 1), the wave's uniform.
struct SquiggleOptions {
    std::vector<int> channels{0, 1, 2};
    bool img1IsTensor = true;
    bool minor = false;
    SquiggleWave kind = SquiggleWave::Noise;
    bool useMask = false;
    int budget = 8;
    Precision img0Precision = Precision::Low;
    Precision precision = Precision::High;
};
ProgramTexts squiggleProgramTexts(const SquiggleOptions& options);

// The squiggle displacement and the squiggle blend: img0, img1 (img3 with the mask), the texel
// size, the mask range (with the mask), the layer strength (the blend), the wave.
class SquiggleProgram final : public HM::Graphics::CTypedProgram {
public:
    SquiggleProgram(bool targetReadsByCopy, SquiggleWave kind, bool useMask, bool blend);
    Images images;
    Uniform2f inverseTextureDimensions;
    Uniform2f maskRange;
    Uniform1f layerStrength;
    SquiggleWaveUniforms wave;
};

SquiggleProgram* buildSquiggleProgram(ProgramSlot* slot, const SquiggleOptions& options);

// The layer blend's statement: the layer picture I0 over the target L by its alpha and
// "uLayerStrength", alpha 1. The layer blend program and the one-pass squiggle blend both use it,
// so the one pass gives the composite exactly what the two passes give.
const char* layerBlendStatement();

// The squiggle displacement (no mask) blended straight onto the target: instead of writing the
// displaced picture into an 8-bit layer texture that a second pass blends, it blends it as the
// layer blend does, rgb = mix(target.rgb, layer.rgb, layer.a * "uLayerStrength") with alpha 1
// (framebuffer fetch; uLayerStrength 1 first). For an 8-bit img0 the target gets exactly what the
// two passes give it: what is read from img0 is what the layer texture would store and give back.
ProgramTexts squiggleBlendProgramTexts(const std::vector<int>& channels, bool img1IsTensor, bool minor,
                                       SquiggleWave kind, int budget, Precision img0Precision,
                                       Precision precision);
SquiggleProgram* buildSquiggleBlendProgram(ProgramSlot* slot, const std::vector<int>& channels,
                                           bool img1IsTensor, bool minor, SquiggleWave kind, int budget,
                                           Precision img0Precision, Precision precision);

}  // namespace shaders
