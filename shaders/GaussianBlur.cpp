/*
 * Builds the vertex and fragment text of a blur along one axis from helpers that write tap
 * coordinates and tap reads. Tap 0 is the centre, and taps 2p - 1 and 2p are the negative and
 * positive side of pair p. The vertex shader computes coordinates for as many taps as the varying
 * budget holds, and the fragment shader derives the remaining ones from vTexture0. Both stages
 * therefore need the same coordinate count, offsets, axis and budget. gaussianBlurProgramTexts
 * joins the pieces with the weighted sum, and buildGaussianBlurProgram turns the result into a
 * program held in a slot.
 */
#include "shaders/GaussianBlur.h"

#include "graphics/Enums.h"
#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/GeneratorText.h"
#include "shaders/Kernels.h"

#include <algorithm>

namespace shaders {

namespace {

using HM::Graphics::TextureFormat;

// The offset of a tap along the axis: "vec2(-k, 0.0)", "vec2(0.0, k)" ...
std::string axisOffset(bool vertical, bool negative, const std::string& k = "k") {
    // The minus sign is simply put in front of the text, so k should be a name or a single term; a
    // sum would have just its first term negated.
    const std::string d = negative ? "-" + k : k;
    return vertical ? "vec2(0.0, " + d + ")" : "vec2(" + d + ", 0.0)";
}

std::string tapCoordinate(int i) {
    return "vTexture" + integerText(i);
}

// "    T P<i> = texture2D(img<N>, <coordinate>)<S>;\n"
std::string tapRead(const std::string& type, const std::string& prefix, int i, int sampler,
                    const std::string& coordinate, const std::string& swizzle) {
    return "    " + type + " " + prefix + integerText(i) + " = texture2D(img" + integerText(sampler) + ", " +
           coordinate + ")" + swizzle + ";\n";
}

std::string offsetTimesTexel(const std::vector<double>& offsets, int pair) {
    // Pairs count outwards from the middle of the table while indices run the other way: with 5
    // offsets, pair 1 reads index 1 and pair 2 index 0. The clamp keeps an excessive pair number
    // on the outermost entry, and an empty table gives 0. The returned text ends the statement, so
    // nothing can be appended to the expression.
    const int n = static_cast<int>(offsets.size());
    const int index = std::clamp(n / 2 - pair, 0, std::max(n - 1, 0));
    const double offset = offsets.empty() ? 0.0 : offsets[static_cast<std::size_t>(index)];
    return floatLiteral(static_cast<float>(offset)) + " * uInvTextureDimension;\n";
}

}  // namespace

// A format without a case leaves both strings as the caller passed them. RGBA yields an empty
// swizzle, because the whole texel is used.
void formatTypeAndSwizzle(int formatCode, std::string& type, std::string& swizzle) {
    switch (static_cast<TextureFormat>(formatCode)) {
        case TextureFormat::ALPHA:
            type = "float";
            swizzle = ".a";
            break;
        case TextureFormat::RGB:
            type = "vec3";
            swizzle = ".rgb";
            break;
        case TextureFormat::RGBA:
            type = "vec4";
            swizzle = "";
            break;
        case TextureFormat::R8:
            type = "float";
            swizzle = ".r";
            break;
        case TextureFormat::RG8:
            type = "vec2";
            swizzle = ".rg";
            break;
        default:
            break;
    }
}

LinearTapLayout linearTapLayout(int mergedTaps, int budget) {
    LinearTapLayout layout;
    // An even tap count has no centre sample, yet index 0 stays reserved for the centre
    // coordinate, so the pair numbering is the same in both cases. Four taps give 5 coordinates,
    // of which 1 to 4 are sampled. vTexture0 has to be a varying when the centre is sampled or
    // when the fragment shader must compute taps beyond the budget from it.
    layout.hasCentre = mergedTaps % 2 != 0;
    layout.coordinates = layout.hasCentre ? mergedTaps : mergedTaps + 1;
    layout.vTexture0Varying = budget < layout.coordinates || layout.hasCentre;
    return layout;
}

std::string& declareLinearTapVaryings(int taps, bool declareVTexture0, bool fragmentSide, int budget,
                                      std::string& out) {
    return declareTapVaryings(taps, declareVTexture0, fragmentSide, false, budget, out);
}

void writeLinearTapCoordinates(int coordinates, const std::vector<double>& offsets, bool vertical,
                               const std::string& centre, int budget, std::string& out) {
    const int m = coordinates;
    const int c = std::min(m, budget);
    if (m <= 3) return;
    // Pair 1 is written by the caller, which also declares k, so this starts at pair 2 and just
    // assigns. With 9 coordinates and a budget of 8, the loop covers taps 3 to 6, the block below
    // writes tap 7, and tap 8 is left to the fragment shader.
    for (int p = 2; 2 * p < c; ++p) {
        out += "    k = " + offsetTimesTexel(offsets, p);
        out +=
            "    " + tapCoordinate(2 * p - 1) + " = " + centre + " + " + axisOffset(vertical, true) + ";\n";
        out += "    " + tapCoordinate(2 * p) + " = " + centre + " + " + axisOffset(vertical, false) + ";\n";
    }
    if ((c - 1) % 2 == 1 && c - 1 >= 3) {
        // The budget ends inside pair c / 2: its negative side still travels as a varying.
        out += "    k = " + offsetTimesTexel(offsets, c / 2);
        out += "    " + tapCoordinate(c - 1) + " = " + centre + " + " + axisOffset(vertical, true) + ";\n";
    }
}

std::string axisStepVertexHead(int precisionIndex) {
    std::string vs = "precision " + std::string(vertexPrecisionQualifier(precisionIndex)) + " float;\n";
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    vs += "uniform float uInvTextureDimension;\n";
    vs += "attribute vec3 vaPosition;\n";
    return vs;
}

void writeLinearTapVertexMain(int coordinates, const std::vector<double>& offsets, bool vertical,
                              bool centreVarying, int budget, std::string& out) {
    const std::string centre = centreVarying ? "vTexture0" : "textureCenter";
    out += "\nvoid main()\n{\n";
    out += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    // Without a vTexture0 varying the centre becomes a local variable, as there is no declared
    // output to assign.
    out += centreVarying ? "    vTexture0 = 0.5 * gl_Position.xy + 0.5;\n"
                         : "    vec2 textureCenter = 0.5 * gl_Position.xy + 0.5;\n";
    out += "    float k = " + offsetTimesTexel(offsets, 1);
    out += "    vTexture1 = " + centre + " + " + axisOffset(vertical, true) + ";\n";
    out += "    vTexture2 = " + centre + " + " + axisOffset(vertical, false) + ";\n";
    writeLinearTapCoordinates(coordinates, offsets, vertical, centre, budget, out);
    out += "}\n";
}

void writeLinearTapSamples(TapReads reads, const std::vector<double>& offsets, std::string& out) {
    const int m = reads.coordinates;
    const int h = std::min(m, reads.budget);
    // The parameter is a copy, so filling in type and swizzle here does not reach the caller. One
    // empty string is enough to have both replaced from the format code.
    if (reads.type.empty() || reads.swizzle.empty())
        formatTypeAndSwizzle(reads.formatCode, reads.type, reads.swizzle);
    if (m <= 3) return;
    // Taps 0 to 2 are left to the caller; these are the remaining ones whose coordinates arrive as
    // varyings.
    for (int i = 3; i < h; ++i)
        out += tapRead(reads.type, reads.prefix, i, reads.sampler, tapCoordinate(i), reads.swizzle);
    // This relies on an even budget: tap number budget is then the positive side of pair budget /
    // 2, whose negative side was the last varying. With 11 coordinates and a budget of 8, tap 8
    // uses pair 4, and taps 9 and 10 use pair 5. vTexture0 must be a varying here.
    if (reads.budget < m) {
        out += "    float k = " + offsetTimesTexel(offsets, reads.budget / 2);
        out += tapRead(reads.type, reads.prefix, reads.budget, reads.sampler,
                       "vTexture0 + " + axisOffset(reads.vertical, false), reads.swizzle);
        for (int i = reads.budget + 1; i + 1 < m; i += 2) {
            out += "    k = " + offsetTimesTexel(offsets, (i + 1) / 2);
            out += tapRead(reads.type, reads.prefix, i, reads.sampler,
                           "vTexture0 + " + axisOffset(reads.vertical, true), reads.swizzle);
            out += tapRead(reads.type, reads.prefix, i + 1, reads.sampler,
                           "vTexture0 + " + axisOffset(reads.vertical, false), reads.swizzle);
        }
    }
}

void writeUnitTapCoordinates(int coordinates, bool vertical, int budget, std::string& out) {
    const int m = coordinates;
    const int c = std::min(m, budget);
    if (m <= 3) return;
    // Here k grows by one texel per pair instead of being looked up, so it must hold the distance
    // of pair 1 on entry and the pairs have to be written in this order.
    for (int p = 2; 2 * p < c; ++p) {
        out += "    k += uInvTextureDimension;\n";
        out += "    " + tapCoordinate(2 * p - 1) + " = vTexture0 + " + axisOffset(vertical, true) + ";\n";
        out += "    " + tapCoordinate(2 * p) + " = vTexture0 + " + axisOffset(vertical, false) + ";\n";
    }
    if ((c - 1) % 2 == 1 && c - 1 >= 3) {
        out += "    k += uInvTextureDimension;\n";
        out += "    " + tapCoordinate(c - 1) + " = vTexture0 + " + axisOffset(vertical, true) + ";\n";
    }
}

void writeUnitTapSamples(TapReads reads, std::string& out) {
    const int m = reads.coordinates;
    const int h = std::min(m, reads.budget);
    if (reads.type.empty() || reads.swizzle.empty())
        formatTypeAndSwizzle(reads.formatCode, reads.type, reads.swizzle);
    if (m <= 3) return;
    for (int i = 3; i < h; ++i)
        out += tapRead(reads.type, reads.prefix, i, reads.sampler, tapCoordinate(i), reads.swizzle);
    if (reads.budget < m) {
        const char* axis = reads.vertical ? ".y" : ".x";
        // The distance of the pair split by the budget is recovered from its negative side: centre
        // minus vTexture(budget - 1) gives a positive k. With a budget of 8 that is tap 7, so k is
        // the distance of pair 4, and the loop adds one texel for each further pair. An odd budget
        // would pick a positive-side tap and reverse the sign.
        out += "    float k = vTexture0" + std::string(axis) + " - " + tapCoordinate(reads.budget - 1) +
               axis + ";\n";
        out += tapRead(reads.type, reads.prefix, reads.budget, reads.sampler,
                       "vTexture0 + " + axisOffset(reads.vertical, false), reads.swizzle);
        for (int i = reads.budget + 1; i + 1 < m; i += 2) {
            out += "    k += uInvTextureDimension;\n";
            out += tapRead(reads.type, reads.prefix, i, reads.sampler,
                           "vTexture0 + " + axisOffset(reads.vertical, true), reads.swizzle);
            out += tapRead(reads.type, reads.prefix, i + 1, reads.sampler,
                           "vTexture0 + " + axisOffset(reads.vertical, false), reads.swizzle);
        }
    }
}

ProgramTexts gaussianBlurProgramTexts(const GaussianBlurOptions& options) {
    std::vector<double> w, o;
    linearSampledGaussianKernel(options.kernelSize, true, w, o, options.sigma, options.scale, 1.0 / 510.0);
    if (w.size() < 3) {
        // Too short to blur: two half taps at the centre copy the picture.
        w = {0.5, 0.5};
        o = {0.0, 0.0};
    }
    const int n = static_cast<int>(w.size());
    const LinearTapLayout layout = linearTapLayout(n, options.budget);
    const int m = layout.coordinates;
    const bool centreTap = layout.hasCentre;
    // Edge and keepRGBA also read at vTexture0, so they force the varying even where the tap
    // layout alone would do without it. The same flag goes to both shaders' declarations, because
    // varyings that differ between the stages can fail to link.
    const bool v0Varying = options.budget < m || centreTap || options.edge || options.keepRGBA;

    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = axisStepVertexHead(precisionIndexOf(options.floatPrecision));
    declareTapVaryings(m, v0Varying, false, false, options.budget, vs);
    writeLinearTapVertexMain(m, o, options.vertical, v0Varying, options.budget, vs);

    std::string type, swizzle;
    channelTypeAndSwizzle(options.channels, true, type, swizzle);
    std::string& fs = texts.fragment;
    fs += "precision " + std::string(precisionQualifier(options.floatPrecision)) + " float;\n";
    fs += "uniform " + std::string(precisionQualifier(options.img0Precision)) + " sampler2D img0;\n";
    if (options.edge) fs += "uniform lowp sampler2D img1;\n";
    declareTapVaryings(m, v0Varying, true, false, options.budget, fs);
    fs += "\nvoid main()\n{\n";
    // The full texel is fetched once and the centre tap is taken from it, which spares a second
    // read at the same coordinate.
    if (options.keepRGBA) {
        fs += "    vec4 c0RGBA = texture2D(img0, vTexture0);\n";
        if (centreTap) fs += "    " + type + " c0 = c0RGBA" + swizzle + ";\n";
    } else if (centreTap) {
        fs += tapRead(type, "c", 0, 0, "vTexture0", swizzle);
    }
    fs += tapRead(type, "c", 1, 0, "vTexture1", swizzle);
    fs += tapRead(type, "c", 2, 0, "vTexture2", swizzle);
    writeLinearTapSamples({.coordinates = m,
                           .vertical = options.vertical,
                           .type = type,
                           .swizzle = swizzle,
                           .budget = options.budget},
                          o, fs);
    if (options.edge) fs += "    float edge = texture2D(img1, vTexture0).a;\n";

    std::string sum;
    // Both taps of a pair share one weight, taken from the lower half of the table. Five weights
    // give w[2] * c0 + w[1] * (c1 + c2) + w[0] * (c3 + c4); four give the last two terms with the
    // same indices and no centre.
    if (centreTap) sum = floatLiteral(static_cast<float>(w[static_cast<std::size_t>(n / 2)])) + " * c0";
    for (int p = 1; 2 * p < m; ++p) {
        if (!sum.empty()) sum += " + ";
        sum += floatLiteral(static_cast<float>(w[static_cast<std::size_t>(n / 2 - p)])) + " * (c" +
               integerText(2 * p - 1) + " + c" + integerText(2 * p) + ")";
    }
    fs += "    " + type + " v = " + sum + ";\n";

    const std::string e = options.edge ? "edge * v" : "v";
    // The cut applies to plain rgb output alone; with an edge factor or another swizzle the option
    // has no effect.
    const bool cut = options.cutToHalf && swizzle == ".rgb" && !options.edge;
    if (cut) fs += "    v = halfTowardZero(v);\n";
    if (swizzle == ".rgb") {
        fs += "    gl_FragColor = vec4(" + e + ", 1.0);\n";
    } else if (swizzle == ".rgba") {
        fs += "    gl_FragColor = " + e + ";\n";
    } else if (swizzle == ".rg") {
        // For rg, rgb and rgba the remaining channels are fixed here, so keepRGBA does not change
        // the output of these swizzles.
        fs += "    gl_FragColor = vec4(" + e + ", 0.0, 0.0);\n";
    } else if (swizzle == ".r" || swizzle == ".a") {
        // A single blurred channel is copied to all four outputs, or, with keepRGBA, placed in
        // alpha beside the unblurred rgb, even when the source channel was red.
        fs += options.keepRGBA ? "    gl_FragColor = vec4(c0RGBA.rgb, " + e + ");\n"
                               : "    gl_FragColor = vec4(" + e + ");\n";
    } else {
        // Other swizzles write through a mask, so the channels outside it need a value first: the
        // original texel or 0.
        fs += options.keepRGBA ? "    gl_FragColor = c0RGBA;\n" : "    gl_FragColor = vec4(0.0);\n";
        fs += "    gl_FragColor" + swizzle + " = " + e + ";\n";
    }
    fs += "}\n";
    if (cut) {
        // The helper function has to stand before main, which calls it; the + 1 skips the newline
        // that was part of the search text. Both stages are converted together because GLSL ES
        // 1.00 and 3.00 shaders cannot be linked with each other.
        const std::size_t main = fs.find("\nvoid main()");
        fs.insert(main == std::string::npos ? 0 : main + 1, halfTowardZeroSource() + "\n");
        texts.vertex = asVersion300(texts.vertex, false);
        texts.fragment = asVersion300(fs, true);
    }
    return texts;
}

GaussianBlurProgram* buildGaussianBlurProgram(ProgramSlot* slot, const GaussianBlurOptions& options) {
    // An occupied slot returns its program as it is, whatever the options say, so options that
    // differ need separate slots. The cast is unchecked: the slot must hold nothing but a
    // GaussianBlurProgram.
    if (!slot || *slot) return slot ? static_cast<GaussianBlurProgram*>(*slot) : nullptr;
    auto* program = builder::typedProgramInSlot<GaussianBlurProgram>(slot, gaussianBlurProgramTexts(options));
    if (!program) return nullptr;
    // With a texel size of 0 all taps fall on the centre, so the program does not blur until the
    // caller sets the real value for its axis.
    program->inverseTextureDimension.set(0.0f);
    // img1 is declared in the text just for the edge variant, so its unit is set under the same
    // condition.
    if (options.edge) program->setUniformSampler("img1", 1);
    return program;
}

}  // namespace shaders
