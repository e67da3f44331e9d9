/*
 * Writes and builds the two sketch passes. The base pass condenses two channels of its image into
 * one exposed value; the high-pass pass reads that value as img1, subtracts a Gaussian-weighted
 * sum of img2 and lets the difference decide how far the input colour moves toward a tone curve.
 * Kernel weights are computed while the text is written, so size, sigma and scale are fixed per
 * program, while exposure and the strengths stay uniforms.
 */
#include "shaders/SketchPrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/GaussianBlur.h"
#include "shaders/GeneratorText.h"
#include "shaders/Kernels.h"

namespace shaders {

ProgramTexts sketchBaseProgramTexts(Precision img0Precision, int budget, Precision precision) {
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(img0Precision));
    fs += "uniform float uExposure;\n";
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    fs += "    vec2 c = texture2D(img0, vTexture0).gb;\n";
    // The exposure counts in stops: 0 leaves the product as it is and 1 doubles it.
    fs += "    float v = exp2(uExposure) * c.x * c.y;\n";
    fs += "    gl_FragColor = vec4(v);\n";
    fs += "}\n";
    return texts;
}

SketchBaseProgram* buildSketchBaseProgram(ProgramSlot* slot, Precision img0Precision, int budget,
                                          Precision precision) {
    if (!slot || *slot) return slot ? static_cast<SketchBaseProgram*>(*slot) : nullptr;
    const ProgramTexts texts = sketchBaseProgramTexts(img0Precision, budget, precision);
    auto* program = builder::typedProgramInSlot<SketchBaseProgram>(slot, texts);
    if (program) program->exposure.set(0.0f);
    return program;
}

float highPassExposureValue(float x) {
    // A setting of 0 gives 1, a factor of 2, and 0.5 gives 2, a factor of 4; a whole unit of the
    // setting multiplies by four.
    return 2.0f * x + 1.0f;
}

void padShortLinearKernel(std::vector<double>& weights, std::vector<double>& offsets) {
    // The high-pass text reads vTexture1 and vTexture2 unconditionally, so two taps must exist.
    // Two halves at offset 0 add up to the unblurred value.
    if (weights.size() >= 3) return;
    weights = {0.5, 0.5};
    offsets = {0.0, 0.0};
}

ProgramTexts sketchHighPassProgramTexts(const SketchHighPassOptions& options) {
    std::vector<double> w, o;
    linearSampledGaussianKernel(options.kernelSize, true, w, o, options.sigma, options.scale, 1.0 / 510.0);
    // Must come before n is taken, as the layout, the varyings and the sum all follow from the
    // padded count.
    padShortLinearKernel(w, o);
    const int n = static_cast<int>(w.size());
    const LinearTapLayout layout = linearTapLayout(n, options.budget);
    const int m = layout.coordinates;

    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = axisStepVertexHead(precisionIndexOf(options.precision));
    declareLinearTapVaryings(m, true, false, options.budget, vs);
    writeLinearTapVertexMain(m, o, false, true, options.budget, vs);

    std::string& fs = texts.fragment;
    // An extension directive has to precede all other statements of a GLSL text, hence its place
    // before the precision line.
    if (options.useTarget) fs += kFramebufferFetchLine;
    fs += fragmentPrecisionLine(precisionIndexOf(options.precision));
    if (!options.useTarget) fs += samplerLineOfIndex(0, precisionIndexOf(options.img0Precision));
    fs += samplerLineOfIndex(1, precisionIndexOf(options.img1Precision));
    fs += samplerLineOfIndex(2, precisionIndexOf(options.img2Precision));
    fs += "uniform float uToneCurveStrength;\n";
    fs += "uniform float uStrength;\n";
    declareLinearTapVaryings(m, true, true, options.budget, fs);
    fs += "\nvoid main()\n{\n";
    fs += options.useTarget ? "    vec3 C = gl_LastFragData[0].rgb;\n"
                            : "    vec3 C = texture2D(img0, vTexture0).rgb;\n";
    fs += "    float gbOriginal = texture2D(img1, vTexture0).r;\n";
    if (layout.hasCentre) fs += "    float c0 = texture2D(img2, vTexture0).r;\n";
    fs += "    float c1 = texture2D(img2, vTexture1).r;\n";
    fs += "    float c2 = texture2D(img2, vTexture2).r;\n";
    writeLinearTapSamples(
        {.coordinates = m, .sampler = 2, .type = "float", .swizzle = ".r", .budget = options.budget}, o, fs);
    fs += "    float gbBlurred = " + linearTapSum(w, m, layout.hasCentre) + ";\n";
    // Centres the difference on 0.5, the value where the base equals its blurred surroundings.
    fs += "    float hp = gbOriginal - gbBlurred + 0.5;\n";
    // 128 * min(hp, 1 - hp)^8 by multiplication: pow is undefined for a negative base, and the
    // smaller of hp and 1 - hp is negative wherever hp leaves 0 to 1.
    fs += "    float q = min(hp, 1.0 - hp);\n";
    fs += "    q *= q;\n";
    fs += "    q *= q;\n";
    // The curve is symmetric about 0.5: hp 0.4 gives 0.084, hp 0.6 gives 0.916, and hp 0.5 stays
    // 0.5.
    fs += "    float h = 128.0 * q * q;\n";
    fs += "    if (hp >= 0.5) h = 1.0 - h;\n";
    // A levels stretch that takes 0.294 to 0 and 0.643 to 1 without clamping; an input of 0.5
    // becomes 0.59.
    fs += "    h = 2.865168539325843 * h - 0.842696629213483;\n";
    // Keeps 0 and 1 in place and lifts what lies between: 0.5 becomes 0.593.
    fs += "    vec3 toneCurve = 3.2 * C / (2.2 + C);\n";
    // A smaller h brightens more, so pixels darker than their surroundings gain most. With h 0.59
    // and the first strengths the amount is 0.287.
    fs += "    vec3 blended = mix(C, toneCurve, uToneCurveStrength * (1.0 - h) * uStrength);\n";
    fs += "    gl_FragColor = vec4(blended, 1.0);\n";
    fs += "}\n";
    return texts;
}

SketchHighPassProgram* buildSketchHighPassProgram(ProgramSlot* slot, const SketchHighPassOptions& options) {
    if (!slot || *slot) return slot ? static_cast<SketchHighPassProgram*>(*slot) : nullptr;
    auto* program =
        builder::typedProgramInSlot<SketchHighPassProgram>(slot, sketchHighPassProgramTexts(options));
    if (!program) return nullptr;
    program->inverseTextureDimension.set(0.0f);
    // Set by name because the class has no img0 member; with useTarget the text declares no such
    // sampler.
    if (!options.useTarget) program->setUniformSampler("img0", 0);
    program->toneCurveStrength.set(0.7f);
    program->strength.set(1.0f);
    return program;
}

}  // namespace shaders
