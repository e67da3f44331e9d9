#include "shaders/ColorConversions.h"

#include "graphics/Matrix.h"
#include "shaders/MaxChromaTable.h"

#include <cmath>

namespace shaders {
namespace {

struct WhiteTables {
    CVector3 white;
    CVector3 reciprocalWhite;
    CVector3 weights;
    CMatrix3 rgbToXyz;
    CMatrix3 xyzToRgb;
    CMatrix3 rgbToLms;
    float uPrimeWhite;
    float vPrimeWhite;
};

struct Tables {
    WhiteTables d50;
    WhiteTables d65;
    CMatrix3 lmsToIpt;
};

void finishWhite(WhiteTables& t, const CMatrix3& xyzToLms) {
    t.rgbToLms = xyzToLms * t.rgbToXyz;
    const CVector3& w = t.white;
    const float d = w.x + 15.0f * w.y + 3.0f * w.z;
    t.uPrimeWhite = w.x * 4.0f * (1.0f / d);
    t.vPrimeWhite = w.y * 9.0f * (1.0f / d);
}

const Tables& tables() {
    static const Tables instance = [] {
        Tables t{};
        t.d50.white = {0.96421206f, 1.0f, 0.8251883f};
        t.d50.reciprocalWhite = {1.0371163f, 1.0f, 1.2118447f};
        t.d50.weights = {0.222488f, 0.716873f, 0.0606079f};
        t.d50.rgbToXyz = {0.436066f, 0.385147f,  0.143066f,   //
                          0.222488f, 0.716873f,  0.0606079f,  //
                          0.013916f, 0.0970764f, 0.714096f};
        t.d50.xyzToRgb = {3.13410711f,   -1.61739004f,  -0.490630835f,  //
                          -0.978784084f, 1.91627824f,   0.0334536768f,  //
                          0.0719827786f, -0.228985742f, 1.40538538f};
        finishWhite(t.d50, CMatrix3(0.389781237f, 0.689105928f, -0.0786943808f,  //
                                    -0.229784399f, 1.18326819f, 0.0464048311f,   //
                                    0.0f, 0.0f, 1.21184468f));
        t.d65.white = {0.95047f, 1.0f, 1.08883f};
        t.d65.reciprocalWhite = {1.0521111f, 1.0f, 0.91841704f};
        t.d65.weights = {0.2126729f, 0.7151522f, 0.072175f};
        t.d65.rgbToXyz = {0.4124564f, 0.3575761f, 0.1804375f,  //
                          0.2126729f, 0.7151522f, 0.072175f,   //
                          0.0193339f, 0.119192f,  0.9503041f};
        t.d65.xyzToRgb = {3.2404542f,  -1.5371385f, -0.4985314f,  //
                          -0.9692660f, 1.8760108f,  0.0415560f,   //
                          0.0556434f,  -0.2040259f, 1.0572252f};
        finishWhite(t.d65, CMatrix3(0.4002f, 0.7075f, -0.0807f,  //
                                    -0.228f, 1.15f, 0.0612f,     //
                                    0.0f, 0.0f, 0.9184f));
        t.lmsToIpt = {0.4f, 0.4f, 0.2f, 4.455f, -4.851f, 0.396f, 0.8056f, 0.3572f, -1.1628f};
        return t;
    }();
    return instance;
}

const WhiteTables& whiteTables(bool d65) {
    return d65 ? tables().d65 : tables().d50;
}

float clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
CVector3 clamp01(const CVector3& v) {
    return {clamp01(v.x), clamp01(v.y), clamp01(v.z)};
}

float decode(bool gamma, float x) {
    if (gamma) return std::pow(x, 2.2f);
    return x > 0.04045f ? std::pow((x + 0.055f) * 0.94786733f, 2.4f) : x * 0.07739938f;
}

float encode(bool gamma, float x) {
    if (gamma) return std::pow(x, 0.45454544f);
    return x > 0.0031308f ? std::fma(1.055f, std::pow(x, 0.41666666f), -0.055f) : 12.92f * x;
}

// With extended, the curve acts on |x| and the sign of x is given back.
float decode(bool gamma, bool extended, float x) {
    if (!extended) return decode(gamma, x);
    return decode(gamma, std::fabs(x)) * (x >= 0.0f ? 1.0f : -1.0f);
}
float encode(bool gamma, bool extended, float x) {
    if (!extended) return encode(gamma, x);
    return encode(gamma, std::fabs(x)) * (x >= 0.0f ? 1.0f : -1.0f);
}

// The function f of CIE Lab and Luv.
float labF(float t) {
    return t > 0.008856f ? std::pow(t, 0.33333334f) : 7.787f * t + 0.13793103f;
}

float ipt043(float c) {
    return c >= 0.0f ? std::pow(c, 0.43f) : -std::pow(-c, 0.43f);
}

}  // namespace

void convertNonlinearToLinearRGB(bool gamma, bool extended, const CVector3& in, CVector3& out) {
    out = {decode(gamma, extended, in.x), decode(gamma, extended, in.y), decode(gamma, extended, in.z)};
}

void convertLinearToNonlinearRGB(bool gamma, bool extended, const CVector3& in, CVector3& out) {
    out = {encode(gamma, extended, in.x), encode(gamma, extended, in.y), encode(gamma, extended, in.z)};
}

void convertLinearToNonlinear(bool gamma, float& out, float x) {
    out = encode(gamma, x);
}

CVector3 luminanceWeights(bool rec601, bool d65) {
    if (rec601) return {0.299f, 0.587f, 0.114f};
    return whiteTables(d65).weights;
}

void convertRGBToLinearY(bool gamma, bool extended, bool d65, const CVector3& in, float& out) {
    CVector3 rgb;
    convertNonlinearToLinearRGB(gamma, extended, in, rgb);
    const float y = dot(rgb, whiteTables(d65).weights);
    out = extended ? y : clamp01(y);
}

void convertLinearRGBToNonlinearY(bool gamma, bool extended, bool d65, const CVector3& in, float& out) {
    float y = dot(in, whiteTables(d65).weights);
    if (!extended) y = clamp01(y);
    out = encode(gamma, y);
}

void convertLinearRGBToLightness(const CVector3& in, float& out) {
    const float y = dot(in, tables().d65.weights);
    out = std::fmax(1.16f * labF(y) - 0.16f, 0.0f);
}

void convertRGBToLightness(bool gamma, bool extended, const CVector3& in, float& out) {
    CVector3 rgb;
    convertNonlinearToLinearRGB(gamma, extended, in, rgb);
    convertLinearRGBToLightness(rgb, out);
}

void convertLinearRGBToXYZ(bool d65, const CVector3& in, CVector3& out) {
    out = whiteTables(d65).rgbToXyz * in;
}

void convertXYZToLinearRGB(bool extended, bool d65, const CVector3& in, CVector3& out) {
    const CVector3 rgb = whiteTables(d65).xyzToRgb * in;
    out = extended ? rgb : clamp01(rgb);
}

void convertXYZToLab(bool d65, const CVector3& in, CVector3& out) {
    const CVector3 n = in * whiteTables(d65).reciprocalWhite;
    const float fx = labF(n.x), fy = labF(n.y), fz = labF(n.z);
    out = {clamp01(1.16f * fy - 0.16f), 5.0f * (fx - fy), 2.0f * (fy - fz)};
}

void convertLinearRGBToLab(bool d65, const CVector3& in, CVector3& out) {
    CVector3 xyz;
    convertLinearRGBToXYZ(d65, in, xyz);
    convertXYZToLab(d65, xyz, out);
}

void convertRGBToLab(bool extended, bool gamma, bool d65, const CVector3& in, CVector3& out) {
    CVector3 rgb;
    convertNonlinearToLinearRGB(gamma, extended, in, rgb);
    convertLinearRGBToLab(d65, rgb, out);
}

void convertXYZToLuv(bool d65, const CVector3& in, CVector3& out) {
    const float d = in.x + 15.0f * in.y + 3.0f * in.z;
    if (d == 0.0f) {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    const WhiteTables& w = whiteTables(d65);
    const float uPrime = in.x * 4.0f * (1.0f / d);
    const float vPrime = in.y * 9.0f * (1.0f / d);
    const float L = clamp01(1.16f * labF(in.y) - 0.16f);
    out = {L, 13.0f * L * (uPrime - w.uPrimeWhite), 13.0f * L * (vPrime - w.vPrimeWhite)};
}

void convertLuvToXYZ(bool d65, const CVector3& in, CVector3& out) {
    if (in.x == 0.0f) {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    const WhiteTables& w = whiteTables(d65);
    const float ls = 100.0f * in.x, us = 100.0f * in.y, vs = 100.0f * in.z;
    const float t = (ls + 16.0f) / 116.0f;
    float y = t * t * t;
    if (!(y > 0.008856f)) y = (t - 0.13793103f) / 7.787f;
    const float uPrime = us / (13.0f * ls) + w.uPrimeWhite;
    const float vPrime = vs / (13.0f * ls) + w.vPrimeWhite;
    const float x = -9.0f * y * uPrime / ((uPrime - 4.0f) * vPrime - uPrime * vPrime);
    const float z = (9.0f * y - 15.0f * vPrime * y - vPrime * x) / (3.0f * vPrime);
    out = {x, y, z};
}

void convertLinearRGBToLuv(bool d65, const CVector3& in, CVector3& out) {
    CVector3 xyz;
    convertLinearRGBToXYZ(d65, in, xyz);
    convertXYZToLuv(d65, xyz, out);
}

void convertLuvToLinearRGB(bool extended, bool d65, const CVector3& in, CVector3& out) {
    CVector3 xyz;
    convertLuvToXYZ(d65, in, xyz);
    convertXYZToLinearRGB(extended, d65, xyz, out);
}

void convertRGBToLuv(bool gamma, bool extended, bool d65, const CVector3& in, CVector3& out) {
    CVector3 rgb;
    convertNonlinearToLinearRGB(gamma, extended, in, rgb);
    convertLinearRGBToLuv(d65, rgb, out);
}

void convertLuvToRGB(bool gamma, bool extended, bool d65, const CVector3& in, CVector3& out) {
    CVector3 rgb;
    convertLuvToLinearRGB(extended, d65, in, rgb);
    convertLinearToNonlinearRGB(gamma, extended, rgb, out);
}

void convertLinearRGBToIPT(bool d65, const CVector3& in, CVector3& out) {
    const CVector3 lms = whiteTables(d65).rgbToLms * in;
    out = tables().lmsToIpt * CVector3(ipt043(lms.x), ipt043(lms.y), ipt043(lms.z));
}

void convertRGBToIPT(bool gamma, bool extended, bool d65, const CVector3& in, CVector3& out) {
    CVector3 rgb;
    convertNonlinearToLinearRGB(gamma, extended, in, rgb);
    convertLinearRGBToIPT(d65, rgb, out);
}

float maxChromaOfLuv(const CVector3& in) {
    const float hue = std::atan2(in.z, in.y) * 57.29578f;
    const double degrees = hue < 0.0f ? static_cast<double>(hue) + 360.0 : static_cast<double>(hue);
    return static_cast<float>(hsluvMaxChroma(100.0 * static_cast<double>(in.x), degrees) * 0.01);
}

}  // namespace shaders
