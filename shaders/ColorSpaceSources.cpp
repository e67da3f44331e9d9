#include "shaders/ColorSpaceSources.h"

#include "shaders/ShaderText.h"

namespace shaders {

namespace {

std::string makePositionOnlyVertexShader(const char* precision) {
    std::string text = "precision ";
    text += precision;
    text +=
        " float;\n"
        "uniform mat4 uModelViewProjectionMatrix;\n"
        "attribute vec3 vaPosition;\n"
        "\n"
        "void main()\n"
        "{\n"
        "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n"
        "}\n";
    return text;
}

// The white's chromaticity, computed in single precision as the text writes it.
struct WhiteChromaticity {
    float uPrime;
    float vPrime;
};

const WhiteChromaticity& whiteChromaticity() {
    static const WhiteChromaticity white = [] {
        const float x = 0.95047f, y = 1.0f, z = 1.08883f;
        const float d = x + 15.0f * y + 3.0f * z;
        return WhiteChromaticity{4.0f * x / d, 9.0f * y / d};
    }();
    return white;
}

}  // namespace

const std::string& positionOnlyVertexShaderSource(int precisionIndex) {
    static const std::string highp = makePositionOnlyVertexShader("highp");
    static const std::string mediump = makePositionOnlyVertexShader("mediump");
    return precisionIndex == 1 ? mediump : highp;
}

// mix() evaluates both branches, so the power takes max(x, 0): a negative component selects the
// linear branch and must not turn the whole result into NaN through pow of a negative number.
const std::string& linearToNonlinearToneCurveVec3Source() {
    static const std::string text =
        "vec3 linearToNonlinearToneCurve(vec3 linear)\n"
        "{\n"
        "    return mix(12.92 * linear, 1.055 * pow(max(linear, 0.0), vec3(0.416667)) - 0.055, "
        "step(0.0031308, linear));\n"
        "}\n";
    return text;
}

const std::string& nonlinearToLinearToneCurveFloatSource() {
    static const std::string text =
        "float nonlinearToLinearToneCurve(float nonlinear)\n"
        "{\n"
        "    return mix(nonlinear * 0.0773994, pow(max((nonlinear + 0.055) * 0.947867, 0.0), 2.4), "
        "step(0.04045, nonlinear));\n"
        "}\n";
    return text;
}

const std::string& linearRGBToXYZSource() {
    static const std::string text =
        "    const mat3 linearRGBToXYZ = mat3(0.4124564, 0.3575761, 0.1804375,\n"
        "                                     0.2126729, 0.7151522, 0.0721750,\n"
        "                                     0.0193339, 0.1191920, 0.9503041);\n";
    return text;
}

const std::string& xyzToLinearRGBSource() {
    static const std::string text =
        "    const mat3 xyzToLinearRGB = mat3(3.2404542, -1.5371385, -0.4985314,\n"
        "                                     -0.9692660, 1.8760108, 0.0415560,\n"
        "                                     0.0556434, -0.2040259, 1.0572252);\n";
    return text;
}

const std::string& xyzToXYZWithModifiedYSource() {
    static const std::string text =
        "vec3 xyzToXYZWithModifiedY(vec3 xyz, float modifiedY)\n"
        "{\n"
        "    if (xyz.y > 0.0)\n"
        "    {\n"
        "        float k = modifiedY / xyz.y;\n"
        "        return vec3(k * xyz.x, modifiedY, k * xyz.z);\n"
        "    }\n"
        "    const vec3 reference = vec3(0.95047, 1.0, 1.08883);\n"
        "    return modifiedY * reference;\n"
        "}\n";
    return text;
}

float referenceWhiteUPrime() {
    return whiteChromaticity().uPrime;
}

float referenceWhiteVPrime() {
    return whiteChromaticity().vPrime;
}

// A colour whose X + 15 Y + 3 Z is not positive (black; only out-of-range input can make it
// negative) has no chromaticity and gives (0, 0, 0).
const std::string& rgbToLuvSource() {
    static const std::string text = [] {
        std::string t =
            "vec3 rgbToLuv(vec3 rgb)\n"
            "{\n"
            "    rgb = nonlinearToLinearToneCurve(rgb);\n";
        t += linearRGBToXYZSource();
        t += "    vec3 xyz = rgb * linearRGBToXYZ;\n"
             "    float k0 = xyz.x + 15.0 * xyz.y + 3.0 * xyz.z;\n"
             "    if (k0 <= 0.0)\n"
             "        return vec3(0.0);\n"
             "    k0 = 1.0 / k0;\n"
             "    float uPrime = 4.0 * xyz.x * k0;\n"
             "    float vPrime = 9.0 * xyz.y * k0;\n"
             "    float y = xyz.y;\n"
             "    float f = mix(7.787 * y + 0.137931, pow(max(y, 0.0), 0.333333), step(0.008856, y));\n"
             "    float L = 1.16 * f - 0.16;\n"
             "    float k2 = 13.0 * L;\n";
        t += "    return vec3(L, k2 * (uPrime - " + floatLiteral(referenceWhiteUPrime()) +
             "), k2 * (vPrime - " + floatLiteral(referenceWhiteVPrime()) + "));\n";
        t += "}\n";
        return t;
    }();
    return text;
}

// L <= 0 is black whatever u and v are. The chromaticity is kept within 0 to 1 (v' at least
// 0.0001): every displayable colour lies well inside, and the divisions by v' stay finite for
// any u and v. The linear colour is clamped before encoding, so the result lies in 0 to 1.
const std::string& luvToRGBSource() {
    static const std::string text = [] {
        const std::string u = floatLiteral(referenceWhiteUPrime());
        const std::string v = floatLiteral(referenceWhiteVPrime());
        std::string t =
            "vec3 luvToRGB(vec3 luv)\n"
            "{\n"
            "    if (luv.x <= 0.0)\n"
            "        return vec3(0.0);\n"
            "    luv *= 100.0;\n"
            "    float y = (luv.x + 16.0) * 0.00862068965517;\n"
            "    float k0 = y * y * y;\n"
            "    float Y = mix((y - 0.137931) * 0.128419, k0, step(0.008856, k0));\n"
            "    float k2 = 1.0 / (13.0 * luv.x);\n";
        t += "    float uPrime = clamp(luv.y * k2 + " + u + ", 0.0, 1.0);\n";
        t += "    float vPrime = clamp(luv.z * k2 + " + v + ", 0.0001, 1.0);\n";
        t += "    float X = -(9.0 * Y * uPrime) / ((uPrime - 4.0) * vPrime - uPrime * vPrime);\n"
             "    float Z = (9.0 * Y - 15.0 * vPrime * Y - vPrime * X) / (3.0 * vPrime);\n";
        t += xyzToLinearRGBSource();
        t += "    vec3 rgb = clamp(vec3(X, Y, Z) * xyzToLinearRGB, 0.0, 1.0);\n"
             "    return clamp(linearToNonlinearToneCurve(rgb), 0.0, 1.0);\n"
             "}\n";
        return t;
    }();
    return text;
}

namespace {

std::string makeRgbToIPT(bool linearise) {
    std::string text = "vec3 rgbToIPT(vec3 rgb)\n{\n";
    if (linearise) text += "    rgb = nonlinearToLinearToneCurve(rgb);\n";
    text +=
        "    const mat3 linearRGBToXYZToLMS = mat3(0.313970894, 0.639453351, 0.0465853661,\n"
        "                                          0.151717007, 0.748192191, 0.100020111,\n"
        "                                          0.0177562535, 0.109465927, 0.872759282);\n"
        "    const mat3 lmsToIPT = mat3(0.4, 0.4, 0.2,\n"
        "                               4.455, -4.851, 0.396,\n"
        "                               0.8056, 0.3572, -1.1628);\n"
        "    vec3 lms = rgb * linearRGBToXYZToLMS;\n"
        "    lms = sign(lms) * pow(abs(lms), vec3(0.43));\n"
        "    return lms * lmsToIPT;\n"
        "}\n";
    return text;
}

}  // namespace

const std::string& rgbToIPTSource(bool linearise) {
    static const std::string plain = makeRgbToIPT(false);
    static const std::string linearising = makeRgbToIPT(true);
    return linearise ? linearising : plain;
}

const std::string& iptToRGBSource() {
    static const std::string text =
        "vec3 iptToRGB(vec3 ipt)\n"
        "{\n"
        "    const mat3 iptToLMS = mat3(1.0, 0.097568944, 0.205226466,\n"
        "                               1.0, -0.113876507, 0.133217171,\n"
        "                               1.0, 0.0326151103, -0.676887274);\n"
        "    const mat3 lmsToXYZToLinearRGB = mat3(5.43175793, -4.67835379, 0.246218085,\n"
        "                                          -1.1051991, 2.3112514, -0.205882147,\n"
        "                                          0.0281108245, -0.194708079, 1.16660488);\n"
        "    vec3 lms = ipt * iptToLMS;\n"
        "    lms = sign(lms) * pow(abs(lms), vec3(2.325581));\n"
        "    return linearToNonlinearToneCurve(lms * lmsToXYZToLinearRGB);\n"
        "}\n";
    return text;
}

std::string hueAngleStatement(const std::string& variable, const std::string& y, const std::string& x) {
    return "    float " + variable + " = (" + x + " == 0.0 && " + y + " == 0.0) ? 0.0 : atan(" + y + ", " +
           x + ");\n";
}

}  // namespace shaders
