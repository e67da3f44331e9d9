// Tone quantisation, thresholds, hue quantisation and hue maps: the per-pixel lookups that
// flatten a layer's tones and hues into a few levels.
//
// Tone quantisation (`buildToneQuantizationProgram`): img0 is the level texture, one row of 256
// texels indexed by the value to quantise; its channel `tableChannel` (0 r ... 3 a, any other
// value r) holds this lookup.
// - Gray mode (ToneOutput::Gray, or any value but Colour): quantises the alpha of the input (img1 at
//   vTexture0, or the target with readByFetch) and writes (level, uBackgroundGray, 0, 0).
// - Colour mode (ToneOutput::Colour): quantises the Luv lightness of the input, limits the chroma to what the
//   maximum-chroma table img2 (x hue coordinate, y lightness) allows at the new lightness, and
//   writes the colour with alpha 1 (alphaOne) or the level. Colour mode always works in Luv, so
//   it splices the Luv functions whatever colorSpace says; in gray mode colorSpace 3 only
//   declares img2.
// Samplers: img0 lowp; img1 lowp (no fetch); img2 mediump (Luv).
//
// Threshold (`buildThresholdProgram`): qc = step(uEdge, input channel) for one input channel (0
// to 3) of img0 at vTexture0 or of the target (fetch); an empty output list writes vec4(qc),
// otherwise "gl_FragColor" + otherChannels then "gl_FragColor.<outputs> = qc".
//
// Hue quantisation (`buildHueQuantizationProgram`): the colour of img0 with the quantised
// lightness (green of img1, or of the target with readByFetch), its hue optionally replaced
// through the hue map img2 (one row of hue vectors in (u, v); unit vectors with normalise, the
// cluster's chroma relative to the maximum chroma without), chroma limited by the table img3.
// Hue map (`buildHueMapProgram`): the same hue replacement at the pixel's own lightness; img0 the
// colour (lowp), img1 the hue map, img2 the maximum-chroma table (both mediump).
// The hue bin count is accepted for the engine's call shape; the table coordinate is the hue
// angle itself (hueTextureCoordinateSource), so the text does not depend on it. Without alphaOne
// the hue quantisation writes the lightness level into alpha and the hue map the pixel's L.
//
// A pixel without chroma (u = v = 0) gets the hue angle 0 instead of the undefined atan(0, 0).
#pragma once

#include "graphics/TypedProgram.h"
#include "shaders/ShaderText.h"

#include <string>
#include <vector>

namespace shaders {

// "(<name> * 0.159155) + 0.5": an atan angle (-pi to pi) as a coordinate of 0 to 1.
std::string hueTextureCoordinateSource(const std::string& variableName);

// What the tone quantisation writes: the values are the builder's output mode codes.
enum class ToneOutput : int {
    Colour = 3,  // the colour at the quantised Luv lightness
    Gray = 5,    // the level beside the background gray
};

ProgramTexts toneQuantizationProgramTexts(ToneOutput outputMode, bool readByFetch, int colorSpace,
                                          int tableChannel, bool alphaOne, int budget, Precision precision);
// The tone quantisation: img0, img1 (unless it reads the target), img2 (Luv), the background gray
// (gray outputs).
class ToneQuantizationProgram final : public HM::Graphics::CTypedProgram {
public:
    ToneQuantizationProgram(bool targetReadsByCopy, bool readByFetch, bool luv, bool colour)
        : CTypedProgram(targetReadsByCopy),
          images(*this, Images::bitsOf({0}) | (readByFetch ? 0u : Images::bitsOf({1})) |
                            (luv ? Images::bitsOf({2}) : 0u)),
          backgroundGray(*this, "uBackgroundGray", !colour) {}
    Images images;
    Uniform1f backgroundGray;
};
ToneQuantizationProgram* buildToneQuantizationProgram(ProgramSlot* slot, ToneOutput outputMode,
                                                      bool readByFetch, int colorSpace, int tableChannel,
                                                      bool alphaOne, int budget, Precision precision);

ProgramTexts thresholdProgramTexts(const std::vector<int>& inputChannels,
                                   const std::vector<int>& outputChannels, const std::string& otherChannels,
                                   bool readByFetch, int budget, Precision samplerPrecision,
                                   Precision precision);
// "uEdge" starts at 0.5.
class ThresholdProgram final : public HM::Graphics::CTypedProgram {
public:
    ThresholdProgram(bool targetReadsByCopy, bool readByFetch)
        : CTypedProgram(targetReadsByCopy), images(*this, readByFetch ? 0u : Images::bitsOf({0})) {}
    Images images;
    Uniform1f edge{*this, "uEdge"};
};
ThresholdProgram* buildThresholdProgram(ProgramSlot* slot, const std::vector<int>& inputChannels,
                                        const std::vector<int>& outputChannels,
                                        const std::string& otherChannels, bool readByFetch, int budget,
                                        Precision samplerPrecision, Precision precision);

struct HueQuantizationOptions {
    bool readByFetch = false;
    int colorSpace = 0;
    bool hueMap = false;
    bool normalise = false;
    int hueBins = 0;
    bool alphaOne = false;
    int budget = 8;
    Precision samplerPrecision = Precision::Low;
    Precision precision = Precision::High;
};
ProgramTexts hueQuantizationProgramTexts(const HueQuantizationOptions& options);
void buildHueQuantizationProgram(ProgramSlot* slot, const HueQuantizationOptions& options);

ProgramTexts hueMapProgramTexts(int colorSpace, bool normalise, int hueBins, bool alphaOne, int budget,
                                Precision precision);
void buildHueMapProgram(ProgramSlot* slot, int colorSpace, bool normalise, int hueBins, bool alphaOne,
                        int budget, Precision precision);

}  // namespace shaders
