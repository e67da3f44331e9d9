/*
 * Assembles GLSL functions as strings: a tensor texel becomes a direction, a reader fetches that
 * direction, a next-step reader follows it, and an integration averages an image along the path.
 * The functions call one another by generated names, so the minor or major choice must be the same
 * for both readers and the integration. The curvature-limited integration takes its numbers from
 * uniforms, which streamlineWalkValues computes and setStreamlineWalk uploads once the program
 * exists. The text generator and the upload both ask walkWrittenOut which form applies, which
 * keeps the declared and the set uniforms in step.
 */
#include "shaders/EigenvectorSnippets.h"

#include "graphics/Graphics.h"
#include "shaders/GeneratorText.h"
#include "shaders/ShaderText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace shaders {

namespace {

// The most steps a curvature-limited walk takes per side (half of the longest kernel).
constexpr int kMostStreamlineSteps = 128;

// The longest curvature-limited walk (steps per side) written out step by step; longer ones loop.
constexpr int kWrittenOutStreamlineSteps = 16;

// The steps per side a curvature-limited walk of `taps` takes. Every step adds at least `step` to
// the distance, so with unit steps the distance reaches taps/2 by step taps/2 at the latest and
// that step always stops before sampling: one step fewer is walked, sparing its two flow reads.
int streamlineWalkSteps(int taps, float step) {
    // With 9 taps half is 4, so unit steps walk 3 per side and any other step size walks 4. A tap
    // count below 1 counts as 1; half is then 0, and the lower clamp turns the -1 of unit steps
    // into 0.
    const int half = (taps < 1 ? 1 : taps) / 2;
    return std::clamp(step == 1.0f ? half - 1 : half, 0, kMostStreamlineSteps);
}

// A value as the program's text would hold it: rounded as floatLiteral writes it.
float asWritten(float value) {
    // The value goes out to text and back, so a uniform carries the same rounding as a literal in
    // the shader. The parentheses have to go first because from_chars does not accept them; if
    // parsing fails the result stays 0.
    std::string text = floatLiteral(value);
    if (text.front() == '(') text = text.substr(1, text.size() - 2);
    float parsed = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

const char* kindWord(bool minor) {
    return minor ? "Minor" : "Major";
}

// This default name links functions that are spliced in separately: the next-step reader and the
// integration call the reader by it, so a reader generated under a custom name does not serve
// them.
std::string readerName(bool minor) {
    return std::string("read") + kindWord(minor) + "Eigenvector";
}

std::string nextReaderName(bool minor) {
    return std::string("readNext") + kindWord(minor) + "Eigenvector";
}

// The polynomial times sqrt(1 - x) approximates the arc cosine for x from 0 to 1 and reaches 0 at
// x = 1; negative input is mirrored through pi. Order 1 at 0.5 gives about 1.4925 * 0.7071 =
// 1.055, against the true 1.047. Input larger than 1 in size would put a negative number under the
// root, so the caller has to clamp it.
std::string makeAcosine(int order) {
    std::string polynomial;
    switch (order) {
        case 2:
            polynomial = "(0.046887774236182234 * x - 0.20347053865798365) * x + 1.5707963267948966";
            break;
        case 3:
            polynomial =
                "((-0.018823635069382449 * x + 0.074773789639484223) * x - 0.21253291899190285) * x + "
                "1.5707963267948966";
            break;
        default:
            polynomial = "-0.15658276442180141 * x + 1.5707963267948966";
            break;
    }
    return "float acosine(float inX)\n"
           "{\n"
           "    float x = abs(inX);\n"
           "    float res = (" +
           polynomial +
           ") * sqrt(1.0 - x);\n"
           "    return inX >= 0.0 ? res : 3.141592653589793 - res;\n"
           "}\n";
}

}  // namespace

// Here d is half the difference of the diagonal entries and r half the gap between the
// eigenvalues. Of two equivalent eigenvector formulas the sign of d picks the one where r and
// abs(d) add up, so n cannot cancel to nearly 0. For (3, 1, 0): d = 1, r = 1, n = 2 and v = (0,
// 2), normalised to (0, 1). With r = 0 there is no distinct direction and the default stays.
std::string structureTensorToMinorEigenvectorSource(bool pack) {
    std::string text =
        "vec2 structureTensorToMinorEigenvector(vec3 egf)\n"
        "{\n"
        "    vec2 v = vec2(0.0, 1.0);\n"
        "    if (egf.x > -egf.y)\n"
        "    {\n"
        "        float d = 0.5 * (egf.x - egf.y);\n"
        "        float ff = egf.z * egf.z;\n"
        "        float r = sqrt(d * d + ff);\n"
        "        if (r > 0.0)\n"
        "        {\n"
        "            float n = r + abs(d);\n"
        "            v = d < 0.0 ? vec2(-n, egf.z) : vec2(-egf.z, n);\n"
        "            v *= inversesqrt(ff + n * n);\n"
        "        }\n"
        "    }\n";
    // Packing moves components from -1..1 to 0..1, which an unsigned normalised texture can hold;
    // the reader's non-tensor branch undoes it with 2 v - 1.
    text += pack ? "    return 0.5 * v + 0.5;\n" : "    return v;\n";
    text += "}\n";
    return text;
}

std::string readEigenvectorSource(bool minor, bool fromTensor, bool maxNorm, const std::string& name,
                                  const std::string& sampler, const std::string& coordinate) {
    const std::string functionName = name.empty() ? readerName(minor) : name;
    const std::string at = coordinate.empty() ? "coord" : coordinate;
    std::string text = "vec2 " + functionName + (coordinate.empty() ? "(vec2 coord)\n" : "()\n");
    text += "{\n";
    if (fromTensor)
        text +=
            "    vec2 v = structureTensorToMinorEigenvector(texture2D(" + sampler + ", " + at + ").xyz);\n";
    else
        text += "    vec2 v = 2.0 * texture2D(" + sampler + ", " + at + ").xy - 1.0;\n";
    if (!minor) text += "    v = vec2(-v.y, v.x);\n";
    // For example (0.6, 0.8) becomes (0.75, 1). The result is no longer of unit length, so the dot
    // product of two such vectors can exceed 1.
    if (maxNorm) text += "    v = v / max(abs(v.x), abs(v.y));\n";
    text += "    return v;\n}\n";
    return text;
}

std::string readNextEigenvectorSource(bool minor, int integrationOrder, bool withCosTheta, float step) {
    const std::string reader = readerName(minor);
    const bool midpoint = integrationOrder != 1;
    std::string text = "vec2 " + nextReaderName(minor) + "(vec2 textureCoordinate, vec2 previousEigenvector";
    text += withCosTheta ? ", out float cosTheta)\n" : ")\n";
    text += "{\n";
    if (midpoint) {
        // Half a step in texture coordinates. A shader global may only be initialised with a
        // constant expression, so the step is formed here from the uniform.
        text += "    vec2 gRungaKuttaInvTextureDimensions = " + floatLiteral(0.5f * step) +
                " * uInvTextureDimensions;\n";
    }
    text += "    vec2 v = " + reader + "(textureCoordinate);\n";
    // The sign has to be settled before the midpoint read below, because v decides which way the
    // half step goes; a flipped vector would sample behind the current point.
    text += "    if (dot(v, previousEigenvector) < 0.0) v = -v;\n";
    if (midpoint)
        text += "    v = " + reader + "(textureCoordinate + v * gRungaKuttaInvTextureDimensions);\n";
    // The second read brings its own arbitrary sign, so the result is aligned again. Flipping
    // cosTheta along with v means it is never negative: the reported turn is at most a quarter
    // turn.
    if (withCosTheta) {
        text +=
            "    cosTheta = dot(v, previousEigenvector);\n"
            "    if (cosTheta < 0.0)\n"
            "    {\n"
            "        cosTheta = -cosTheta;\n"
            "        v = -v;\n"
            "    }\n";
    } else if (midpoint) {
        text += "    if (dot(v, previousEigenvector) < 0.0) v = -v;\n";
    }
    text += "    return v;\n}\n";
    return text;
}

const std::string& acosineSource(int order) {
    // Function-local statics are built once and live until the program ends, so the returned
    // reference stays valid.
    static const std::string first = makeAcosine(1);
    static const std::string second = makeAcosine(2);
    static const std::string third = makeAcosine(3);
    return order == 2 ? second : (order == 3 ? third : first);
}

std::string streamlineIntegrationSource(bool minor, int taps, bool curvatureLimited, const std::string& type,
                                        const std::string& swizzle, double sigma, double scale, float step,
                                        WalkForm walkForm) {
    const std::string reader = readerName(minor);
    const std::string next = nextReaderName(minor);
    auto read = [&](const std::string& at) { return "texture2D(img0, " + at + ")" + swizzle; };
    const std::string sample = read("vTexture0");
    const bool unitStep = step == 1.0f;
    const std::string inv = unitStep ? "uInvTextureDimensions" : "invTextureDimensions";
    const std::string stepDeclaration =
        "    vec2 invTextureDimensions = " + floatLiteral(step) + " * uInvTextureDimensions;\n";

    std::string text = type + " streamlineIntegration()\n{\n";
    if (curvatureLimited) {
        // The walk's spread, length budget and turn weight come in its uniforms
        // (streamlineWalkValues), set when the program is built, so walks of one step count are one
        // text whatever their sigma and scale; looping, every length is one text.
        const int steps = streamlineWalkSteps(taps, step);
        const bool writtenOut = walkWrittenOut(walkForm, static_cast<float>(steps));
        const std::string advance = "next = " + next + "(t, next, cosTheta);\n";
        const std::string move = "t += next * " + inv + ";\n";
        // A step costs its own length or the cost of its turn, whichever is larger. With 17 taps
        // the budget is 8 and the turn weight 8 / pi = 2.55: a quarter turn costs about 4, half
        // the budget, while a turn of 0.2 radians would cost 0.51 and is charged a full unit step.
        // The min keeps rounding or longer vectors from pushing acosine out of its range.
        const std::string distance =
            "d += max(" + floatLiteral(step) + ", uStreamlineTurn * acosine(min(cosTheta, 1.0)));\n";
        std::string walk =
            "uniform float uStreamlineGaussian;\n"
            "uniform float uStreamlineLimit;\n"
            "uniform float uStreamlineTurn;\n";
        if (!writtenOut) walk += "uniform float uStreamlineSteps;\n";
        // Uniforms must be declared at global scope, so they go in front of the function header
        // already held in text.
        text = walk + text;
        if (!unitStep) text += stepDeclaration;
        text += "    " + type + " u = " + sample + ";\n";
        // The centre sample has weight 1 and is counted here, once, before the two sides are
        // walked.
        text +=
            "    float weight = 1.0;\n"
            "    float totalWeight = 1.0;\n"
            "    vec2 eigenvector = " +
            reader +
            "(vTexture0);\n"
            "    vec2 next = eigenvector;\n"
            "    vec2 t = vTexture0;\n"
            "    float cosTheta = 1.0;\n";
        if (writtenOut) {
            // Step by step. The distance never decreases, so a step past the limit adds nothing
            // (weight 0) instead of leaving a loop: the same sum as stopping there, without the
            // per-step loop bookkeeping a fragment shader pays for.
            text += "    float d;\n";
            for (int i = 0; i < 2; ++i) {
                // The second side restarts at the centre with the direction reversed; the
                // next-step reader then keeps that orientation, so the walk runs the opposite way.
                if (i == 1) text += "    next = -eigenvector;\n    t = vTexture0;\n";
                text += "    d = 0.0;\n";
                for (int j = 0; j < steps; ++j) {
                    text += "    " + advance + "    " + move + "    " + distance;
                    text += "    weight = d < uStreamlineLimit ? exp2(uStreamlineGaussian * d * d) : 0.0;\n";
                    text += "    totalWeight += weight;\n";
                    text += "    u += weight * " + read("t") + ";\n";
                }
            }
        } else {
            // GLSL ES 1.00 wants a constant loop bound, hence the fixed maximum with a break on
            // the uniform. The step count is clamped to the same maximum, so the bound does not
            // cut a walk short.
            text += "    for (int i = 0; i < 2; ++i)\n"
                    "    {\n"
                    "        float d = 0.0;\n"
                    "        for (int j = 0; j < " +
                    integerText(kMostStreamlineSteps) +
                    "; ++j)\n"
                    "        {\n"
                    "            if (float(j) >= uStreamlineSteps) break;\n"
                    "            " +
                    advance + "            " + move + "            " + distance +
                    "            if (d >= uStreamlineLimit) break;\n"
                    "            weight = exp2(uStreamlineGaussian * d * d);\n"
                    "            totalWeight += weight;\n"
                    "            u += weight * " +
                    read("t") +
                    ";\n"
                    "        }\n"
                    "        next = -eigenvector;\n"
                    "        t = vTexture0;\n"
                    "    }\n";
        }
        // totalWeight starts at 1 and exp2 adds nothing negative, so the division cannot be by
        // zero, even if no step was taken.
        text +=
            "    u *= 1.0 / totalWeight;\n"
            "    return u;\n"
            "}\n";
        return text;
    }

    const int n = oddTapCount(taps);
    if (n < 3) {
        // A single tap: the texel itself.
        text += "    return " + sample + ";\n}\n";
        return text;
    }
    const std::vector<double> w = untrimmedGaussianWeights(n, sigma, scale);
    const int half = n / 2;
    // Index half is the centre weight and index 0 the outermost; both sides use the same entries.
    // The sum is not divided afterwards, so the weights must already add up to 1 for a true mean.
    auto weight = [&](int i) { return floatLiteral(static_cast<float>(w[static_cast<std::size_t>(i)])); };
    auto side = [&](std::string& out) {
        // Emits the inner samples of one side and leaves t at the outermost position, which the
        // caller reads with weight 0 and without another flow lookup. For 5 taps half is 2, so
        // this runs once, with weight 1; for 3 taps it writes nothing.
        for (int k = half - 1; k >= 1; --k) {
            out += "    c0 = " + read("t") + ";\n";
            out += "    next = " + next + "(t, next);\n";
            out += "    u += c0 * " + weight(k) + ";\n";
            out += "    t += next * " + inv + ";\n";
        }
    };
    text += "    " + type + " c0 = " + sample + ";\n";
    text += "    vec2 eigenvector = " + reader + "(vTexture0);\n";
    // Even the first move goes through the next-step reader, so a midpoint order also applies to
    // the step away from the centre.
    text += "    vec2 next = " + next + "(vTexture0, eigenvector);\n";
    text += "    " + type + " u = c0 * " + weight(half) + ";\n";
    if (!unitStep) text += stepDeclaration;
    text += "    vec2 t = vTexture0 + next * " + inv + ";\n";
    side(text);
    text += "    c0 = " + read("t") + ";\n";
    text += "    next = " + next + "(vTexture0, -eigenvector);\n";
    text += "    u += c0 * " + weight(0) + ";\n";
    text += "    t = vTexture0 + next * " + inv + ";\n";
    side(text);
    text += "    c0 = " + read("t") + ";\n";
    text += "    u += c0 * " + weight(0) + ";\n";
    text += "    return u;\n}\n";
    return text;
}

}  // namespace shaders

