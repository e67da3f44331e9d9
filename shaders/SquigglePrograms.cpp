/*
 * Writes the shader texts for hand-drawn wobble and two related effects, a noise mask and a bulged
 * feature layer, and builds their programs. For the wobble, the vertex stage passes on the screen
 * position and one transformed coordinate per wave matrix; the fragment stage reads a stroke
 * direction, evaluates the wave there and fetches the picture at a point displaced along that
 * direction. Small functions supply the uniforms, the wave function and its call for a wave kind,
 * and must be used with the same kind to fit together. The displaced colour is either written out
 * or blended onto the target within the same pass.
 */
#include "shaders/SquigglePrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/NoiseFunctions.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquiggleTiles.h"

#include <algorithm>
#include <numbers>

namespace shaders {

namespace {

using builder::framebufferFetchLine;
using builder::precisionLine;
using builder::samplerLine;

// A triangle wave with the period and the extremes of cos, so it can replace cos in the tiled
// wave. It is 1 at 0, 0 at pi / 2, -1 at pi and climbs back to 1 at two pi. The text is built once
// and returned by reference.
const std::string& sawtoothSource() {
    static const std::string text = [] {
        const float twoPi = static_cast<float>(2.0 * std::numbers::pi);
        const float twoOverPi = static_cast<float>(2.0 / std::numbers::pi);
        const float pi = static_cast<float>(std::numbers::pi);
        return "float sawtooth(float textureCoordinate)\n"
               "{\n"
               "    float m = mod(textureCoordinate, " +
               floatLiteral(twoPi) +
               ");\n"
               "    float v = " +
               floatLiteral(twoOverPi) +
               " * m;\n"
               "    return m < " +
               floatLiteral(pi) +
               " ? 1.0 - v : v - 3.0;\n"
               "}\n";
    }();
    return text;
}

std::string tiledSquiggle(const std::string& wave, float tilePeriods) {
    // A tile spans a whole number of wave periods when tilePeriods is whole: 2 gives a size of
    // 12.566 and a factor of 0.0796.
    const float tileSize = static_cast<float>(2.0 * std::numbers::pi) * tilePeriods;
    const float tileFactor = 1.0f / tileSize;
    std::string s = "float squiggle(vec2 textureCoordinate, vec2 minorEigenvector)\n{\n";
    s += squiggleTileCoordinateSource(true, "textureCoordinate", 1, tileFactor);
    // uShift is added to the phase along the tile, so changing it moves the wave along the stroke
    // while the tiles stay in place. The adjacent tile takes the same shift to remain in step.
    s += "    float d = " + wave + "(texture1.y + uShift);\n";
    s += squiggleAdjacentTileSource(true, "textureCoordinate", tileFactor);
    s += "    float adjacentD = " + wave + "(adjacentTexture1.y + uShift);\n";
    s += "    float averageD = 0.5 * (d + adjacentD);\n";
    // Blends toward the mean of both tiles. At alpha 1 the result is that mean, the same seen from
    // either tile, so no seam shows; at 0 it is the pixel's own tile. Squaring keeps the blend
    // near the border: alpha 0.5 gives 0.875 of the own wave and 0.125 of the adjacent one.
    s += "    alpha = alpha * alpha;\n";
    s += "    d = (1.0 - alpha) * d + alpha * averageD;\n";
    s += "    return d;\n}\n";
    return s;
}

}  // namespace

std::string squiggleVertexShaderSource(int precisionIndex, int matrixCount, int budget) {
    std::string vs = precisionIndex == 2 ? "precision highp float;\n" : "precision mediump float;\n";
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    for (int i = 0; i < matrixCount; ++i)
        vs += "uniform mat4 uModelViewProjectionTextureMatrix" + integerText(i) + ";\n";
    vs += "attribute vec3 vaPosition;\n";
    declareTapVaryings(matrixCount + 1, true, false, false, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    // Maps clip positions from -1..1 to 0..1. The w component goes through the same formula and
    // stays 1 when it was 1, which lets the translation in the texture matrices act in full.
    vs += "    vec4 temp = 0.5 * gl_Position + 0.5;\n";
    vs += "    vTexture0 = temp.xy;\n";
    // A varying must be declared before it is written, so the writes stop at the same budget the
    // declarations were given.
    const int declared = std::min(matrixCount + 1, budget);
    // Matrix i feeds coordinate i + 1, because coordinate 0 is the plain screen position. CosNoise
    // has two matrices and so fills vTexture1 and vTexture2.
    for (int i = 0; i + 1 < declared; ++i)
        vs += "    vTexture" + integerText(i + 1) + " = (uModelViewProjectionTextureMatrix" + integerText(i) +
              " * temp).xy;\n";
    vs += "}\n";
    return vs;
}

std::string squiggleUniformsSource(SquiggleWave kind) {
    // The wave function reads these uniforms in its body, so this text has to come ahead of
    // squiggleSource's in the shader. uAmplitude is not among them; the text that uses the wave
    // declares it.
    if (hasCosineCoordinate(kind)) return "uniform float uCosineNoiseMix;\n";
    if (followsStroke(kind)) return "uniform float uShift;\n";
    return {};
}

const std::string& squiggleStrengthSource() {
    // Fades the wobble out where the direction nears the diagonal (-1, 1), within about 9 degrees
    // of it; abs treats opposite directions alike. With a at 0.9875 or less the strength is 1, at
    // 0.99375 it is 0.75 and on the diagonal itself 0.
    static const std::string text =
        "float squiggleStrength(vec2 eigenvector)\n"
        "{\n"
        "    float a = abs(dot(eigenvector, vec2(-0.707106781186548, 0.707106781186548)));\n"
        "    float s = 80.0 * max(a - 0.9875, 0.0);\n"
        "    return 1.0 - s * s;\n"
        "}\n";
    return text;
}

std::string squiggleSource(SquiggleWave kind, float tilePeriods) {
    // The parameters of the generated squiggle function differ by kind: one coordinate, two
    // coordinates, or a coordinate and a direction. squiggleCallSource has to match them, so a new
    // kind needs a case in both. A value outside the waves gives an empty text.
    switch (kind) {
        case SquiggleWave::Noise:
            return snoiseSource() +
                   "\nfloat squiggle(vec2 textureCoordinate)\n{\n    return snoise(textureCoordinate);\n}\n";
        case SquiggleWave::DoubleNoise:
            // The second noise is read at (v, v), on a diagonal line, so the result depends on the
            // first noise value alone.
            return snoiseSource() +
                   "\nfloat squiggle(vec2 textureCoordinate)\n{\n"
                   "    float v = snoise(textureCoordinate);\n"
                   "    return snoise(vec2(v, v));\n}\n";
        case SquiggleWave::TiledNoise:
            return psrnoiseSource() +
                   "\nfloat squiggle(vec2 textureCoordinate)\n{\n"
                   "    return psrnoise(textureCoordinate, vec2(2.0, 2.0), 0.0);\n}\n";
        case SquiggleWave::Cos:
            return "float squiggle(vec2 textureCoordinate)\n{\n"
                   "    return cos(textureCoordinate.x) * cos(textureCoordinate.y);\n}\n";
        case SquiggleWave::CosNoise:
            // A mix of 0 gives the pure cosine product and 1 the pure noise. The two have separate
            // coordinates, so their frequencies can differ.
            return snoiseSource() +
                   "\nfloat squiggle(vec2 noiseCoordinate, vec2 cosineCoordinate)\n{\n"
                   "    float cosine = cos(cosineCoordinate.x) * cos(cosineCoordinate.y);\n"
                   "    return mix(cosine, snoise(noiseCoordinate), uCosineNoiseMix);\n}\n";
        case SquiggleWave::FlowCos:
            return tiledSquiggle("cos", tilePeriods);
        case SquiggleWave::FlowSawtooth:
            return sawtoothSource() + "\n" + tiledSquiggle("sawtooth", tilePeriods);
        default:
            return {};
    }
}

std::string squiggleMinorEigenvectorSource(SquiggleWave kind, bool minor) {
    // The tiled waves need the minor direction even when the picture is displaced along the major
    // one, which is then turned by a quarter: (1, 0) becomes (0, 1). For the other kinds no
    // variable is written, as their function does not take one.
    if (!followsStroke(kind)) return {};
    return minor ? "    vec2 minorEigenvector = eigenvector;\n"
                 : "    vec2 minorEigenvector = vec2(-eigenvector.y, eigenvector.x);\n";
}

std::string squiggleCallSource(SquiggleWave kind) {
    // The range test relies on Noise to Cos being consecutive enum values; a kind inserted between
    // them would be called with one coordinate.
    if (kind >= SquiggleWave::Noise && kind <= SquiggleWave::Cos) return "squiggle(vTexture1)";
    if (hasCosineCoordinate(kind)) return "squiggle(vTexture1, vTexture2)";
    if (followsStroke(kind)) return "squiggle(vTexture1, minorEigenvector)";
    return {};
}

void setInitialSquiggleUniforms(ProgramSlot* slot, SquiggleWave kind) {
    // Does nothing until the slot holds a program. After that it sets just the uniform that
    // squiggleUniformsSource declares for the kind, and leaves uAmplitude to the caller.
    if (!slot || !*slot) return;
    if (hasCosineCoordinate(kind)) (*slot)->setUniform1f("uCosineNoiseMix", 0.5f);
    if (followsStroke(kind)) (*slot)->setUniform1f("uShift", 0.0f);
}

ProgramTexts noiseMaskProgramTexts(bool remap, bool threshold, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = textureMatrixVertexShader(precisionIndex);
    std::string& fs = texts.fragment;
    fs += precisionLine(precisionIndex);
    fs += "uniform vec2 uFrequencyShift;\n";
    if (threshold) fs += "uniform float uEdge;\n";
    fs += "varying vec2 vTexture0;\n";
    fs += "\n" + snoiseSource();
    fs += "\nvoid main()\n{\n";
    // The x component scales both coordinates and y is added to both, so a change of y slides the
    // noise along the diagonal.
    fs += "    float noise = snoise(uFrequencyShift.x * vTexture0 + uFrequencyShift.y);\n";
    // Brings noise from -1..1 to 0..1 ahead of the threshold, so uEdge is on the remapped scale.
    // With an edge of 0.5, a noise of 0.2 becomes 0.6 and passes; without the remap it would give
    // 0.
    if (remap) fs += "    noise = 0.5 * noise + 0.5;\n";
    if (threshold) fs += "    noise = step(uEdge, noise);\n";
    fs += "    gl_FragColor = vec4(noise);\n";
    fs += "}\n";
    return texts;
}

NoiseMaskProgram* buildNoiseMaskProgram(ProgramSlot* slot, bool remap, bool threshold, Precision precision) {
    // A filled slot gives null here, not the program it holds, so the caller has to keep the
    // pointer from the first build.
    if (!slot || *slot) return nullptr;
    // threshold goes along with the text because uEdge is declared in that variant alone.
    auto* program = builder::typedProgramInSlot<NoiseMaskProgram>(
        slot, noiseMaskProgramTexts(remap, threshold, precision), threshold);
    if (!program) return nullptr;
    program->textureMatrix.set(CMatrix4::identity());
    program->frequencyShift.set(CVector2<float>(30.0f, 0.0f));
    program->edge.set(0.5f);
    return program;
}

ProgramTexts featureBulgeProgramTexts(bool useCenter, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = defaultVertexShader(precisionIndex);
    std::string& fs = texts.fragment;
    // The fetch line enables gl_LastFragData and has to stand before the precision statement.
    fs += framebufferFetchLine();
    fs += precisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    fs += samplerLine(1, "lowp");
    fs += "uniform float uLayerStrength;\n";
    if (useCenter) fs += "uniform vec2 uCenter;\n";
    fs += "uniform float uBulgeExponent;\n";
    // The vertex shader declares the same matrix; a shared uniform needs the same precision.
    fs += "uniform " + std::string(vertexPrecisionQualifier(precisionIndex)) +
          " mat4 uModelViewProjectionMatrix;\n";
    fs += "varying vec2 vTexture0;\n";
    if (useCenter) fs += "\n" + sharedFeatureMaskShaderFunction();
    fs += "\nvoid main()\n{\n";
    // The mask is read at the pixel's own coordinate, before any displacement, so the bulge moves
    // the layer beneath a mask that stays in place.
    fs += useCenter ? "    float featureMask = texture2D(img1, "
                      "recomputeTextureCoordinateAroundCenterCoordinate(vTexture0)).r;\n"
                    : "    float featureMask = texture2D(img1, vTexture0).r;\n";
    fs += "    vec2 o = vTexture0 - 0.5;\n";
    fs += "    float r = length(o);\n";
    // Scales the offset from the centre. With exponent 1 and a radius of 0.25 the factor is 0.5,
    // so the layer is read nearer its centre and looks enlarged; from radius 0.5 on a positive
    // exponent is cut to 1 and nothing moves. An exponent of 0 gives 1 everywhere. The floor of
    // 1.0e-6 avoids pow with a zero base, which is undefined for an exponent of 0.
    fs += "    o *= min(pow(max(2.0 * r, 1.0e-6), uBulgeExponent), 1.0);\n";
    fs += "    vec2 p = 0.5 + o;\n";
    // The bulge is formed in the quad's own coordinates and then taken to the screen position
    // where img0 is read. There is no division by w, which fits matrices that leave w at 1.
    fs += "    p = (uModelViewProjectionMatrix * vec4(p, 0.0, 1.0)).xy;\n";
    fs += "    p = 0.5 * p + 0.5;\n";
    fs += "    vec4 c0 = texture2D(img0, p);\n";
    // The three factors multiply: layer alpha 0.5, strength 1 and mask 0.5 mix in a quarter of the
    // layer. The alpha written is 1.
    fs +=
        "    gl_FragColor = vec4(mix(gl_LastFragData[0].rgb, c0.rgb, c0.a * uLayerStrength * featureMask), "
        "1.0);\n";
    fs += "}\n";
    return texts;
}

FeatureBulgeProgram* buildFeatureBulgeProgram(ProgramSlot* slot, bool useCenter, Precision precision) {
    if (!slot || *slot) return nullptr;
    auto* program = builder::typedProgramInSlot<FeatureBulgeProgram>(
        slot, featureBulgeProgramTexts(useCenter, precision), useCenter);
    if (!program) return nullptr;
    program->layerStrength.set(1.0f);
    // With the centre at (0.5, 0.5) the mask coordinate is unchanged, and the exponent of 0 below
    // leaves the layer undistorted.
    program->center.set(CVector2<float>(0.5f, 0.5f));
    program->bulgeExponent.set(0.0f);
    return program;
}

namespace {

// The squiggle displacement; with `blend` its result is not written but blended onto the target
// (framebuffer fetch) as the layer blend blends the layer texture it would have been written to.
ProgramTexts squiggleTexts(const SquiggleOptions& options, bool blend) {
    std::string type, swizzle;
    channelTypeAndSwizzle(options.channels, true, type, swizzle);
    ProgramTexts texts;
    texts.vertex = squiggleVertexShaderSource(precisionIndexOf(options.precision), waveMatrixCount(options.kind),
                                              options.budget);
    std::string& fs = texts.fragment;
    if (blend) fs += framebufferFetchLine();
    fs += precisionLine(precisionIndexOf(options.precision));
    fs += samplerLine(0, precisionQualifier(options.img0Precision));
    fs += samplerLine(1, options.img1IsTensor ? "mediump" : "lowp");
    if (options.useMask) fs += samplerLine(3, "lowp");
    fs += "uniform vec2 uInvTextureDimensions;\n";
    fs += "uniform float uAmplitude;\n";
    fs += squiggleUniformsSource(options.kind);
    if (options.useMask) fs += "uniform vec2 uMaskRange;\n";
    if (blend) fs += "uniform float uLayerStrength;\n";
    // The count has to equal the one squiggleVertexShaderSource uses, matrices plus one, since
    // both stages must agree on their varyings.
    declareTapVaryings1D(waveMatrixCount(options.kind) + 1, false, options.budget, fs);
    if (options.img1IsTensor) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(options.minor, options.img1IsTensor, false, "", "img1", "vTexture0");
    fs += "\n" + squiggleStrengthSource();
    fs += "\n" + squiggleSource(options.kind, 2.0f);
    fs += "\nvoid main()\n{\n";
    fs += options.minor ? "    vec2 eigenvector = readMinorEigenvector();\n"
                        : "    vec2 eigenvector = readMajorEigenvector();\n";
    // Has to run while eigenvector is still in pixels: the scaling further down would skew the
    // direction on a picture that is not square. The strength needs the unscaled direction for the
    // same reason.
    fs += squiggleMinorEigenvectorSource(options.kind, options.minor);
    fs += "    float strength = squiggleStrength(eigenvector);\n";
    // The mask picks a factor within the range. The first range (0, 1) uses the mask value itself,
    // while (0.5, 1) keeps half of the wobble where the mask is 0.
    if (options.useMask)
        fs += "    strength *= mix(uMaskRange.x, uMaskRange.y, texture2D(img3, vTexture0).r);\n";
    fs += "    eigenvector *= uInvTextureDimensions;\n";
    fs += "    float squiggleValue = strength * " + squiggleCallSource(options.kind) + ";\n";
    // The amplitude is in pixels for a direction of unit length: amplitude 3 and a wave value of
    // -0.5 read the picture 1.5 pixels back against the direction.
    fs += "    " + type + " c0 = texture2D(img0, vTexture0 + (uAmplitude * squiggleValue) * eigenvector)" +
          swizzle + ";\n";
    if (!blend) {
        // Channels outside the swizzle keep these values, so an output without alpha is opaque.
        fs += "    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n";
        fs += "    gl_FragColor" + swizzle + " = c0;\n";
        fs += "}\n";
        return texts;
    }
    // The picture displaced is an 8-bit texture, so every channel read from it is already one of
    // the values an 8-bit layer texture stores and gives back: the layer blend would read exactly
    // this. (Rounding it again in the program would not reproduce the sampler's own conversion.)
    fs += "    vec4 I0 = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // When the channels have no alpha, I0.a stays 1 and the layer strength alone decides the
    // blend.
    fs += "    I0" + swizzle + " = c0;\n";
    fs += "    vec4 L = gl_LastFragData[0];\n";
    fs += layerBlendStatement();
    fs += "}\n";
    return texts;
}

// The first values of a squiggle program's uniforms.
void setFirstSquiggleUniforms(SquiggleProgram& program) {
    // Sets the wave's amplitude to 1, yet nothing moves at first: the zero texel size below
    // cancels the displacement until the caller sets the real one.
    program.wave.setInitial();
    program.maskRange.set(CVector2<float>(0.0f, 1.0f));
    program.inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    program.layerStrength.set(1.0f);
}

}  // namespace

const char* layerBlendStatement() {
    // Relies on the surrounding text to define L as the target's colour, I0 as the layer's, and
    // uLayerStrength.
    return "    gl_FragColor = vec4(mix(L.rgb, I0.rgb, I0.a * uLayerStrength), 1.0);\n";
}

ProgramTexts squiggleProgramTexts(const SquiggleOptions& options) {
    return squiggleTexts(options, false);
}

ProgramTexts squiggleBlendProgramTexts(const std::vector<int>& channels, bool img1IsTensor, bool minor,
                                       SquiggleWave kind, int budget, Precision img0Precision,
                                       Precision precision) {
    // The blended form has no mask, so neither img3 nor uMaskRange appears in its text, and the
    // builder passes the matching false to the program.
    return squiggleTexts({.channels = channels,
                          .img1IsTensor = img1IsTensor,
                          .minor = minor,
                          .kind = kind,
                          .useMask = false,
                          .budget = budget,
                          .img0Precision = img0Precision,
                          .precision = precision},
                         true);
}

SquiggleProgram::SquiggleProgram(bool targetReadsByCopy, SquiggleWave kind, bool useMask, bool blend)
    : CTypedProgram(targetReadsByCopy),
      images(*this, useMask ? Images::bitsOf({0, 1, 3}) : Images::bitsOf({0, 1})),
      inverseTextureDimensions(*this, "uInvTextureDimensions"),
      maskRange(*this, "uMaskRange", useMask),
      layerStrength(*this, "uLayerStrength", blend),
      wave(*this, kind) {}

SquiggleProgram* buildSquiggleProgram(ProgramSlot* slot, const SquiggleOptions& options) {
    if (!slot || *slot) return nullptr;
    // kind and useMask are handed over twice, to the text and to the constructor, and have to
    // agree; the final false says that this text does not blend.
    auto* program = builder::typedProgramInSlot<SquiggleProgram>(slot, squiggleProgramTexts(options),
                                                                 options.kind, options.useMask, false);
    if (program) setFirstSquiggleUniforms(*program);
    return program;
}

SquiggleProgram* buildSquiggleBlendProgram(ProgramSlot* slot, const std::vector<int>& channels,
                                           bool img1IsTensor, bool minor, SquiggleWave kind, int budget,
                                           Precision img0Precision, Precision precision) {
    if (!slot || *slot) return nullptr;
    auto* program = builder::typedProgramInSlot<SquiggleProgram>(
        slot,
        squiggleBlendProgramTexts(channels, img1IsTensor, minor, kind, budget, img0Precision, precision),
        kind, false, true);
    if (program) setFirstSquiggleUniforms(*program);
    return program;
}

}  // namespace shaders
