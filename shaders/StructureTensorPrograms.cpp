/*
 * Writes the GLSL text of every pass of the structure-tensor flow field and links each into a
 * caller's program slot. Each pass is a pair: one function returns the vertex and fragment text
 * for its options, and a build function leaves a null or filled slot alone, generates the text,
 * and sets sampler units and starting uniform values where the pass has them. The passes agree on
 * one texel layout: xyz hold the squared x gradient, the squared y gradient and their product, and
 * w is 1 for a valid tensor and 0 for a hole. The last function fills a whole set of slots from
 * one options struct. Options become literals or branches in the text, so a filled slot keeps the
 * options it was built with.
 */
#include "shaders/StructureTensorPrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/DarkenBrighten.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/GaussianBlur.h"
#include "shaders/GeneratorText.h"
#include "shaders/Kernels.h"
#include "shaders/ToneCurveSnippets.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace shaders {

namespace {

// True just for a real slot that holds no program yet. A null pointer counts as nothing to build,
// so it does not trigger work for the set.
bool empty(ProgramSlot* slot) {
    return slot && !*slot;
}

std::string vertexHead(int precision) {
    std::string vs = vertexPrecisionLine(precision);
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    return vs;
}

// The texture coordinate comes from the clip position, not from a vertex attribute: clip x of -1,
// 0 and 1 gives 0, 0.5 and 1. There is no division by w, so the mapping holds for a matrix that
// leaves w at 1.
const char* const kPositionAndCentre =
    "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n"
    "    vec2 textureCenter = 0.5 * gl_Position.xy + 0.5;\n";

}  // namespace

// Closed form for a symmetric 2x2 matrix, larger eigenvalue in x. The smaller one is determinant /
// larger instead of b - r, which would lose digits when the two are close; max() keeps rounding
// from making it negative. For (4, 1, 0): b = 2.5, d = 1.5, r = 1.5, so e = (4, 4 / 4) = (4, 1). A
// zero trace returns (0, 0) and so avoids dividing by zero.
const std::string& structureTensorToEigenvaluesSource() {
    static const std::string text =
        "vec2 structureTensorToEigenvalues(vec3 egf)\n"
        "{\n"
        "    vec2 e = vec2(0.0, 0.0);\n"
        "    if (egf.x + egf.y > 0.0)\n"
        "    {\n"
        "        float b = 0.5 * (egf.x + egf.y);\n"
        "        float d = 0.5 * (egf.x - egf.y);\n"
        "        float ff = egf.z * egf.z;\n"
        "        float r = sqrt(d * d + ff);\n"
        "        e.x = b + r;\n"
        "        e.y = max(0.0, egf.x * egf.y - ff) / e.x;\n"
        "    }\n"
        "    return e;\n"
        "}\n";
    return text;
}

// Ranges from 0 (no preferred direction) to 1 (one direction). Eigenvalues (4, 1) give 3 / 5 =
// 0.6. The floor under the divisor makes a zero tensor give 0 instead of 0 / 0.
const std::string& structureTensorAnisotropySource() {
    static const std::string text =
        "float structureTensorAnisotropy(vec3 egf)\n"
        "{\n"
        "    vec2 e = structureTensorToEigenvalues(egf);\n"
        "    return max(0.0, (e.x - e.y) / max(e.x + e.y, 0.000001));\n"
        "}\n";
    return text;
}