namespace shaders {

// For sigma 2 and scale 1 the factor is about -0.18, so a distance of 2 weighs exp2(-0.72) = 0.61,
// the same as exp(-0.5). The scale multiplies the distance, so a larger one narrows the bell. Nine
// taps give limit 4, turn 1.27 and, with unit steps, 3 steps.
StreamlineWalkValues streamlineWalkValues(int taps, double sigma, double scale, float step) {
    const int half = (taps < 1 ? 1 : taps) / 2;
    const float pi = 3.14159265358979f;
    // exp(-d^2 / 2 sigma^2) as exp2(a d^2): -0.7213 is -log2(e) / 2.
    const float a = static_cast<float>(-0.7213475108146667 * scale * scale / (sigma * sigma));
    return {.gaussian = asWritten(a),
            .limit = asWritten(static_cast<float>(half)),
            .turn = asWritten(static_cast<float>(half) / pi),
            .steps = static_cast<float>(streamlineWalkSteps(taps, step))};
}

// Unit-step walks of up to 35 taps qualify: half is 17, which leaves 16 steps. At 36 taps there
// are 17 steps and the loop is used.
bool walkWrittenOut(WalkForm walk, float steps) {
    return walk == WalkForm::WrittenOut && steps <= static_cast<float>(kWrittenOutStreamlineSteps);
}

// The form must be the one the program's text was generated with. For a written-out walk the
// values must also come from the same taps and step, since its step count is fixed in the text.
void setStreamlineWalk(HM::Graphics::IShaderProgram& program, const StreamlineWalkValues& values, WalkForm walk) {
    program.setUniform1f("uStreamlineGaussian", values.gaussian);
    program.setUniform1f("uStreamlineLimit", values.limit);
    program.setUniform1f("uStreamlineTurn", values.turn);
    // A walk written out step by step holds its steps in its text.
    if (!walkWrittenOut(walk, values.steps)) program.setUniform1f("uStreamlineSteps", values.steps);
}

}  // namespace shaders
