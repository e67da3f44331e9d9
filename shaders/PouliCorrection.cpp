#include "shaders/PouliCorrection.h"

#include "shaders/ColorSpaceSources.h"

namespace shaders {

std::string colorCorrectionMethodPouliSource(bool exponent) {
    std::string text = rgbToIPTSource(true) + "\n" + iptToRGBSource() + "\n";
    text +=
        "vec3 colorCorrectionMethodPouli(vec3 rgbOriginal, vec3 rgbTMO)\n"
        "{\n"
        "    vec3 iptTMO = rgbToIPT(rgbTMO);\n"
        "    vec3 iptOriginal = rgbToIPT(rgbOriginal);\n"
        "    float chromaTMO = length(iptTMO.yz);\n"
        "    float chromaOriginal = length(iptOriginal.yz);\n"
        "    float chromaAtOriginalIntensity = abs(iptTMO.x) > 1.0e-6 ? chromaTMO * iptOriginal.x / iptTMO.x "
        ": 0.0;\n"
        "    float saturationOriginal = chromaOriginal * inversesqrt(max(chromaOriginal * chromaOriginal + "
        "iptOriginal.x * iptOriginal.x, 1.0e-12));\n"
        "    float chroma = saturationOriginal * sqrt(chromaAtOriginalIntensity * chromaAtOriginalIntensity "
        "+ "
        "iptTMO.x * iptTMO.x);\n";
    if (exponent) text += "    chroma = chroma > 0.0 ? pow(chroma, uPouliSaturationExponent) : 0.0;\n";
    text +=
        "    vec2 hue = chromaOriginal > 0.0 ? iptOriginal.yz / chromaOriginal : vec2(0.0);\n"
        "    return iptToRGB(vec3(iptTMO.x, hue * chroma));\n"
        "}\n";
    return text;
}

}  // namespace shaders
