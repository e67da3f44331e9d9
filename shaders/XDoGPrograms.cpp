/*
 * Writes the GLSL text of both xDoG passes from option structs and builds the programs into slots;
 * ToneThresholdUniforms then feeds edges and midtone to programs already built. The gradient pass
 * outputs a scaled response u, which the flow pass reads from img0, smooths and thresholds, so
 * both must be made for the same threshold kind or the scale of u will not fit the threshold.
 * Which tone uniforms a kind has is spelled out in the formula, the declarations, the constructor
 * and set(), and these must change together.
 */
#include "shaders/XDoGPrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/GeneratorText.h"
#include "shaders/Kernels.h"

#include <algorithm>

namespace shaders {

namespace {

// s(edge) of a tone threshold: a uniform or a constant edge, hard or soft.
std::string edgeTest(const std::string& uniformName, float edge, const std::string& x, bool useUniforms,
                     bool hard, float width) {
    // Only a hard edge can come from a uniform: a soft one has its bounds written as constants
    // even when uniforms are asked for.
    if (hard && useUniforms) return "step(" + uniformName + ", " + x + ")";
    // A soft edge of no width is the hard step at the edge (smoothstep needs edge0 < edge1).
    if (hard || !(width > 0.0f)) return "step(" + floatLiteral(edge) + ", " + x + ")";
    return "smoothstep(" + floatLiteral(edge - 0.5f * width) + ", " + floatLiteral(edge + 0.5f * width) +
           ", " + x + ")";
}

// The response factors A and B of u = A * sumE - B * sumR, by threshold kind.
void responseFactors(XDoGThresholdKind kind, float p, float phi, float& a, float& b) {
    switch (kind) {
        // In a flat area both averages are equal, so A - B is its gain, here 100 * phi whatever p
        // is. With p = 20 and phi = 0.01, A is 21 and B is 20: a flat 0.6 stays 0.6, and only the
        // difference of the averages is amplified by p.
        case XDoGThresholdKind::Smoothstep:
        case XDoGThresholdKind::NegatedResponse:
            a = 100.0f * phi * (1.0f + p);
            b = 100.0f * phi * p;
            break;
        case XDoGThresholdKind::Step:
            a = 100.0f * (1.0f + p);
            b = 100.0f * p;
            break;
        case XDoGThresholdKind::Response:
            a = 100.0f;
            b = 100.0f * p;
            break;
        // The tone kinds: A - B is 1, so flat areas keep their value and the edges are compared on
        // the picture's own scale.
        default:
            a = 1.0f + p;
            b = p;
            break;
    }
}

std::string componentList(int count) {
    return std::string("rgba").substr(0, static_cast<std::size_t>(std::clamp(count, 0, 4)));
}

// Counts the letters after a leading dot: ".rgb" gives 3. An empty swizzle gives 0, which both
// passes handle like a single channel.
int channelCount(const std::string& swizzle) {
    return static_cast<int>(swizzle.size()) - (swizzle.empty() || swizzle[0] != '.' ? 0 : 1);
}

}  // namespace

std::string xDoGThresholdSmoothstepSource(const std::string& type) {
    return type + " xDoGThresholdSmoothstep(" + type + " x)\n{\n    return smoothstep(-2.0, 2.0, x);\n}\n";
}

std::string toneThresholdStatementSource(const std::string& variable, const std::string& x,
                                         const XDoGThreshold& threshold) {
    const bool uniforms = threshold.useUniforms && threshold.hard;
    const std::string s0 =
        edgeTest("uEdge0", threshold.edge0, x, threshold.useUniforms, threshold.hard, threshold.width);
    const std::string s1 =
        edgeTest("uEdge1", threshold.edge1, x, threshold.useUniforms, threshold.hard, threshold.width);
    const std::string m = uniforms ? "uMidtone" : floatLiteral(threshold.midtone);
    // The complement is a uniform of its own, so both must be changed together, or m + (1 - m) no
    // longer gives exactly 1 above the edges.
    const std::string oneMinusM = uniforms ? "uOneMMidtone" : floatLiteral(1.0f - threshold.midtone);
    std::string formula;
    switch (threshold.kind) {
        case XDoGThresholdKind::MidtoneBetweenEdges:
            formula = m + " * " + s0 + " + " + oneMinusM + " * " + s1;
            break;
        // Between the edges only s0 is 1, which gives 1 - (1 - m) = m; below both and above both
        // the tests cancel out and leave 1. This needs edge0 below edge1: the other way round the
        // band would give 2 - m.
        case XDoGThresholdKind::NotchBetweenEdges:
            formula = "1.0 + " + oneMinusM + " * (" + s1 + " - " + s0 + ")";
            break;
        case XDoGThresholdKind::MidtoneBelowEdge:
            formula = m + " + " + oneMinusM + " * " + s1;
            break;
        case XDoGThresholdKind::UpperEdge:
            formula = s1;
            break;
        case XDoGThresholdKind::LowerEdge:
            formula = s0;
            break;
        default:
            return {};
    }
    return "    " + variable + " = " + formula + ";\n";
}

std::string thresholdStatementSource(const std::string& x, const std::string& type,
                                     const XDoGThreshold& threshold) {
    const std::string t = type + " T";
    switch (threshold.kind) {
        case XDoGThresholdKind::Smoothstep: {
            // x already carries the factor phi from responseFactors, so epsilon is multiplied by
            // it too. T is 1 at x = phi * epsilon and 2 from 2 above it; at 1 below it, smoothstep
            // gives 0.15625 and T is 0.3125.
            std::string text = "    " + t + " = 2.0 * xDoGThresholdSmoothstep(" + x;
            if (threshold.epsilon != 0.0f) text += " - " + floatLiteral(threshold.phi * threshold.epsilon);
            text += ");\n";
            // From an exponent of 1 up, T is left as it is. Below 1 the middle tones darken while
            // 0 and 1 stay put: T = 0.75 with exponent 0.5 becomes 1 - sqrt(0.25) = 0.5.
            if (threshold.darknessExponent < 1.0f) {
                // The base 1 - T is clamped into 0 to 1 first: pow of a negative base is undefined.
                text += "    T = clamp(T, 0.0, 1.0);\n";
                text += "    T = 1.0 - pow(1.0 - T, " + type + "(" +
                        floatLiteral(threshold.darknessExponent) + "));\n";
            }
            return text;
        }
        case XDoGThresholdKind::Step:
            return "    " + t + " = step(" + floatLiteral(threshold.epsilon) + ", " + x + ");\n";
        case XDoGThresholdKind::Response:
            return "    " + t + " = " + x + ";\n";
        case XDoGThresholdKind::NegatedResponse:
            return "    " + t + " = -" + x + ";\n";
        default:
            return toneThresholdStatementSource(t, x, threshold);
    }
}

// Each case lists the uniforms that the kind's hard formula in toneThresholdStatementSource names;
// one left out would stop the shader from compiling. The caller has to check useUniforms, which is
// not seen here.
std::string toneThresholdUniformsSource(XDoGThresholdKind kind, bool hard) {
    if (!hard) return {};
    switch (kind) {
        case XDoGThresholdKind::MidtoneBetweenEdges:
            return "uniform float uEdge0;\nuniform float uEdge1;\nuniform float uMidtone;\n"
                   "uniform float uOneMMidtone;\n";
        case XDoGThresholdKind::NotchBetweenEdges:
            return "uniform float uEdge0;\nuniform float uEdge1;\nuniform float uOneMMidtone;\n";
        case XDoGThresholdKind::MidtoneBelowEdge:
            return "uniform float uEdge1;\nuniform float uMidtone;\nuniform float uOneMMidtone;\n";
        case XDoGThresholdKind::UpperEdge:
            return "uniform float uEdge1;\n";
        case XDoGThresholdKind::LowerEdge:
            return "uniform float uEdge0;\n";
        default:
            return {};
    }
}

namespace {

// Whether a threshold's text declares the tone uniforms of its kind at all.
bool readsToneUniforms(const XDoGThreshold& t) {
    return isToneThresholdKind(t.kind) && t.useUniforms && t.hard;
}

}  // namespace

// The flags repeat the cases of toneThresholdUniformsSource. Those of edge1 and oneMinusMidtone
// can be short because readsToneUniforms has already narrowed the kind to 2 to 6; the last one
// also rests on the numeric order of the enum.
ToneThresholdUniforms::ToneThresholdUniforms(HM::Graphics::CShaderProgram& p, const XDoGThreshold& t)
    : edge0(p, "uEdge0",
            readsToneUniforms(t) &&
                (t.kind == XDoGThresholdKind::MidtoneBetweenEdges ||
                 t.kind == XDoGThresholdKind::NotchBetweenEdges || t.kind == XDoGThresholdKind::LowerEdge)),
      edge1(p, "uEdge1", readsToneUniforms(t) && t.kind != XDoGThresholdKind::LowerEdge),
      midtone(p, "uMidtone",
              readsToneUniforms(t) && (t.kind == XDoGThresholdKind::MidtoneBetweenEdges ||
                                       t.kind == XDoGThresholdKind::MidtoneBelowEdge)),
      oneMinusMidtone(p, "uOneMMidtone",
                      readsToneUniforms(t) && t.kind <= XDoGThresholdKind::MidtoneBelowEdge) {}

void ToneThresholdUniforms::setInitial() {
    edge0.set(0.0f);
    edge1.set(1.0f);
    midtone.set(0.5f);
    oneMinusMidtone.set(0.5f);
}

void ToneThresholdUniforms::set(XDoGThresholdKind thresholdingFunction, float e0, float e1, float m) {
    using K = XDoGThresholdKind;
    const K f = thresholdingFunction;
    // Unlike isToneThresholdKind, this range stops at UpperEdge. LowerEdge falls in with the kinds
    // that are no tone kinds, for which edge0 is the only uniform written.
    const bool toneFunction = f >= K::MidtoneBetweenEdges && f <= K::UpperEdge;
    if (!toneFunction || f == K::MidtoneBetweenEdges || f == K::NotchBetweenEdges) edge0.set(e0);
    if (toneFunction) edge1.set(e1);
    if (f == K::MidtoneBetweenEdges || f == K::MidtoneBelowEdge) midtone.set(m);
    // Kinds 2 to 4, by numeric order. NotchBetweenEdges gets the complement without the midtone;
    // the other two get a pair from the same m, such as 0.3 and 0.7.
    if (f >= K::MidtoneBetweenEdges && f <= K::MidtoneBelowEdge) oneMinusMidtone.set(1.0f - m);
}

ToneThresholdUniforms* toneThresholdUniformsOf(HM::Graphics::IShaderProgram* program) {
    // The two classes share no base that holds toneThreshold, so each is tried in turn; a null
    // program fails both casts. The pointer leads into the program and must not outlive it.
    if (auto* integrating = dynamic_cast<FlowXDoGProgram*>(program)) return &integrating->toneThreshold;
    if (auto* point = dynamic_cast<FlowXDoGPointProgram*>(program)) return &point->toneThreshold;
    return nullptr;
}

ProgramTexts gradientXDoGProgramTexts(const GradientXDoGOptions& options) {
    std::string type, swizzle;
    channelTypeAndSwizzle(options.inputChannels, true, type, swizzle);
    const int n = oddTapCount(options.taps);
    const int half = n / 2;
    float a = 0.0f, b = 0.0f;
    responseFactors(options.kind, options.p, options.phi, a, b);

    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(options.precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(options.img0Precision));
    fs += samplerLine(1, options.img1IsTensor ? "mediump" : "lowp");
    fs += "uniform vec2 uInvTextureDimensions;\n";
    declareTapVaryings1D(1, false, options.budget, fs);
    if (options.img1IsTensor) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(options.minor, options.img1IsTensor,
                                       options.form == XDoGForm::UnrolledRescaled, "", "img1", "vTexture0");
    fs += "\nvoid main()\n{\n";
    fs +=
        std::string("    vec2 eigenvector = read") + (options.minor ? "Minor" : "Major") + "Eigenvector();\n";
    fs += "    " + type + " c0 = texture2D(img0, vTexture0)" + swizzle + ";\n";
    auto read = [&](const std::string& at) { return "texture2D(img0, " + at + ")" + swizzle; };

    if (options.form == XDoGForm::Loop) {
        // exp(-d^2 / 2 sigma^2) = exp2(-log2(e) d^2 / 2 sigma^2): -1.4427 is -log2(e), so the
        // shader needs only exp2. The surround Gaussian is 1.6 times as wide as the centre one: a
        // difference of Gaussians in that ratio is the close match of the Laplacian of Gaussian.
        const float aE = static_cast<float>(-1.44269504088896 * options.scale * options.scale /
                                            (2.0 * options.sigma * options.sigma));
        // Dividing by 1.6 squared widens sigma by 1.6. With sigma and scale 1, aE is about -0.7213
        // and aR about -0.2818, so the weights one texel away are 0.6065 and 0.8226. Sigma must
        // not be 0, as aE divides by it.
        const float aR = aE / (1.6f * 1.6f);
        fs += "    vec2 n = eigenvector;\n";
        // Makes a step one texel long on the longer axis: n = (0.6, 0.8) gives ds = 1.25 and a
        // step of (0.75, 1.0).
        fs += "    float ds = 1.0 / max(abs(n.x), abs(n.y));\n";
        fs += "    " + type + " sumE = c0;\n";
        fs += "    " + type + " sumR = c0;\n";
        // The centre counts once and each loop weight stands for two taps, so the norm starts at
        // half and is doubled after the loop. One pair of weight 0.6065 gives 2 * (0.5 + 0.6065) =
        // 2.213.
        fs += "    vec2 norm = vec2(0.5, 0.5);\n";
        // Must come after ds is taken: ds and d are in texels, the unit of the Gaussians, while n
        // is in texture coordinates from here on.
        fs += "    n *= uInvTextureDimensions;\n";
        // The steps are at least one texel long, so half steps reach the last distance.
        fs += "    for (int i = 1; i <= " + integerText(std::max(half, 0)) + "; ++i)\n    {\n";
        fs += "        float d = float(i) * ds;\n";
        // Oblique steps are longer, so fewer fit: with half = 3 a diagonal has d = 1.41, 2.83 and
        // 4.24, and the last one ends the loop. The extra 0.25 keeps rounding from dropping the
        // last step along an axis.
        fs += "        if (d > " + floatLiteral(static_cast<float>(half) + 0.25f) + ") break;\n";
        fs += "        float kE = exp2(" + floatLiteral(aE) + " * d * d);\n";
        fs += "        float kR = exp2(" + floatLiteral(aR) + " * d * d);\n";
        fs += "        " + type + " c = " + read("vTexture0 + d * n") + " + " + read("vTexture0 - d * n") +
              ";\n";
        fs += "        sumE += kE * c;\n";
        fs += "        sumR += kR * c;\n";
        fs += "        norm += vec2(kE, kR);\n";
        fs += "    }\n";
        fs += "    norm *= 2.0;\n";
        fs += "    sumE /= norm.x;\n";
        fs += "    sumR /= norm.y;\n";
        fs += "    " + type + " u = (" + floatLiteral(a) + " * sumE) - (" + floatLiteral(b) + " * sumR);\n";
    } else {
        const std::vector<double> wE = untrimmedGaussianWeights(n, options.sigma, options.scale);
        // The surround at 1.6 times the centre's sigma (see the flow form above).
        const std::vector<double> wR = untrimmedGaussianWeights(n, 1.6 * options.sigma, options.scale);
        // Both Gaussians use the same taps, so their weights and A and B merge into one constant
        // per tap before the shader runs. The two lists must share length and centre, hence the
        // untrimmed weights.
        auto combined = [&](int i) {
            const auto k = static_cast<std::size_t>(i);
            return floatLiteral(static_cast<float>(a * wE[k] - b * wR[k]));
        };
        fs += "    eigenvector *= uInvTextureDimensions;\n";
        fs += "    " + type + " u = c0 * " + combined(half) + ";\n";
        if (half >= 1) {
            fs += "    vec2 tn = vTexture0 - eigenvector;\n";
            fs += "    vec2 tp = vTexture0 + eigenvector;\n";
            fs += "    " + type + " c1;\n";
            fs += "    " + type + " c2;\n";
        }
        for (int distance = 1; distance <= half; ++distance) {
            fs += "    c1 = " + read("tn") + ";\n";
            fs += "    c2 = " + read("tp") + ";\n";
            // One weight serves both sides, as the kernel is symmetric about index half: with n =
            // 5, distance 1 uses index 1 and distance 2 index 0.
            fs += "    u += (c1 + c2) * " + combined(half - distance) + ";\n";
            if (distance < half) {
                fs += "    tn -= eigenvector;\n";
                fs += "    tp += eigenvector;\n";
            }
        }
    }

    const int channels = channelCount(swizzle);
    if (options.perChannelOutput) {
        std::string outType, outSwizzle;
        channelTypeAndSwizzle(options.outputChannels, true, outType, outSwizzle);
        fs += "    gl_FragColor = vec4(0.0);\n";
        fs += "    gl_FragColor" + outSwizzle + " = u;\n";
    } else if (channels <= 1) {
        fs += "    gl_FragColor = vec4(u);\n";
    } else {
        // The lowest response wins, so a dark line found in one channel alone still shows: (0.9,
        // 0.2, 0.7) gives 0.2.
        if (channels == 2) fs += "    u.r = min(u.r, u.g);\n";
        if (channels == 3) fs += "    u.r = min(u.r, min(u.g, u.b));\n";
        if (channels == 4) fs += "    u.r = min(u.r, min(u.g, min(u.b, u.a)));\n";
        fs += "    gl_FragColor = vec4(u.r);\n";
    }
    fs += "}\n";
    return texts;
}

GradientXDoGProgram* buildGradientXDoGProgram(ProgramSlot* slot, const GradientXDoGOptions& options) {
    // A filled slot is returned without a look at the options, so a slot must stand for one set of
    // them. The cast is unchecked: the slot must hold this class.
    if (!slot || *slot) return slot ? static_cast<GradientXDoGProgram*>(*slot) : nullptr;
    auto* program = builder::typedProgramInSlot<GradientXDoGProgram>(slot, gradientXDoGProgramTexts(options));
    if (program) program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

int flowXDoGTaps(int taps, double sigma, double scale) {
    if (taps <= 1) return taps;
    const int n = oddTapCount(taps);
    std::vector<double> weights;
    // Only the number of weights left is used. The text and the build function both take it from
    // here with the same options, so they agree on the form and the tap count.
    gaussianKernelWeights(n, true, weights, sigma, scale, 0.001);
    return static_cast<int>(weights.size());
}

ProgramTexts flowXDoGProgramTexts(const FlowXDoGOptions& options) {
    const XDoGThreshold& threshold = options.threshold;
    std::string type, swizzle;
    channelTypeAndSwizzle(options.channels, true, type, swizzle);
    const int n = flowXDoGTaps(options.taps, options.sigma, options.scale);
    const bool integrate = n >= 2;

    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(options.precision));
    fs += samplerLine(0, "mediump");
    if (integrate) {
        fs += samplerLine(1, options.img1IsTensor ? "mediump" : "lowp");
        fs += "uniform vec2 uInvTextureDimensions;\n";
    }
    declareTapVaryings1D(1, false, options.budget, fs);
    if (threshold.kind == XDoGThresholdKind::Smoothstep) fs += "\n" + xDoGThresholdSmoothstepSource(type);
    if (isToneThresholdKind(threshold.kind) && threshold.useUniforms) {
        const std::string uniforms = toneThresholdUniformsSource(threshold.kind, threshold.hard);
        if (!uniforms.empty()) fs += "\n" + uniforms;
    }
    // GLSL functions must be declared before they are called, so the helpers come first and
    // streamlineIntegration last.
    if (integrate) {
        if (options.img1IsTensor) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
        if (options.curvatureLimited) fs += "\n" + acosineSource(1);
        fs += "\n" + readEigenvectorSource(options.minor, options.img1IsTensor,
                                           options.form == XDoGForm::UnrolledRescaled, "", "img1", "");
        fs += "\n" + readNextEigenvectorSource(options.minor, options.integrationOrder,
                                               options.curvatureLimited, options.step);
        fs += "\n" + streamlineIntegrationSource(options.minor, n, options.curvatureLimited, type, swizzle,
                                                 options.sigma, options.scale, 1.0f, options.walk);
    }
    fs += "\nvoid main()\n{\n";
    fs += "    " + type + " u = " +
          (integrate ? std::string("streamlineIntegration()") : "texture2D(img0, vTexture0)" + swizzle) +
          ";\n";
    fs += thresholdStatementSource("u", type, threshold);
    const int count = channelCount(swizzle);
    if (count <= 1) {
        fs += "    gl_FragColor = vec4(T);\n";
    } else {
        const std::string components = componentList(count);
        std::string terms;
        for (char c : components) {
            // A product is dark wherever one channel is: (1.0, 0.5, 0.5) gives 0.25. Negated
            // responses are averaged instead, since the product of two negative ones would turn
            // positive.
            if (!terms.empty()) terms += threshold.kind == XDoGThresholdKind::NegatedResponse ? " + " : " * ";
            terms += std::string("T.") + c;
        }
        if (threshold.kind == XDoGThresholdKind::NegatedResponse)
            fs += "    gl_FragColor = vec4(" + floatLiteral(1.0f / static_cast<float>(count)) + " * (" +
                  terms + "));\n";
        else
            fs += "    gl_FragColor = vec4(" + terms + ");\n";
    }
    fs += "}\n";
    return texts;
}

HM::Graphics::CTypedProgram* buildFlowXDoGProgram(ProgramSlot* slot, const FlowXDoGOptions& options) {
    if (!slot || *slot) return slot ? static_cast<HM::Graphics::CTypedProgram*>(*slot) : nullptr;
    const ProgramTexts texts = flowXDoGProgramTexts(options);
    // The class must match the text, whose point form declares no img1 and no step uniform, so
    // this test has to stay the same as `integrate` in flowXDoGProgramTexts.
    if (flowXDoGTaps(options.taps, options.sigma, options.scale) >= 2) {
        auto* integrating = builder::typedProgramInSlot<FlowXDoGProgram>(slot, texts, options.threshold);
        if (!integrating) return nullptr;
        integrating->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
        integrating->toneThreshold.setInitial();
        // The walk's values come from the same tap count, sigma, scale and 1.0 that
        // streamlineIntegrationSource was given for the text; a change in one place needs the same
        // in the other.
        if (options.curvatureLimited)
            setStreamlineWalk(*integrating,
                              streamlineWalkValues(flowXDoGTaps(options.taps, options.sigma, options.scale),
                                                   options.sigma, options.scale, 1.0f),
                              options.walk);
        return integrating;
    }
    auto* point = builder::typedProgramInSlot<FlowXDoGPointProgram>(slot, texts, options.threshold);
    if (point) point->toneThreshold.setInitial();
    return point;
}

}  // namespace shaders