// Both stages are written together because they share the tap numbering and the varying count. The
// merge is written only along with the validity test, since that test decides which texels fall
// back to the earlier tensor. mergeInPlace without merge has no effect.
ProgramTexts structureTensorProgramTexts(const StructureTensorPassOptions& options) {
    const bool fromImg1 = options.merge && !options.mergeInPlace;
    // The ninth tap is the pixel itself, needed just to read the earlier tensor at the same place
    // in img1. The gradient uses the eight neighbours alone.
    const int taps = fromImg1 ? 9 : 8;
    const TensorSource source = options.channelSource;
    const bool perChannel = source == TensorSource::EachOfRgb;
    const bool scalar = source == TensorSource::Alpha || source == TensorSource::Red;
    const std::string type = scalar ? "float" : "vec3";
    const std::string swizzle =
        source == TensorSource::Alpha ? ".a" : (source == TensorSource::Red ? ".r" : ".rgb");

    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = vertexHead(precisionIndexOf(options.precision));
    vs += "uniform vec2 uInvTextureDimensions;\n";
    vs += "attribute vec3 vaPosition;\n";
    declareTapVaryings(taps, true, false, false, options.budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += kPositionAndCentre;
    // The gradient formulas below refer to these positions by index: 0 to 3 are the corners, 4 and
    // 5 right and left, 6 and 7 up and down. The centre stands last so that the eight-tap form can
    // leave it out. Reordering the list means rewriting gx and gy.
    const char* const offsets[9] = {"vec2(1.0, 1.0)",   "vec2(1.0, -1.0)", "vec2(-1.0, 1.0)",
                                    "vec2(-1.0, -1.0)", "vec2(1.0, 0.0)",  "vec2(-1.0, 0.0)",
                                    "vec2(0.0, 1.0)",   "vec2(0.0, -1.0)", "vec2(0.0, 0.0)"};
    for (int i = 0; i < taps; ++i)
        vs += "    vTexture" + integerText(i) + " = textureCenter + " + offsets[i] +
              " * uInvTextureDimensions;\n";
    vs += "}\n";

    std::string& fs = texts.fragment;
    // Reading gl_LastFragData depends on this line. It goes ahead of the precision line because
    // GLSL ES wants extension directives before any other code.
    if (options.merge && options.mergeInPlace) fs += kFramebufferFetchLine;
    fs += fragmentPrecisionLine(precisionIndexOf(options.precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(options.img0Precision));
    if (fromImg1) fs += samplerLine(1, "mediump");
    declareTapVaryings(taps, true, true, false, options.budget, fs);
    fs += "\nvoid main()\n{\n";
    for (int i = 0; i < 8; ++i)
        fs += "    " + type + " c" + integerText(i) + " = texture2D(img0, vTexture" + integerText(i) + ")" +
              swizzle + ";\n";
    if (fromImg1) fs += "    vec3 lastEGF = texture2D(img1, vTexture8).xyz;\n";
    std::string r;  // the component differentiated for sources 2 and 3
    // The weighted sum overwrites the red component of each tap, and the ".r" suffix then makes
    // the gradient read it. The dot product is evaluated before the store, so all three original
    // components still enter it.
    if (source == TensorSource::Luma || source == TensorSource::Luminance) {
        const std::string weights =
            source == TensorSource::Luma
                ? std::string("vec3(0.299, 0.587, 0.114)")
                : luminanceWeightsSource(options.displayP3 ? 1 : 0,
                                         options.d65 ? WhitePoint::D65 : WhitePoint::D50);
        fs += "    const vec3 rgbToL = " + weights + ";\n";
        for (int i = 0; i < 8; ++i) {
            const std::string c = "c" + integerText(i);
            fs += "    " + c + ".r = dot(" + c + ", rgbToL);\n";
        }
        r = ".r";
    }
    // Names tap i as the gradient formulas need it: "c4" for alpha, red and the per-channel
    // source, "c4.r" once the taps have been reduced to luma or luminance.
    auto tap = [&](int i) { return "c" + integerText(i) + r; };
    // A central difference smoothed across its direction with the weights (p, 1 - 2p, p),
    // p = 0.183: the optimised derivative (Scharr's) whose gradient direction stays nearly exact at
    // every angle, which the flow field needs more than the plain Sobel weights (1, 2, 1) / 4 give.
    const std::string gx = "0.183 * (" + tap(0) + " + " + tap(1) + " - " + tap(2) + " - " + tap(3) +
                           ") + 0.634 * (" + tap(4) + " - " + tap(5) + ")";
    // Same weights as gx, with the corners regrouped into upper (2, 0) minus lower (3, 1). The
    // weights of a side add up to 2 * 0.183 + 0.634 = 1, and the two sides lie two texels apart,
    // so a ramp rising 0.1 per texel gives 0.2. The result is not halved, which matters when
    // choosing a validity threshold.
    const std::string gy = "0.183 * (" + tap(2) + " + " + tap(0) + " - " + tap(3) + " - " + tap(1) +
                           ") + 0.634 * (" + tap(6) + " - " + tap(7) + ")";
    std::string e, g, f;
    // The dot products add up the squares and products of the three channels, so opposite edges do
    // not cancel: red changing by 0.5 and green by -0.5 give 0.5 here, where a gradient of their
    // plain sum would give 0. The minimum gradient is not applied for this source.
    if (perChannel) {
        fs += "    vec3 u = " + gx + ";\n";
        fs += "    vec3 v = " + gy + ";\n";
        e = "dot(u, u)";
        g = "dot(v, v)";
        f = "dot(u, v)";
    } else {
        fs += "    vec2 s;\n";
        fs += "    s.x = " + gx + ";\n";
        fs += "    s.y = " + gy + ";\n";
        // Lengthens a weak gradient to 0.03 without turning it: (0.003, 0.004) has length 0.005,
        // is scaled by 6 and becomes (0.018, 0.024). A zero gradient has no direction to keep and
        // would divide by zero, so it stays zero.
        if (options.minimumGradient) {
            fs += "    float sLength = length(s);\n";
            fs += "    if (sLength > 0.0) s *= max(0.03, sLength) / sLength;\n";
        }
        e = "s.x * s.x";
        g = "s.y * s.y";
        f = "s.x * s.y";
    }
    // Without the validity test each texel is written with w = 1, so later passes treat even a
    // flat one as a real tensor.
    if (!options.validity) {
        fs += "    gl_FragColor = vec4(" + e + ", " + g + ", " + f + ", 1.0);\n";
    } else {
        // w starts at 0 and is raised only inside the b > 0 test. A flat texel therefore stays
        // invalid even with a threshold of 0, where step(0.0, 0.0) would have returned 1.
        fs += "    vec4 egf = vec4(" + e + ", " + g + ", " + f + ", 0.0);\n";
        fs += "    float b = 0.5 * (egf.x + egf.y);\n";
        fs += "    if (b > 0.0)\n    {\n";
        fs += "        float d = 0.5 * (egf.x - egf.y);\n";
        fs += "        float ff = egf.z * egf.z;\n";
        fs += "        float r = sqrt(d * d + ff);\n";
        // b + r is the larger eigenvalue. For a single-channel source it equals the squared
        // gradient length, so the threshold is compared with a square: a gradient of 0.1 passes up
        // to about 0.01. With the minimum gradient on, any non-flat texel reaches about 0.0009.
        fs += "        egf.w = step(" + floatLiteral(options.validityThreshold) + ", b + r);\n";
        fs += "    }\n";
        // An invalid texel takes the earlier tensor with w forced to 1. Only xyz of that tensor is
        // used, so the result counts as valid whatever validity the earlier one had.
        if (options.merge) {
            fs += fromImg1 ? "    if (egf.w == 0.0) egf = vec4(lastEGF, 1.0);\n"
                           : "    if (egf.w == 0.0) egf = vec4(gl_LastFragData[0].xyz, 1.0);\n";
        }
        fs += "    gl_FragColor = egf;\n";
    }
    fs += "}\n";
    return texts;
}

StructureTensorProgram* buildStructureTensorProgram(ProgramSlot* slot,
                                                    const StructureTensorPassOptions& options) {
    // A filled slot is returned as it is, even if the options differ from those it was built with.
    // The cast is unchecked, so a slot must be used for one program class only. The other build
    // functions here follow the same rule.
    if (!slot || *slot) return slot ? static_cast<StructureTensorProgram*>(*slot) : nullptr;
    auto* program =
        builder::typedProgramInSlot<StructureTensorProgram>(slot, structureTensorProgramTexts(options));
    if (!program) return nullptr;
    // The typed class declares just img0, so the second sampler is bound to its unit here, and
    // only for the form whose text declares img1.
    if (options.merge && !options.mergeInPlace) program->setUniformSampler("img1", 1);
    // With a zero step all taps fall on the pixel's centre and every gradient is 0. The real
    // inverse texture size has to be set before the pass is drawn.
    program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

ProgramTexts tensorReductionProgramTexts(int budget, Precision img0Precision, Precision precision) {
    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = vertexHead(precisionIndexOf(precision));
    vs += "uniform vec2 uImg0HalfInvTextureDimensions;\n";
    vs += "attribute vec3 vaPosition;\n";
    declareTapVaryings(4, true, false, false, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    vs += "    vec2 C = 0.5 * gl_Position.xy + 0.5;\n";
    vs += "    vec2 h = uImg0HalfInvTextureDimensions;\n";
    // In a target of half the size, a pixel's centre lies on the corner shared by four source
    // texels, and half a texel each way lands on their centres. For a source 8 wide, target pixel
    // 0 is centred at 0.125; minus and plus 0.0625 gives 0.0625 and 0.1875, the centres of texels
    // 0 and 1.
    vs += "    vTexture0 = C + vec2(-h.x, h.y);\n";
    vs += "    vTexture1 = C + h;\n";
    vs += "    vTexture2 = C - h;\n";
    vs += "    vTexture3 = C + vec2(h.x, -h.y);\n";
    vs += "}\n";
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(img0Precision));
    declareTapVaryings(4, true, false, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    for (int i = 0; i < 4; ++i)
        fs += "    vec4 c" + integerText(i) + " = texture2D(img0, vTexture" + integerText(i) + ");\n";
    // Holes have w = 0 and add nothing, so the mean is over valid texels only. Two valid texels
    // with x of 0.2 and 0.4 beside two holes give sum.x = 0.6 and sum.w = 2, hence x = 0.3 and w =
    // 1. Four holes give 0 throughout, and the floor on the divisor keeps the output a hole
    // instead of a NaN.
    fs += "    vec4 sum = c0.w * c0 + c1.w * c1 + c2.w * c2 + c3.w * c3;\n";
    fs += "    gl_FragColor = sum * (1.0 / max(sum.w, 0.000001));\n";
    fs += "}\n";
    return texts;
}

TensorReductionProgram* buildTensorReductionProgram(ProgramSlot* slot, int budget, Precision img0Precision,
                                                    Precision precision) {
    if (!slot || *slot) return slot ? static_cast<TensorReductionProgram*>(*slot) : nullptr;
    const ProgramTexts texts = tensorReductionProgramTexts(budget, img0Precision, precision);
    auto* program = builder::typedProgramInSlot<TensorReductionProgram>(slot, texts);
    // Until the caller sets the real half texel, all four taps read the same point and the pass
    // does not average.
    if (program) program->halfInverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

ProgramTexts tensorMergeProgramTexts(bool inPlace, int budget, Precision samplerPrecision,
                                     Precision precision) {
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(precision));
    std::string& fs = texts.fragment;
    if (inPlace) fs += kFramebufferFetchLine;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(samplerPrecision));
    if (!inPlace) fs += samplerLineOfIndex(1, precisionIndexOf(samplerPrecision));
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    // The coarser tensor enters with w = 0. Where the finer level is valid (w = 1) the mix returns
    // the finer texel; where it is a hole the coarser xyz is taken but w stays 0, so a later
    // hole-fill step may still smooth that texel while measured ones remain fixed.
    fs += "    vec4 c0 = vec4(texture2D(img0, vTexture0).xyz, 0.0);\n";
    if (inPlace) {
        fs += "    gl_FragColor = mix(c0, gl_LastFragData[0], gl_LastFragData[0].w);\n";
    } else {
        fs += "    vec4 c1 = texture2D(img1, vTexture0);\n";
        fs += "    gl_FragColor = mix(c0, c1, c1.w);\n";
    }
    fs += "}\n";
    return texts;
}

TensorMergeProgram* buildTensorMergeProgram(ProgramSlot* slot, bool inPlace, int budget,
                                            Precision samplerPrecision, Precision precision) {
    if (!slot || *slot) return slot ? static_cast<TensorMergeProgram*>(*slot) : nullptr;
    const ProgramTexts texts = tensorMergeProgramTexts(inPlace, budget, samplerPrecision, precision);
    auto* program = builder::typedProgramInSlot<TensorMergeProgram>(slot, texts);
    if (program && !inPlace) program->setUniformSampler("img1", 1);
    return program;
}

// One relaxation step. Valid texels are kept and act as fixed borders, while each hole becomes the
// mean of its four neighbours and keeps w = 0, so repeating the pass spreads values further into
// the hole.
ProgramTexts tensorHoleFillProgramTexts(int budget, Precision img0Precision, Precision precision) {
    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = vertexHead(precisionIndexOf(precision));
    vs += "uniform vec2 uInvTextureDimensions;\n";
    vs += "attribute vec3 vaPosition;\n";
    declareTapVaryings(5, true, false, false, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += kPositionAndCentre;
    vs += "    vec2 up = vec2(0.0, uInvTextureDimensions.y);\n";
    vs += "    vec2 right = vec2(uInvTextureDimensions.x, 0.0);\n";
    vs += "    vTexture0 = textureCenter;\n";
    vs += "    vTexture1 = textureCenter + up;\n";
    vs += "    vTexture2 = textureCenter - right;\n";
    vs += "    vTexture3 = textureCenter + right;\n";
    vs += "    vTexture4 = textureCenter - up;\n";
    vs += "}\n";
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(img0Precision));
    declareTapVaryings(5, true, false, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    fs += "    vec4 c0 = texture2D(img0, vTexture0);\n";
    for (int i = 1; i <= 4; ++i)
        fs += "    vec3 c" + integerText(i) + " = texture2D(img0, vTexture" + integerText(i) + ").xyz;\n";
    // The neighbours' validity is not consulted: a hole whose neighbours hold x of 0.4, 0, 0 and 0
    // becomes 0.1. The order c1 to c4 (up, left, right, down) is repeated by the multi-step
    // program, whose results depend on it.
    fs += "    vec4 st = vec4(0.25 * (c1 + c2 + c3 + c4), 0.0);\n";
    fs += "    gl_FragColor = mix(st, c0, c0.w);\n";
    fs += "}\n";
    return texts;
}

TensorHoleFillProgram* buildTensorHoleFillProgram(ProgramSlot* slot, int budget, Precision img0Precision,
                                                  Precision precision) {
    if (!slot || *slot) return slot ? static_cast<TensorHoleFillProgram*>(*slot) : nullptr;
    const ProgramTexts texts = tensorHoleFillProgramTexts(budget, img0Precision, precision);
    auto* program = builder::typedProgramInSlot<TensorHoleFillProgram>(slot, texts);
    if (program) program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

namespace {
// "precise" needs OpenGL ES 3.2 or, on 3.1 (softpipe), the shader5 extension.
const char* const kStepsVersion = "#version 310 es\n";
}  // namespace

ProgramTexts tensorHoleFillStepsProgramTexts(int steps) {
    ProgramTexts texts;
    std::string& vs = texts.vertex;
    // The version directive has to be the first line, and OpenGL ES links only stages of the same
    // version, so both texts start with it. No varyings are passed: the fragment stage finds its
    // texels from gl_FragCoord.
    vs = kStepsVersion;
    vs += "precision highp float;\n";
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    vs += "in vec3 vaPosition;\n";
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    vs += "}\n";
    // Step s computes the texels within `steps - s` (city-block) of the pixel, all that the later
    // steps read, each with the single step's arithmetic in its order; between steps a value is cut
    // to a half float as the target's store cuts it. A position beyond the picture's edge holds
    // its inward neighbour's value, as the single step's clamped read of a neighbour gives the
    // texel itself. Written out (no loops, no arrays, no branches): the code is the same for every
    // pixel, and its generation grows with its length, so the steps per pass are few.
    std::string& fs = texts.fragment;
    fs = kStepsVersion;
    fs += "#extension GL_EXT_gpu_shader5 : require\n";
    fs += "precision highp float;\n";
    fs += "precision highp int;\n";
    fs += "uniform highp sampler2D img0;\n";
    fs += "out vec4 fragColor;\n";
    // Toward zero, the sign of a zero kept, a value below the smallest half to the multiple of it
    // below. Infinities and quiet NaNs keep their kind under the mask; no value here goes beyond
    // the largest half (the steps mix halves with weights between 0 and 1).
    fs += "\nvec4 storedAsHalf(vec4 x)\n{\n";
    fs += "    vec4 a = abs(x);\n";
    // A float has 23 mantissa bits and a half has 10; the mask clears the lower 13, which rounds
    // toward zero for either sign. 1.0015 becomes 1.0009765625, one half-float step above 1.
    fs += "    vec4 cut = uintBitsToFloat(floatBitsToUint(x) & 0xffffe000u);\n";
    // Below the smallest normal half the steps are a fixed 2^-24, so the value is counted in those
    // steps, floored and scaled back: 1e-7 is 1.68 steps and becomes 5.96e-8. The sign bit is
    // joined on separately because the count is made from the absolute value.
    fs += "    vec4 tiny = uintBitsToFloat((floatBitsToUint(x) & 0x80000000u) |\n";
    fs +=
        "                                floatBitsToUint(floor(a * 16777216.0) * 5.9604644775390625e-08));\n";
    // mix() with a boolean vector selects per component without blending, so the result that is
    // not chosen cannot disturb the other.
    fs += "    return mix(cut, tiny, lessThan(a, vec4(6.103515625e-05)));\n";
    fs += "}\n";
    // The single step's mix as the driver computes it, written out and kept from being rewritten
    // ("precise"): among many others the compiler turns a mix into another sum of products, which
    // rounds apart.
    fs += "\nvec4 filled(vec4 c0, vec3 c1, vec3 c2, vec3 c3, vec3 c4)\n{\n";
    fs += "    precise vec4 st = vec4(0.25 * (c1 + c2 + c3 + c4), 0.0);\n";
    fs += "    precise vec4 value = st + c0.w * (c0 - st);\n";
    fs += "    return value;\n";
    fs += "}\n";
    fs += "\nvoid main()\n{\n";
    // Both are whole texel indices: last is the highest valid one, and converting gl_FragCoord,
    // which sits at x.5 in a pixel, drops the half.
    fs += "    ivec2 last = textureSize(img0, 0) - 1;\n";
    fs += "    ivec2 p = ivec2(gl_FragCoord.xy);\n";
    // A step count of zero or less is treated as one step. There is no upper limit here, so
    // keeping the count small is up to the caller.
    const int r = std::max(steps, 1);
    // Offsets are named from 0 (offset -r) to 2r (offset r).
    const auto cell = [r](int step, int dx, int dy) {
        // Step, column and row make the variable's name: with r = 2, step 1 at (-1, 0) is
        // "t1_1_2". The offsets are shifted by r because a minus sign cannot appear in an
        // identifier.
        return "t" + integerText(step) + "_" + integerText(dx + r) + "_" + integerText(dy + r);
    };
    // The widest computed step reaches r - 1 texels, so flags up to that distance are enough, and
    // a single step needs none. In a picture 4 wide, last.x is 3 and outRight1 is true at p.x = 3.
    for (int k = 1; k < r; ++k) {
        const std::string at = integerText(k);
        fs += "    bool outRight" + at + " = p.x + " + at + " > last.x;\n";
        fs += "    bool outLeft" + at + " = p.x < " + at + ";\n";
        fs += "    bool outUp" + at + " = p.y + " + at + " > last.y;\n";
        fs += "    bool outDown" + at + " = p.y < " + at + ";\n";
    }
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            // Only the diamond that can influence the pixel is fetched: 13 texels for 2 steps, 25
            // for 3. The clamp gives a position outside the picture the border texel.
            if (std::abs(dx) + std::abs(dy) > r) continue;
            fs += "    vec4 " + cell(0, dx, dy) + " = texelFetch(img0, clamp(p + ivec2(" + integerText(dx) +
                  ", " + integerText(dy) + "), ivec2(0), last), 0);\n";
        }
    // The diamond shrinks by one texel per step. With r = 2, step 1 computes 5 cells from the 13
    // fetched and step 2 computes the pixel itself from those 5.
    for (int s = 1; s <= r; ++s) {
        // Nearer positions first: a position beyond the edge takes its inward neighbour's value.
        const int reach = r - s;
        std::vector<std::pair<int, int>> positions;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (std::abs(dx) + std::abs(dy) <= reach) positions.emplace_back(dx, dy);
        // The edge tests below name a cell of the same step that lies one texel nearer the centre,
        // and GLSL needs that variable declared first. The stable sort keeps cells of equal
        // distance in row order, so the generated text is the same on every run.
        std::stable_sort(positions.begin(), positions.end(), [](const auto& a, const auto& b) {
            return std::abs(a.first) + std::abs(a.second) < std::abs(b.first) + std::abs(b.second);
        });
        for (const auto& [dx, dy] : positions) {
            // The arguments are centre, up, left, right, down, matching c0 to c4 of the single
            // step. Floating-point sums depend on their order, so swapping two neighbours could
            // change the last bits.
            std::string value = "filled(" + cell(s - 1, dx, dy) + ", " + cell(s - 1, dx, dy + 1) + ".xyz, " +
                                cell(s - 1, dx - 1, dy) + ".xyz, " + cell(s - 1, dx + 1, dy) + ".xyz, " +
                                cell(s - 1, dx, dy - 1) + ".xyz)";
            // The last step has a reach of 0, so its one position is the pixel itself. It needs no
            // edge test and is not cut to a half, since the store into the target does that.
            if (s == r) {
                fs += "    fragColor = " + value + ";\n";
                continue;
            }
            value = "storedAsHalf(" + value + ")";
            if (dy != 0) {
                const std::string beyond = dy > 0 ? "outUp" + integerText(dy) : "outDown" + integerText(-dy);
                value = beyond + " ? " + cell(s, dx, dy > 0 ? dy - 1 : dy + 1) + " : " + value;
            }
            // The column test wraps the row test, so a cell beyond both edges moves inward along x
            // first, to a cell that has already settled its own row. With r = 3, the step 1 cell
            // at (1, 1) reads "outRight1 ? t1_3_4 : (outUp1 ? t1_4_3 : storedAsHalf(...))".
            if (dx != 0) {
                const std::string beyond =
                    dx > 0 ? "outRight" + integerText(dx) : "outLeft" + integerText(-dx);
                value = beyond + " ? " + cell(s, dx > 0 ? dx - 1 : dx + 1, dy) + " : (" + value + ")";
            }
            fs += "    vec4 " + cell(s, dx, dy) + " = " + value + ";\n";
        }
    }
    fs += "}\n";
    return texts;
}

TensorHoleFillStepsProgram* buildTensorHoleFillStepsProgram(ProgramSlot* slot, int steps) {
    if (!slot || *slot) return slot ? static_cast<TensorHoleFillStepsProgram*>(*slot) : nullptr;
    return builder::typedProgramInSlot<TensorHoleFillStepsProgram>(slot,
                                                                   tensorHoleFillStepsProgramTexts(steps));
}

ProgramTexts anisotropicSmoothingProgramTexts(bool fromImg1, int kernelSize, Precision samplerPrecision,
                                              int budget, Precision precision, double sigma, double scale,
                                              bool cutToHalfAsked) {
    // Only the form reading img1 writes a flow field; the other fetches its target (OpenGL ES 1.00).
    const bool cutToHalf = cutToHalfAsked && fromImg1;
    // w receives the weights and o the offsets of the merged taps, where one linearly filtered
    // fetch stands for two neighbouring texels.
    std::vector<double> w, o;
    linearSampledGaussianKernel(kernelSize, true, w, o, sigma, scale, 0.0001);
    // Fewer than two merged taps (size 1, an even size, no spread) leave the tensor unsmoothed.
    padToInnermostPair(w, o);
    // Counted after the padding, because the fragment text names c1 and c2 unconditionally and so
    // needs at least one pair of taps.
    const int n = static_cast<int>(w.size());
    // The layout fits the taps to the varying budget. The same m goes into the declarations of
    // both stages, which have to agree for the program to link.
    const LinearTapLayout layout = linearTapLayout(n, budget);
    const int m = layout.coordinates;

    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = axisStepVertexHead(precisionIndexOf(precision));
    declareTapVaryings(m, true, false, false, budget, vs);
    writeLinearTapVertexMain(m, o, false, true, budget, vs);

    std::string& fs = texts.fragment;
    if (!fromImg1) fs += kFramebufferFetchLine;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(samplerPrecision));
    if (fromImg1) fs += samplerLineOfIndex(1, precisionIndexOf(samplerPrecision));
    fs += "uniform vec2 uEdges;\n";
    declareTapVaryings(m, true, true, false, budget, fs);
    fs += "\n" + structureTensorToEigenvaluesSource();
    fs += "\n" + structureTensorAnisotropySource();
    if (cutToHalf) fs += "\n" + halfTowardZeroSource();
    fs += "\nvoid main()\n{\n";
    if (layout.hasCentre) fs += "    vec3 c0 = texture2D(img0, vTexture0).rgb;\n";
    fs += fromImg1 ? "    vec3 egf = texture2D(img1, vTexture0).rgb;\n"
                   : "    vec3 egf = gl_LastFragData[0].rgb;\n";
    fs += "    vec3 c1 = texture2D(img0, vTexture1).rgb;\n";
    fs += "    vec3 c2 = texture2D(img0, vTexture2).rgb;\n";
    writeLinearTapSamples({.coordinates = m, .type = "vec3", .swizzle = ".rgb", .budget = budget}, o, fs);
    fs += "    vec3 v = " + linearTapSum(w, m, layout.hasCentre) + ";\n";
    fs += "    float anisotropy = structureTensorAnisotropy(egf);\n";
    // Blends from the smoothed tensor to the unsmoothed one as anisotropy grows. With edges (0,
    // 1), an anisotropy of 0.6 gives 0.6 * 0.6 * (3 - 1.2) = 0.648, so about 65% of the unsmoothed
    // tensor is kept. smoothstep is undefined unless the first edge is below the second.
    fs += "    v = mix(v, egf, smoothstep(uEdges.x, uEdges.y, anisotropy));\n";
    // The cut comes after the blend so that it applies to the value actually written; blending
    // afterwards would bring back the lower bits.
    if (cutToHalf) fs += "    v = halfTowardZero(v);\n";
    fs += "    gl_FragColor = vec4(v, 1.0);\n";
    fs += "}\n";
    // Both stages are converted even though only the fragment text uses the bit operations,
    // because stages of different versions do not link.
    if (cutToHalf) {
        texts.vertex = asVersion300(texts.vertex, false);
        texts.fragment = asVersion300(texts.fragment, true);
    }
    return texts;
}

AnisotropicSmoothingProgram* buildAnisotropicSmoothingProgram(ProgramSlot* slot, bool fromImg1,
                                                              int kernelSize, Precision samplerPrecision,
                                                              int budget, Precision precision, double sigma,
                                                              double scale, bool cutToHalf) {
    if (!slot || *slot) return slot ? static_cast<AnisotropicSmoothingProgram*>(*slot) : nullptr;
    const ProgramTexts texts = anisotropicSmoothingProgramTexts(fromImg1, kernelSize, samplerPrecision,
                                                                budget, precision, sigma, scale, cutToHalf);
    auto* program = builder::typedProgramInSlot<AnisotropicSmoothingProgram>(slot, texts);
    if (!program) return nullptr;
    if (fromImg1) program->setUniformSampler("img1", 1);
    // A zero step puts all taps on the pixel, so the axis step has to be set before the pass
    // smooths anything.
    program->inverseTextureDimension.set(0.0f);
    program->edges.set(CVector2<float>(0.0f, 1.0f));
    return program;
}

ProgramTexts minorEigenvectorProgramTexts(int budget, Precision precision) {
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLine(0, "mediump");
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\n" + structureTensorToMinorEigenvectorSource(true);
    fs += "\nvoid main()\n{\n";
    // The tensor's validity is dropped: alpha is written as 1 for holes too.
    fs +=
        "    gl_FragColor = vec4(structureTensorToMinorEigenvector(texture2D(img0, vTexture0).xyz), 0.0, "
        "1.0);\n";
    fs += "}\n";
    return texts;
}

void buildMinorEigenvectorProgram(ProgramSlot* slot, int budget, Precision precision) {
    if (!slot || *slot) return;
    const ProgramTexts texts = minorEigenvectorProgramTexts(budget, precision);
    createProgramWithSamplers(slot, texts, 1);
}

ProgramTexts eigenvectorHueProgramTexts(int budget, Precision precision) {
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLine(0, "mediump");
    fs += "uniform float uBoundaryOnly;\n";
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + hsvToRGBSource();
    fs += "\nvoid main()\n{\n";
    fs += "    vec4 c0 = texture2D(img0, vTexture0);\n";
    // With uBoundaryOnly at exactly 1, holes are drawn as transparent black; any other value
    // colours them as well, with their alpha still 0.
    fs += "    if (uBoundaryOnly == 1.0 && c0.w == 0.0)\n";
    fs += "    {\n";
    fs += "        gl_FragColor = vec4(0.0);\n";
    fs += "    }\n";
    fs += "    else\n";
    fs += "    {\n";
    fs += "        vec2 v = structureTensorToMinorEigenvector(c0.xyz);\n";
    fs += "        float hue = atan(v.y, v.x);\n";
    // An eigenvector and its opposite describe the same orientation, so negative angles are moved
    // up by half a turn: -45 degrees becomes 135 and the hue 0.75. An angle of exactly 180 degrees
    // gives hue 1, the same colour as hue 0, so the colours close without a seam.
    fs += "        if (hue < 0.0) hue += 3.141592653589793;\n";
    fs += "        hue = clamp(hue * 0.31830988618379, 0.0, 1.0);\n";
    fs += "        gl_FragColor = vec4(hsvToRGB(vec3(hue, 0.8, 0.8)), c0.w);\n";
    fs += "    }\n";
    fs += "}\n";
    return texts;
}

void buildEigenvectorHueProgram(ProgramSlot* slot, int budget, Precision precision) {
    if (!slot || *slot) return;
    const ProgramTexts texts = eigenvectorHueProgramTexts(budget, precision);
    HM::Graphics::IShaderProgram* program = createProgramWithSamplers(slot, texts, 1);
    // Starts in the mode that hides holes; a caller wanting the full field sets another value.
    if (program) program->setUniform1f("uBoundaryOnly", 1.0f);
}

ProgramTexts eigenvectorNoiseProgramTexts(float noiseAmount, int budget, Precision precision) {
    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = vertexHead(precisionIndexOf(precision));
    vs += "uniform vec2 uNoiseScale;\n";
    vs += "uniform vec2 uNoiseTranslate;\n";
    vs += "attribute vec3 vaPosition;\n";
    declareTapVaryings1D(1, false, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += kPositionAndCentre;
    vs += "    vTexture0 = uNoiseScale * textureCenter + uNoiseTranslate;\n";
    vs += "}\n";
    std::string& fs = texts.fragment;
    fs += kFramebufferFetchLine;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLine(0, "lowp");
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    // The target must already hold the packed eigenvector, which is unpacked here from 0..1 to
    // -1..1 and packed again at the end.
    fs += "    vec2 v = 2.0 * gl_LastFragData[0].xy - 1.0;\n";
    fs += "    float noise = texture2D(img0, vTexture0).a - 0.5;\n";
    // Adds a multiple of the perpendicular vector, turning v to either side. With an amount of 0.5
    // and a noise alpha of 1, (1, 0) becomes (1, 0.25), about 14 degrees, and is written as
    // (0.985, 0.621). A perpendicular addition cannot shorten a non-zero v, so the normalize below
    // does not meet a zero length on its account.
    fs += "    v = v + (" + floatLiteral(noiseAmount) + " * noise) * vec2(-v.y, v.x);\n";
    fs += "    v = normalize(v);\n";
    fs += "    gl_FragColor = vec4(0.5 * v + 0.5, 0.0, 1.0);\n";
    fs += "}\n";
    return texts;
}

void buildEigenvectorNoiseProgram(ProgramSlot* slot, float noiseAmount, int budget, Precision precision) {
    if (!slot || *slot) return;
    const ProgramTexts texts = eigenvectorNoiseProgramTexts(noiseAmount, budget, precision);
    HM::Graphics::IShaderProgram* program = createProgramWithSamplers(slot, texts, 1);
    if (!program) return;
    // These values stretch the noise texture exactly once over the target. A scale of 2 would span
    // two texture widths, and the translation shifts the pattern.
    program->setUniform2f("uNoiseScale", CVector2<float>(1.0f, 1.0f));
    program->setUniform2f("uNoiseTranslate", CVector2<float>(0.0f, 0.0f));
}

void buildStructureTensorPrograms(const StructureTensorSlots& slots,
                                  const StructureTensorSetOptions& options) {
    // Lists each member of StructureTensorSlots. A slot added to the struct but not here would not
    // cause a build when it alone is empty.
    ProgramSlot* const all[13] = {slots.tensor,
                                  slots.tensorMergedFromImg1,
                                  slots.tensorMergedInPlace,
                                  slots.reduction,
                                  slots.merge,
                                  slots.holeFill,
                                  slots.verticalGaussian,
                                  slots.horizontalGaussian,
                                  slots.anisotropicInPlace,
                                  slots.anisotropicFromImg1,
                                  slots.minorEigenvector,
                                  slots.eigenvectorNoise,
                                  slots.eigenvectorHue};
    bool anyEmpty = false;
    for (ProgramSlot* slot : all) anyEmpty = anyEmpty || empty(slot);
    // With nothing to fill, this returns before any kernel size or text is computed. Otherwise
    // every build function is called and skips the slots that are already filled.
    if (!anyEmpty) return;
    StructureTensorPassOptions pass{.minimumGradient = options.minimumGradient,
                                    .channelSource = options.channelSource,
                                    .displayP3 = options.displayP3,
                                    .d65 = options.d65,
                                    .validityThreshold = options.validityThreshold,
                                    .budget = options.budget,
                                    .img0Precision = options.img0Precision,
                                    .precision = options.precision};
    buildStructureTensorProgram(slots.tensor, pass);
    // pass is changed step by step, so the order of these calls matters. The minimum gradient is
    // off for both merged forms: it would lift faint gradients to a squared length of 0.0009, and
    // they could pass as valid instead of taking the earlier tensor.
    pass.minimumGradient = false;
    pass.merge = true;
    buildStructureTensorProgram(slots.tensorMergedFromImg1, pass);
    // merge stays on from the previous call; both flags together select the form that reads the
    // target.
    pass.mergeInPlace = true;
    buildStructureTensorProgram(slots.tensorMergedInPlace, pass);
    // options.img0Precision applies to the picture read by the tensor passes. The passes from here
    // to the smoothing read tensors and sample them at medium precision.
    buildTensorReductionProgram(slots.reduction, options.budget, Precision::Medium, options.precision);
    buildTensorMergeProgram(slots.merge, true, options.budget, Precision::Medium, options.precision);
    buildTensorHoleFillProgram(slots.holeFill, options.budget, Precision::Medium, options.precision);
    // One size serves both Gaussian passes and both anisotropic passes, so the vertical and
    // horizontal smoothing use the same kernel.
    const int size =
        options.kernelSize == -1 ? gaussianKernelSize(options.sigma, options.scale) : options.kernelSize;
    buildGaussianBlurProgram(slots.verticalGaussian, {.kernelSize = size,
                                                      .channels = {0, 1, 2},
                                                      .vertical = true,
                                                      .img0Precision = Precision::Medium,
                                                      .budget = options.budget,
                                                      .sigma = options.sigma,
                                                      .scale = options.scale,
                                                      .floatPrecision = options.precision});
    buildGaussianBlurProgram(slots.horizontalGaussian, {.kernelSize = size,
                                                        .channels = {0, 1, 2},
                                                        .vertical = false,
                                                        .img0Precision = Precision::Medium,
                                                        .budget = options.budget,
                                                        .sigma = options.sigma,
                                                        .scale = options.scale,
                                                        .floatPrecision = options.precision,
                                                        .cutToHalf = options.cutToHalf});
    // cutToHalf is left at its default here because the form that fetches its target ignores it.
    buildAnisotropicSmoothingProgram(slots.anisotropicInPlace, false, size, Precision::Medium, options.budget,
                                     options.precision, options.sigma, options.scale);
    buildAnisotropicSmoothingProgram(slots.anisotropicFromImg1, true, size, Precision::Medium, options.budget,
                                     options.precision, options.sigma, options.scale, options.cutToHalf);
    buildMinorEigenvectorProgram(slots.minorEigenvector, options.budget, options.precision);
    buildEigenvectorHueProgram(slots.eigenvectorHue, options.budget, options.precision);
    // The noise amount is written into the text as a literal. Changing it, like sigma or the
    // validity threshold, takes effect only when an empty slot is built again.
    buildEigenvectorNoiseProgram(slots.eigenvectorNoise, options.noiseAmount, options.budget,
                                 options.precision);
}

}  // namespace shaders
