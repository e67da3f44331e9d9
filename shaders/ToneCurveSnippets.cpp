/*
 * Assembles shader source as strings: transfer curves, luminance functions built on them, and the
 * expression that calls those functions. Curve texts and weight constants are cached and returned
 * by reference, while luminance functions are put together anew on each call. The pieces are tied
 * together by function name alone, so a rename here must be made in the definition and in the
 * texts that call it. In the finished shader a curve function has to stand before the functions
 * that use it.
 */
#include "shaders/ToneCurveSnippets.h"

#include <string>

namespace shaders {

namespace {

// Gives luminanceWeightsSource a lasting object to refer to for an unknown space; a reference to a
// temporary would dangle.
const std::string kEmpty;

bool knownSpace(int colorSpace) {
    return colorSpace == 0 || colorSpace == 1;
}

std::string makeNonlinearToLinear(bool gamma22, bool signPreserving) {
    std::string text = "vec3 nonlinearToLinearToneCurve(vec3 nonlinear)\n{\n";
    if (signPreserving) {
        text += "    vec3 signs = sign(nonlinear);\n";
        text += "    nonlinear = abs(nonlinear);\n";
    }
    // The plain form keeps the power's base at or above 0: below -0.055 (or below 0 for the
    // gamma form) pow would be undefined, even in the branch that mix then discards.
    const char* base = signPreserving ? "nonlinear" : "max(nonlinear, 0.0)";
    if (gamma22) {
        text += "    vec3 linear = pow(" + std::string(base) + ", vec3(2.2));\n";
    } else {
        // mix evaluates both segments and step picks one: 0.02 gives 0.02 * 0.0773994 = 0.00155,
        // while 0.5 gives (0.555 * 0.947867)^2.4, about 0.214. In the plain form a negative input
        // stays on the straight segment and keeps its sign, whereas the gamma form turns it into
        // 0.
        text += signPreserving
                    ? "    vec3 linear = mix(nonlinear * 0.0773994, pow((nonlinear + 0.055) * 0.947867, "
                      "vec3(2.4)), step(0.04045, nonlinear));\n"
                    : "    vec3 linear = mix(nonlinear * 0.0773994, pow(max(nonlinear + 0.055, 0.0) * "
                      "0.947867, vec3(2.4)), step(0.04045, nonlinear));\n";
    }
    text += signPreserving ? "    return linear * signs;\n" : "    return linear;\n";
    text += "}\n";
    return text;
}

std::string makeLinearToNonlinear(bool gamma22) {
    std::string text = "float linearToNonlinearToneCurve(float linear)\n{\n";
    if (gamma22) {
        text += "    return pow(max(linear, 0.0), 0.454545);\n";
    } else {
        // Only the power's base is clamped, so a negative input still follows the straight
        // segment. Above the threshold, 0.214 encodes back to about 0.5.
        text +=
            "    return mix(linear * 12.92, 1.055 * pow(max(linear, 0.0), 0.416667) - 0.055, step(0.0031308, "
            "linear));\n";
    }
    text += "}\n";
    return text;
}

// The head "float <prefix><suffix>(vec3 <argument>)" of the sRGB or Display P3 form.
std::string functionHead(int colorSpace, const char* suffix, std::string& argument) {
    // The name serves as function prefix and parameter, and is handed back because the caller's
    // body uses it. The caller must also close the brace opened here.
    argument = colorSpace == 1 ? "displayP3" : "rgb";
    return "float " + argument + suffix + "(vec3 " + argument + ")\n{\n";
}

}  // namespace

const std::string& nonlinearToLinearToneCurveVec3Source(bool gamma22, bool signPreserving) {
    // Built on the first call and kept until the program ends, so returned references stay valid.
    // The flags index the table directly, gamma22 choosing the row.
    static const std::string texts[2][2] = {
        {makeNonlinearToLinear(false, false), makeNonlinearToLinear(false, true)},
        {makeNonlinearToLinear(true, false), makeNonlinearToLinear(true, true)}};
    return texts[gamma22][signPreserving];
}

const std::string& linearToNonlinearToneCurveFloatSource(bool gamma22) {
    static const std::string texts[2] = {makeLinearToNonlinear(false), makeLinearToNonlinear(true)};
    return texts[gamma22];
}

const std::string& luminanceWeightsSource(int colorSpace, WhitePoint white) {
    static const std::string weights[2][2] = {
        {"vec3(0.222488, 0.716873, 0.0606079)", "vec3(0.2126729, 0.7151522, 0.0721750)"},
        {"vec3(0.2412, 0.69225, 0.06657)", "vec3(0.229004085, 0.691750228, 0.0792604238)"}};
    // Must precede the indexing, since the table has just two rows.
    if (!knownSpace(colorSpace)) return kEmpty;
    return weights[colorSpace][white == WhitePoint::D50 ? 0 : 1];
}

std::string rgbToNonlinearYSource(int colorSpace, bool linearise, WhitePoint white) {
    if (!knownSpace(colorSpace)) return {};
    std::string argument;
    std::string text = functionHead(colorSpace, "ToNonlinearY", argument);
    if (linearise) text += "    " + argument + " = nonlinearToLinearToneCurve(" + argument + ");\n";
    text += "    float a = dot(" + argument + ", " + luminanceWeightsSource(colorSpace, white) + ");\n";
    text += "    a = clamp(a, 0.0, 1.0);\n";
    text += "    return linearToNonlinearToneCurve(a);\n}\n";
    return text;
}

std::string rgbToLinearYSource(int colorSpace, bool linearise, WhitePoint white) {
    if (!knownSpace(colorSpace)) return {};
    std::string argument;
    std::string text = functionHead(colorSpace, "ToLinearY", argument);
    if (linearise) text += "    " + argument + " = nonlinearToLinearToneCurve(" + argument + ");\n";
    text += "    float a = dot(" + argument + ", " + luminanceWeightsSource(colorSpace, white) + ");\n";
    text += "    return clamp(a, 0.0, 1.0);\n}\n";
    return text;
}

// Both colour spaces produce the same function name and signature, so one shader can hold the text
// for only one of them.
std::string rgbToLXXSource(int colorSpace, bool linearise, WhitePoint white) {
    if (!knownSpace(colorSpace)) return {};
    std::string text = "float rgbToLXX(vec3 rgb)\n{\n";
    if (linearise) text += "    rgb = nonlinearToLinearToneCurve(rgb);\n";
    text += "    float y = dot(rgb, " + luminanceWeightsSource(colorSpace, white) + ");\n";
    // The two pieces meet near 0.2069 at the threshold, and small or negative y takes the straight
    // one, which keeps pow away from negative bases. For y = 0.18 the cube root is about 0.565,
    // giving a result of about 0.495.
    text += "    y = y >= 0.008856 ? pow(y, 0.333333) : 7.787 * y + 0.137931;\n";
    text += "    return 1.16 * y - 0.16;\n}\n";
    return text;
}

// The white point is used here by type 3 alone. Types 1, 2 and 4 call functions with the weights
// already written in, so those must have been built for the same space and the intended white.
std::string luminanceExpressionSource(int type, int colorSpace, WhitePoint white, const std::string& argument,
                                      const std::string& variable) {
    std::string expression;
    switch (type) {
        case 0:
            expression = "dot(" + argument + ", vec3(0.299, 0.587, 0.114))";
            break;
        case 1:
            if (knownSpace(colorSpace))
                expression =
                    (colorSpace == 1 ? "displayP3ToNonlinearY(" : "rgbToNonlinearY(") + argument + ")";
            break;
        case 2:
            if (knownSpace(colorSpace))
                expression = (colorSpace == 1 ? "displayP3ToLinearY(" : "rgbToLinearY(") + argument + ")";
            break;
        case 3:
            if (knownSpace(colorSpace))
                expression = "dot(" + argument + ", " + luminanceWeightsSource(colorSpace, white) + ")";
            break;
        case 4:
            if (knownSpace(colorSpace)) expression = "rgbToLXX(" + argument + ")";
            break;
        default:
            break;
    }
    // An empty expression is returned even when a variable is named, so no half-written assignment
    // reaches the shader.
    if (expression.empty() || variable.empty()) return expression;
    return "    " + variable + " = " + expression + ";\n";
}

}  // namespace shaders
