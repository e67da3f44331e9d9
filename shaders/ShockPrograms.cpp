/*
 * Writes the shader texts of two passes that replace a pixel's colour with the lightest or darkest
 * one found nearby, and builds programs from them. The options become literals and loop bounds in
 * the text, so they are fixed once a program is built, while textures and texel size are set per
 * draw. A build function hands the finished text to finish, which compiles it into the slot and
 * sets the first uniform values. The first pass takes its signed response from a texture and can
 * average a longer row of taps down to five; the second computes the response in the shader before
 * it searches.
 */
#include "shaders/ShockPrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/GeneratorText.h"

#include <algorithm>
#include <cmath>

namespace shaders {

namespace {

// The weights sum to 1, so white has luma 1. Both passes splice this same text in, which keeps the
// luma in their alpha comparable.
const char* const kLumaWeights = "vec3(0.299, 0.587, 0.114)";

// "vec4 sampleWithLuma(vec2 t)": img2's colour with its luma in alpha.
std::string sampleWithLumaSource() {
    // The function reads img2 by name, so it has to follow that sampler's declaration in the text.
    return std::string(
               "vec4 sampleWithLuma(vec2 t)\n"
               "{\n"
               "    vec3 c = texture2D(img2, t).rgb;\n"
               "    return vec4(c, dot(c, ") +
           kLumaWeights + "));\n}\n";
}

template <class P>
P* finish(ProgramSlot* slot, const ProgramTexts& texts) {
    P* program = builder::typedProgramInSlot<P>(slot, texts);
    // A zero texel size puts all taps on the pixel itself, so until the caller sets the real size
    // the pass gives back the input colour.
    if (program) program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

}  // namespace

std::vector<std::vector<std::pair<int, float>>> shockResampleWeights(int compared, int taps, double scale) {
    std::vector<std::vector<std::pair<int, float>>> result(static_cast<std::size_t>(std::max(compared, 0)));
    // Centres the compared samples on the row of taps. For 5 samples, 7 taps and scale 1.4 the
    // start is 0, and sample 0 covers 0 to 1.4: tap 0 with overlap 1 and tap 1 with 0.4, or 0.714
    // and 0.286 after normalising. At scale 1 the start is 1 and the samples are simply taps 1 to
    // 5.
    const double start = (taps - compared * scale) / 2.0;
    for (int j = 0; j < compared; ++j) {
        const double begin = start + j * scale;
        const double end = start + (j + 1) * scale;
        auto& list = result[static_cast<std::size_t>(j)];
        float sum = 0.0f;
        for (int i = static_cast<int>(std::floor(begin)); i < end; ++i) {
            if (i < 0 || i >= taps) continue;
            const float overlap =
                static_cast<float>(std::min(end, i + 1.0) - std::max(begin, static_cast<double>(i)));
            // Drops slivers that come from rounding in begin and end; they would add a texture
            // term with practically no weight.
            if (overlap > 1e-6f) {
                list.emplace_back(i, overlap);
                sum += overlap;
            }
        }
        // Dividing by the overlap that was kept, not by the scale, preserves brightness at the
        // ends: a sample covering -1 to 0.4 loses tap -1 and gives tap 0 the full weight. A sample
        // with no taps has an empty list, so nothing is divided by its zero sum.
        for (auto& entry : list) entry.second /= sum;
    }
    return result;
}

ProgramTexts shockFilterProgramTexts(const ShockFilterOptions& options) {
    // The text compares five samples; fewer taps than five cannot be resampled to them.
    int c = oddTapCount(options.taps);
    if (c < 5) c = 5;
    // Index of the centre tap: 2 for five taps, 3 for seven. The taps before it run from c0 and
    // those after it up to c - 1.
    const int k = c / 2;
    const bool threshold = options.tauS > 0.0f;
    const std::string t = floatLiteral(options.tauS);
    const std::string g = threshold ? "    " : "";
    const bool resample = c != 5;

    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(options.precision));
    fs += samplerLine(0, options.tensorInput ? "mediump" : "lowp");
    fs += samplerLine(1, "mediump");
    fs += samplerLine(2, "lowp");
    fs += "uniform vec2 uInvTextureDimensions;\n";
    declareTapVaryings1D(1, false, options.budget, fs);
    if (options.tensorInput) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(!options.major, options.tensorInput,
                                       options.precision == Precision::High, "", "img0", "vTexture0");
    fs += "\n" + sampleWithLumaSource();
    fs += "\nvoid main()\n{\n";
    fs += "    float zx0 = texture2D(img1, vTexture0).r;\n";
    fs +=
        std::string("    vec2 eigenvector = read") + (options.major ? "Major" : "Minor") + "Eigenvector();\n";
    const std::string centre = "c" + integerText(k);
    fs += "    vec4 " + centre + " = sampleWithLuma(vTexture0);\n";
    // The result starts as the untouched centre colour, which is what a pixel inside the threshold
    // band writes.
    fs += "    vec4 s = " + centre + ";\n";
    // The reads along the eigenvector sit inside this test, so pixels with a weak response skip
    // them.
    if (threshold) fs += "    if ((zx0 < -" + t + ") || (zx0 > " + t + "))\n    {\n";
    const std::string in = "    " + g;
    // Turns the direction from pixels into texture coordinates; without it the step would depend
    // on the picture's size and shape.
    fs += in + "eigenvector *= uInvTextureDimensions;\n";
    fs += in + "vec2 t = vTexture0 - " + floatLiteral(static_cast<float>(k)) + " * eigenvector;\n";
    fs += in + "vec4 c0 = sampleWithLuma(t);\n";
    for (int i = 1; i <= k - 1; ++i) {
        fs += in + "t += eigenvector;\n";
        fs += in + "vec4 c" + integerText(i) + " = sampleWithLuma(t);\n";
    }
    // Restarts from the centre, whose colour is already read, so the walk skips it and goes on
    // with tap k + 1.
    fs += in + "t = vTexture0 + eigenvector;\n";
    fs += in + "vec4 c" + integerText(k + 1) + " = sampleWithLuma(t);\n";
    for (int i = k + 2; i <= c - 1; ++i) {
        fs += in + "t += eigenvector;\n";
        fs += in + "vec4 c" + integerText(i) + " = sampleWithLuma(t);\n";
    }
    if (resample) {
        // The five averages overwrite c0 to c4 in ascending order. This works while the first tap
        // of sample j is not below j, as with a start of at least 0 and a scale of at least 1;
        // otherwise a line would read a value already replaced.
        const auto weights = shockResampleWeights(5, c, options.scale);
        for (int j = 0; j < 5; ++j) {
            const auto& list = weights[static_cast<std::size_t>(j)];
            if (list.empty()) continue;
            std::string line = in + "c" + integerText(j) + " = ";
            for (std::size_t e = 0; e < list.size(); ++e) {
                if (e > 0) line += " + ";
                line += "(c" + integerText(list[e].first) + " * " + floatLiteral(list[e].second) + ")";
            }
            fs += line + ";\n";
        }
    }
    const char* f1 = options.swap ? "min" : "max";
    const char* f2 = options.swap ? "max" : "min";
    // Comparing a luma with the max or min of the pair selects a whole colour, so channels of
    // different taps never mix. On equal luma the tap tested later, the one with the lower index,
    // wins.
    auto block = [&](const char* f) {
        fs += in + "{\n";
        for (int y = 4; y >= 0; --y) {
            // Without resampling the centre is already in s. With resampling c0 to c4 are
            // averages, so all five are compared.
            if (!resample && y == k) continue;
            const std::string cy = "c" + integerText(y);
            fs += in + "    s = (" + cy + ".a == " + f + "(" + cy + ".a, s.a)) ? " + cy + " : s;\n";
        }
        fs += in + "}\n";
    };
    // Without a threshold a response of exactly 0 takes the second branch.
    fs += in + (threshold ? "if (zx0 < -" + t + ")\n" : std::string("if (0.0 > zx0)\n"));
    block(f1);
    fs += in + (threshold ? "else if (zx0 > " + t + ")\n" : std::string("else\n"));
    block(f2);
    if (threshold) fs += "    }\n";
    fs += "    gl_FragColor = s;\n";
    fs += "}\n";
    return texts;
}

ShockFilterProgram* buildShockFilterProgram(ProgramSlot* slot, const ShockFilterOptions& options) {
    // A filled slot is returned as it stands, whatever the options, through an unchecked cast. A
    // slot must therefore stay with one program type and one set of options.
    if (!slot || *slot) return slot ? static_cast<ShockFilterProgram*>(*slot) : nullptr;
    return finish<ShockFilterProgram>(slot, shockFilterProgramTexts(options));
}

ProgramTexts directionalShockProgramTexts(int searchSize, bool tensorInput, float sigmaG, float tauS,
                                          int budget, Precision floatPrecision) {
    const int precision = precisionIndexOf(floatPrecision);
    // sigmaG has to be above 0, because this square is a divisor in two literals below.
    const float s2 = sigmaG * sigmaG;
    const float reach = 5.0f * sigmaG;
    // A deviation of 1.5 reaches 7.5 pixels and gives 7 steps. Below a reach of 1 there are none
    // and just the centre term is left; the cap of 1000 bounds the loop and the conversion to int.
    const int derivativeSteps = reach >= 1.0f ? static_cast<int>(std::min(reach, 1000.0f)) : 0;
    // A size of 5 gives 2 and a size of 1 gives 0, where the search loop does not run and the
    // pixel keeps its colour.
    const int searchHalf = std::max(searchSize, 1) / 2;

    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precision);
    std::string& fs = texts.fragment;
    writeDirectedPassHead(fs, tensorInput, budget, precision);
    // add can use "else if" because init starts both extremes at the same colour: no later colour
    // can be above the maximum and below the minimum at once.
    fs +=
        "\nstruct minmax_gray_t\n"
        "{\n"
        "    vec4 max_val;\n"
        "    vec4 min_val;\n"
        "};\n"
        "\nminmax_gray_t init(vec4 c)\n"
        "{\n"
        "    minmax_gray_t mm;\n"
        "    mm.max_val = c;\n"
        "    mm.min_val = c;\n"
        "    return mm;\n"
        "}\n"
        "\nvoid add(inout minmax_gray_t mm, vec4 c)\n"
        "{\n"
        "    if (c.a > mm.max_val.a) mm.max_val = c;\n"
        "    else if (c.a < mm.min_val.a) mm.min_val = c;\n"
        "}\n";
    if (tensorInput) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(true, tensorInput, false, "", "img1", "vTexture0");
    fs += "\nvoid main()\n{\n";
    fs += "    vec2 n = readMinorEigenvector();\n";
    // A quarter turn makes the direction perpendicular to the minor eigenvector. Its sign does not
    // matter to the response, since both sides are read with equal weight.
    fs += "    n = vec2(n.y, -n.x);\n";
    fs += "    vec2 nabs = abs(n);\n";
    // Makes a step cover one whole pixel on the longer axis: 1 for a horizontal direction, 1.414
    // for a diagonal one. A diagonal with a reach of 5 stops after three steps, at 4.24.
    fs += "    float ds = 1.0 / max(nabs.x, nabs.y);\n";
    // This is the loop's k at distance 0, counted once, while the other distances count for both
    // sides.
    fs += "    float sum = " + floatLiteral(-s2) + " * texture2D(img0, vTexture0).a;\n";
    fs += "    n *= uInvTextureDimensions;\n";
    // The steps are at least one texel long: the loop bound is the last whole distance.
    fs += "    for (int i = 1; i <= " + integerText(derivativeSteps) + "; ++i)\n    {\n";
    fs += "        float d = float(i) * ds;\n";
    fs += "        if (d > " + floatLiteral(reach) + ") break;\n";
    // The second derivative of a Gaussian along the flow: exp2 with log2(e) = 1.4427 instead of exp,
    // and the normalisation 1 / (sigma^2 sqrt(2 pi) sigma) with sqrt(2 pi) = 2.5066.
    fs += "        float k = (d * d - " + floatLiteral(s2) + ") * exp2(-d * d * " +
          floatLiteral(1.442695f / (2.0f * s2)) + ");\n";
    fs +=
        "        sum += k * (texture2D(img0, vTexture0 - d * n).a + texture2D(img0, vTexture0 + d * n).a);\n";
    fs += "    }\n";
    // The negative factor makes a bright ridge positive: with deviation 1, a centre of 1 among
    // zeros sums to -1 and becomes 0.399, which selects the lightest colour.
    fs += "    sum *= " + floatLiteral(-1.0f / (s2 * sigmaG * 2.5066283f)) + ";\n";
    // Zero is the third case of the final choice and keeps c0, so weak responses leave the pixel
    // alone.
    if (tauS > 0.0f) fs += "    if (abs(sum) < " + floatLiteral(tauS) + ") sum = 0.0;\n";
    fs += "    float signS = sum;\n";
    fs += "    vec4 c0 = texture2D(img0, vTexture0);\n";
    fs += "    minmax_gray_t mm = init(c0);\n";
    // Half a texel across the longer axis. The two reads of a step straddle the line one texel
    // apart, so the search covers a narrow band.
    fs += "    vec2 dp = (nabs.x > nabs.y ? vec2(0.0, 0.5) : vec2(0.5, 0.0)) * uInvTextureDimensions;\n";
    fs += "    for (int i = 1; i <= " + integerText(searchHalf) + "; ++i)\n    {\n";
    fs += "        float d = float(i) * ds;\n";
    fs += "        if (d > " + floatLiteral(static_cast<float>(searchHalf)) + ") break;\n";
    fs += "        vec2 o = d * n;\n";
    fs += "        add(mm, texture2D(img0, vTexture0 + o + dp));\n";
    fs += "        add(mm, texture2D(img0, vTexture0 + o - dp));\n";
    fs += "        add(mm, texture2D(img0, vTexture0 - o + dp));\n";
    fs += "        add(mm, texture2D(img0, vTexture0 - o - dp));\n";
    fs += "    }\n";
    fs += "    vec3 rgb = signS > 0.0 ? mm.max_val.rgb : (signS < 0.0 ? mm.min_val.rgb : c0.rgb);\n";
    // The search compares img0's alpha, but the luma written is computed afresh from the chosen
    // colour.
    fs += "    gl_FragColor = vec4(rgb, dot(rgb, " + std::string(kLumaWeights) + "));\n";
    fs += "}\n";
    return texts;
}

DirectionalShockProgram* buildDirectionalShockProgram(ProgramSlot* slot, int searchSize, bool tensorInput,
                                                      float sigmaG, float tauS, int budget,
                                                      Precision precision) {
    if (!slot || *slot) return slot ? static_cast<DirectionalShockProgram*>(*slot) : nullptr;
    return finish<DirectionalShockProgram>(
        slot, directionalShockProgramTexts(searchSize, tensorInput, sigmaG, tauS, budget, precision));
}

}  // namespace shaders
