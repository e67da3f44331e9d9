/*
 * Assembles one fragment shader from the chosen colour adjustments and builds the program that
 * carries its uniforms. The text grows in four stages: declarations, tone curves, one function per
 * adjustment, and a main() that calls them in a fixed order. The option flags steer each stage
 * separately, so a flag must be handled alike in all of them and in the program's constructor.
 * Adjustments of brightness share one gray value, taken from the colour once and written back
 * once; the others work on the colour directly.
 */
#include "shaders/ColorAdjustmentProgram.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/ColorSpaceSources.h"
#include "shaders/DarkenBrighten.h"
#include "shaders/PouliCorrection.h"
#include "shaders/ShadowsHighlights.h"
#include "shaders/ToneCurveSnippets.h"

namespace shaders {

namespace {

constexpr int kSRGB = 0;
constexpr WhitePoint kD65 = WhitePoint::D65;

bool yuan(const ColorAdjustmentOptions& o) {
    return o.yuanShadows || o.yuanHighlights;
}

// Tone maps that reduce the colour to its luminance somewhere.
bool toneMapNeedsLuminance(const ColorAdjustmentOptions& o) {
    // The Willow, Inkwell and Gotham functions call rgbToNonlinearY(); PerChannel only looks up
    // its table.
    return o.toneMap && o.toneMapKind != ToneMapKind::PerChannel;
}

// Covers the options whose text calls rgbToNonlinearY(). A new caller must be added here, or the
// shader uses a function that was not written.
bool luminanceNeeded(const ColorAdjustmentOptions& o) {
    return o.grayPath() || o.grayscale || toneMapNeedsLuminance(o) || o.saturation;
}

void declarations(const ColorAdjustmentOptions& o, std::string& fs) {
    // GLSL requires #extension lines before any other code, so this one goes first.
    if (o.framebufferFetch) fs += builder::framebufferFetchLine();
    fs += builder::precisionLine(precisionIndexOf(o.precision));
    // With framebuffer fetch the colour comes from the render target itself, and img0 is not
    // declared.
    if (!o.framebufferFetch) fs += builder::samplerLine(0, "lowp");
    // A separate original is read only in the post case; otherwise the incoming colour serves as
    // the original.
    if (o.post && o.sourceNeeded()) fs += builder::samplerLine(1, "lowp");
    // The tone map keeps unit 2 even when img1 is absent, so its sampler name is the same in each
    // variant.
    if (o.toneMap) fs += builder::samplerLine(2, "lowp");
    if (o.effect) fs += "uniform float uEffectStrength;\n";
    if (o.toneMap) fs += "uniform float uToneMapStrength;\n";
    if (o.temperature) fs += "uniform float uTemperature;\n";
    if (o.photoFilter) fs += "uniform float uPhotoFilterStrength;\nuniform vec3 uPhotoFilterColor;\n";
    if (o.shadows) fs += "uniform vec2 uShadowsStrength;\n";
    if (o.highlights) fs += "uniform vec2 uHighlightsStrength;\n";
    if (o.yuanShadows) fs += "uniform float uYuanShadowsStrength;\n";
    if (o.yuanHighlights) fs += "uniform float uYuanHighlightsStrength;\n";
    if (o.exposure) fs += "uniform float uExposure;\n";
    if (o.exponentialBrightness)
        fs += "uniform float uExponentialBrightness;\nuniform float uExponentialBrightnessStrength;\n";
    if (o.luminanceContrast) fs += "uniform float uLuminanceContrastStrength;\n";
    if (o.saturation) fs += "uniform float uSaturationStrength;\n";
    if (o.exponentialSaturation) fs += "uniform float uExponentialSaturationStrength;\n";
    if (o.colorContrast) fs += "uniform float uColorContrastStrength;\n";
    if (o.vibrancy) fs += "uniform float uVibrancyStrength;\n";
    if (o.pouli && o.pouliExponent) fs += "uniform float uPouliSaturationExponent;\n";
    if (o.vignette) fs += "uniform vec2 uVignetteRange;\nuniform vec4 uVignetteTexture;\n";
    if (o.split) fs += "uniform vec4 uSplit;\n";
    fs += "varying vec2 vTexture0;\n";
    // Global initialisers must be constant in this shading language, so the two photo-filter
    // values derived from a uniform are written as expressions.
    if (o.photoFilter) {
        fs += "#define photoFilterK0 (2.0 - uPhotoFilterColor)\n";
        fs += "#define photoFilterK1 (uPhotoFilterColor - 1.0)\n";
    }
}

void curves(const ColorAdjustmentOptions& o, std::string& fs) {
    const bool luminance = luminanceNeeded(o);
    // Luminance, the effect blend and the Pouli step decode colours to linear light; the last two
    // and the gray path also encode them again, which the next line covers.
    if (luminance || o.effect || o.pouli) fs += "\n" + nonlinearToLinearToneCurveVec3Source(false, false);
    if (o.effect || o.grayPath() || o.pouli) fs += "\n" + linearToNonlinearToneCurveVec3Source();
    // The gray path also converts a single float: caColorModifiedWithGray() decodes gray by
    // itself, through the float overload of the curve.
    if (o.grayPath()) {
        fs += "\n" + nonlinearToLinearToneCurveFloatSource();
        fs += "\n" + linearToNonlinearToneCurveFloatSource(false);
    } else if (luminance) {
        // rgbToNonlinearY encodes its result with the float curve: every user of the luminance
        // function needs it, a tone map of the gray kinds included.
        fs += "\n" + linearToNonlinearToneCurveFloatSource(false);
    }
}

std::string toneMapFunction(ToneMapKind kind) {
    std::string f = "vec3 caToneMap(vec3 c0)\n{\n";
    // Each channel's value is the horizontal position in the table, read at mid-height: c0.r =
    // 0.25 fetches the red entry a quarter of the way along.
    const std::string perChannel =
        "    vec3 m = vec3(texture2D(img2, vec2(c0.r, 0.5)).r, texture2D(img2, vec2(c0.g, 0.5)).g, "
        "texture2D(img2, vec2(c0.b, 0.5)).b);\n";
    switch (kind) {
        case ToneMapKind::PerChannel:
            f += perChannel;
            f += "    return mix(c0, m, uToneMapStrength);\n";
            break;
        // Maps the channels first and then reduces the result to gray.
        case ToneMapKind::Willow:
            f += perChannel;
            f += "    float g = rgbToNonlinearY(m);\n";
            f += "    return mix(c0, vec3(g, g, g), uToneMapStrength);\n";
            break;
        // Reduces to gray first, then sends that one value through the table's red channel.
        case ToneMapKind::Inkwell:
            f += "    float g = rgbToNonlinearY(c0);\n";
            f += "    float m = texture2D(img2, vec2(g, 0.5)).r;\n";
            f += "    return mix(c0, vec3(m, m, m), uToneMapStrength);\n";
            break;
        // Uses the table in two dimensions: the channel picks the column and the pixel's luminance
        // the row.
        case ToneMapKind::Gotham:
            f += "    float g = rgbToNonlinearY(c0);\n";
            f += "    vec3 m = vec3(texture2D(img2, vec2(c0.r, g)).r, texture2D(img2, vec2(c0.g, g)).g, "
                 "texture2D(img2, vec2(c0.b, g)).b);\n";
            f += "    return mix(c0, m, uToneMapStrength);\n";
            break;
    }
    f += "}\n";
    return f;
}

// GLSL functions must be written before they are called, so the shared conversions come ahead of
// the adjustments that use them.
void functions(const ColorAdjustmentOptions& o, std::string& fs) {
    if (luminanceNeeded(o)) fs += "\n" + rgbToNonlinearYSource(kSRGB, true, kD65);
    if (o.grayPath()) fs += "\n" + xyzToXYZWithModifiedYSource();
    if (o.exponentialSaturation) fs += "\n" + rgbToHSVSource() + "\n" + hsvToRGBSource();
    if (o.pouli) fs += "\n" + colorCorrectionMethodPouliSource(o.pouliExponent);
    // Blends in linear light: strength 0 gives the original and 1 gives the processed colour.
    if (o.effect) {
        fs +=
            "\nvec3 caEffect(vec3 cOriginal, vec3 c0)\n{\n"
            "    return linearToNonlinearToneCurve(mix(nonlinearToLinearToneCurve(cOriginal), "
            "nonlinearToLinearToneCurve(c0), uEffectStrength));\n}\n";
    }
    if (o.grayscale) {
        fs +=
            "\nvec3 caGrayscale(vec3 c0)\n{\n    float g = rgbToNonlinearY(c0);\n    return vec3(g, g, "
            "g);\n}\n";
    }
    if (o.toneMap) fs += "\n" + toneMapFunction(o.toneMapKind);
    // An overlay blend with a fixed filter colour whose blue is 0. Red 0.25 becomes 0.25 * 1.85098
    // = 0.463; blue below 0.5 becomes 0, and 0.75 becomes 0.5. The two halves meet at 0.5, so
    // there is no step in tone.
    if (o.temperature) {
        fs +=
            "\nvec3 caTemperature(vec3 c0)\n{\n"
            "    vec2 warmingFilter85 = 2.0 * vec2(0.925490, 0.5411);\n"
            "    vec2 k0 = 2.0 - warmingFilter85;\n"
            "    vec2 k1 = warmingFilter85 - 1.0;\n"
            "    vec3 a = step(0.5, c0);\n"
            "    vec3 p;\n"
            "    p.rg = (1.0 - a.rg) * (c0.rg * warmingFilter85) + a.rg * (k0 * c0.rg + k1);\n"
            "    p.b = a.b * (2.0 * c0.b - 1.0);\n"
            "    return mix(c0, p, uTemperature);\n}\n";
    }
    // The same overlay, with the uniform standing where the doubled filter colour stood above. A
    // component of 1.0 therefore leaves its channel unchanged, not 0.5.
    if (o.photoFilter) {
        fs +=
            "\nvec3 caPhotoFilter(vec3 c0)\n{\n"
            "    vec3 a = step(0.5, c0);\n"
            "    vec3 p = (1.0 - a) * (c0 * uPhotoFilterColor) + a * (photoFilterK0 * c0 + photoFilterK1);\n"
            "    return mix(c0, p, uPhotoFilterStrength);\n}\n";
    }
    if (o.shadows || o.highlights) {
        fs += "\nfloat caShadowsHighlights(float gray)\n{\n";
        fs += shadowsHighlightsSource(o.shadows, o.highlights, "gray", "gray", "gray", o.shadowsWidth,
                                      o.highlightsWidth);
        fs += "    return gray;\n}\n";
    }
    if (yuan(o)) fs += "\n" + yuanShadowsHighlightsSource(o.yuanShadows, o.yuanHighlights, false);
    // The uniform chooses between scaling and a power: gray 0.25 with strength 0.5 becomes 0.125
    // when it is 0, and 0.5 otherwise.
    if (o.exponentialBrightness) {
        fs +=
            "\nfloat caExponentialBrightness(float gray)\n{\n"
            "    if (uExponentialBrightness == 0.0)\n"
            "        return gray * uExponentialBrightnessStrength;\n"
            "    return pow(gray, uExponentialBrightnessStrength);\n}\n";
    }
    // Replaces the luminance in XYZ and converts back, so brightness changes without treating the
    // channels separately. The matrices are written inside the function body, and the colour
    // multiplies them from the left as a row vector; swapping the operands would transpose the
    // conversion. Values above 1 are cut before encoding.
    if (o.grayPath()) {
        fs += "\nvec3 caColorModifiedWithGray(vec3 c0, float gray)\n{\n";
        fs += linearRGBToXYZSource();
        fs += xyzToLinearRGBSource();
        fs +=
            "    gray = nonlinearToLinearToneCurve(gray);\n"
            "    vec3 c = nonlinearToLinearToneCurve(c0);\n"
            "    vec3 xyz = c * linearRGBToXYZ;\n"
            "    xyz = xyzToXYZWithModifiedY(xyz, gray);\n"
            "    c = xyz * xyzToLinearRGB;\n"
            "    c = min(c, vec3(1.0));\n"
            "    return linearToNonlinearToneCurve(c);\n}\n";
    }
    // Strength 0 gives gray, 1 leaves the colour alone, and more than 1 pushes it further from
    // gray.
    if (o.saturation) {
        fs +=
            "\nvec3 caSaturation(vec3 c0)\n{\n"
            "    float i = rgbToNonlinearY(c0);\n"
            "    return mix(vec3(i, i, i), c0, uSaturationStrength);\n}\n";
    }
    // A strength below 1 raises saturation: 0.25 to the power 0.5 is 0.5. Grays, at 0, stay gray
    // for any positive strength.
    if (o.exponentialSaturation) {
        fs +=
            "\nvec3 caExponentialSaturation(vec3 c0)\n{\n"
            "    vec3 hsv = rgbToHSV(c0);\n"
            "    hsv.y = pow(hsv.y, uExponentialSaturationStrength);\n"
            "    return hsvToRGB(hsv);\n}\n";
    }
    // A positive strength makes the mix amount negative, which moves channels away from the
    // largest one. For (0.8, 0.5, 0.2) at strength 0.5 the amount is -0.45, so red stays at 0.8
    // and green drops to 0.365. A gray has its maximum at its average and barely changes.
    if (o.vibrancy) {
        fs +=
            "\nvec3 caVibrancy(vec3 c0)\n{\n"
            "    float average = 0.333333 * (c0.r + c0.g + c0.b);\n"
            "    float m = max(c0.r, max(c0.g, c0.b));\n"
            "    float amount = (m - average) * (-uVibrancyStrength * 3.0);\n"
            "    return mix(c0, vec3(m, m, m), amount);\n}\n";
    }
    // uVignetteTexture offsets (xy) and scales (zw) the coordinates before the distance to the
    // centre is measured. The range's x must be below its y, since smoothstep() is undefined
    // otherwise.
    if (o.vignette) {
        fs +=
            "\nvec3 caVignette(vec3 c0)\n{\n"
            "    float d = distance(vec2(0.5, 0.5), uVignetteTexture.xy + vTexture0 * uVignetteTexture.zw);\n"
            "    float t = smoothstep(uVignetteRange.x, uVignetteRange.y, d);\n";
        // At full strength the black form keeps 7 percent of the colour (1 - 0.93), while the
        // other form reaches pure white.
        fs += o.vignetteBlack ? "    return c0 * (-0.93 * t + 1.0);\n}\n"
                              : "    return (1.0 - t) * c0 + t;\n}\n";
    }
    // uSplit holds a point in window pixels and a normal; the side the normal points to, border
    // included, shows the original. With (100, 0, 1, 0), pixels from x = 100 rightwards are
    // unadjusted.
    if (o.split) {
        fs +=
            "\nvec3 caSplit(vec3 cOriginal, vec3 c0)\n{\n"
            "    float o = step(0.0, dot(gl_FragCoord.xy - uSplit.xy, uSplit.zw));\n"
            "    return (1.0 - o) * c0 + o * cOriginal;\n}\n";
    }
}

void mainFunction(const ColorAdjustmentOptions& o, std::string& fs) {
    fs += "\nvoid main()\n{\n";
    fs += o.framebufferFetch ? "    vec3 c0 = gl_LastFragData[0].rgb;\n"
                             : "    vec3 c0 = texture2D(img0, vTexture0).rgb;\n";
    // The original must be captured before the first adjustment, because without the post case it
    // is simply c0 at this point.
    if (o.sourceNeeded())
        fs +=
            o.post ? "    vec3 cOriginal = texture2D(img1, vTexture0).rgb;\n" : "    vec3 cOriginal = c0;\n";
    if (o.effect) fs += "    c0 = caEffect(cOriginal, c0);\n";
    // Grayscale runs either here, so that later steps can tint the result, or near the end, where
    // it removes their colour.
    if (o.grayscale && !o.grayscaleAtEnd) fs += "    c0 = caGrayscale(c0);\n";
    if (o.toneMap) fs += "    c0 = caToneMap(c0);\n";
    if (o.temperature) fs += "    c0 = caTemperature(c0);\n";
    if (o.photoFilter) fs += "    c0 = caPhotoFilter(c0);\n";
    // From here to caColorModifiedWithGray() the steps change only gray, each starting from the
    // previous result; c0 keeps its old brightness until then.
    if (o.grayPath()) fs += "    float gray = rgbToNonlinearY(c0);\n";
    if (o.shadows || o.highlights) fs += "    gray = caShadowsHighlights(gray);\n";
    if (yuan(o)) fs += "    gray = yuanShadowsHighlights(gray);\n";
    // Exposure counts in stops: +1 doubles gray, so 0.3 becomes 0.6.
    if (o.exposure) fs += "    gray = gray * pow(2.0, uExposure);\n";
    if (o.exponentialBrightness) fs += "    gray = caExponentialBrightness(gray);\n";
    // Contrast pivots on 0.5: at strength 1.2, gray 0.7 becomes 0.74 and 0.5 stays put.
    if (o.luminanceContrast) fs += "    gray = mix(0.5, gray, uLuminanceContrastStrength);\n";
    if (o.grayPath()) fs += "    c0 = caColorModifiedWithGray(c0, gray);\n";
    if (o.saturation) fs += "    c0 = caSaturation(c0);\n";
    if (o.exponentialSaturation) fs += "    c0 = caExponentialSaturation(c0);\n";
    if (o.colorContrast)
        fs += "    c0 = clamp(mix(vec3(0.5, 0.5, 0.5), c0, uColorContrastStrength), 0.0, 1.0);\n";
    if (o.vibrancy) fs += "    c0 = caVibrancy(c0);\n";
    if (o.pouli) fs += "    c0 = colorCorrectionMethodPouli(cOriginal, c0);\n";
    if (o.grayscale && o.grayscaleAtEnd) fs += "    c0 = caGrayscale(c0);\n";
    if (o.vignette) fs += "    c0 = caVignette(c0);\n";
    // The split comes last so that its original side escapes every step above, the vignette
    // included.
    if (o.split) fs += "    c0 = caSplit(cOriginal, c0);\n";
    fs += "    gl_FragColor = vec4(c0, 1.0);\n}\n";
}

}  // namespace

// A new adjustment flag must be listed here; set alone, it would otherwise give an empty source
// and no program.
bool ColorAdjustmentOptions::any() const {
    return effect || toneMap || temperature || photoFilter || shadows || highlights || yuanShadows ||
           yuanHighlights || exposure || exponentialBrightness || luminanceContrast || saturation ||
           exponentialSaturation || colorContrast || vibrancy || pouli || grayscale || vignette || split;
}

// Must name each option whose step in main() touches gray, because that variable is declared only
// when this is true.
bool ColorAdjustmentOptions::grayPath() const {
    return shadows || highlights || yuanShadows || yuanHighlights || exposure || exponentialBrightness ||
           luminanceContrast;
}

// These three are the steps that take cOriginal as an argument.
bool ColorAdjustmentOptions::sourceNeeded() const {
    return effect || split || pouli;
}

std::string colorAdjustmentFragmentSource(const ColorAdjustmentOptions& options) {
    // With nothing to adjust the text is empty rather than a plain copy shader.
    if (!options.any()) return {};
    std::string fs;
    declarations(options, fs);
    curves(options, fs);
    functions(options, fs);
    mainFunction(options, fs);
    return fs;
}

namespace {

// The sampler units the stage program reads, bit N for unit N.
unsigned stageUnits(const ColorAdjustmentOptions& o) {
    using Images = HM::Graphics::CTypedProgram::Images;
    if (o.framebufferFetch) return o.toneMap ? Images::bitsOf({2}) : 0u;
    // The test declarations() makes for img1, repeated so that unit 1 is listed when that sampler
    // is in the text.
    const bool source = o.post && o.sourceNeeded();
    if (source && o.toneMap) return Images::bitsOf({0, 1, 2});
    if (source) return Images::bitsOf({0, 1});
    if (o.toneMap) return Images::bitsOf({0, 2});
    return Images::bitsOf({0});
}

}  // namespace

// Each uniform gets the same condition under which declarations() writes it; the Pouli exponent
// needs both of its flags. The two lists must change together.
ColorAdjustmentProgram::ColorAdjustmentProgram(bool targetReadsByCopy, const ColorAdjustmentOptions& o)
    : CTypedProgram(targetReadsByCopy),
      images(*this, stageUnits(o)),
      effectStrength(*this, "uEffectStrength", o.effect),
      toneMapStrength(*this, "uToneMapStrength", o.toneMap),
      temperature(*this, "uTemperature", o.temperature),
      photoFilterStrength(*this, "uPhotoFilterStrength", o.photoFilter),
      photoFilterColor(*this, "uPhotoFilterColor", o.photoFilter),
      shadowsStrength(*this, "uShadowsStrength", o.shadows),
      highlightsStrength(*this, "uHighlightsStrength", o.highlights),
      yuanShadowsStrength(*this, "uYuanShadowsStrength", o.yuanShadows),
      yuanHighlightsStrength(*this, "uYuanHighlightsStrength", o.yuanHighlights),
      exposure(*this, "uExposure", o.exposure),
      exponentialBrightness(*this, "uExponentialBrightness", o.exponentialBrightness),
      exponentialBrightnessStrength(*this, "uExponentialBrightnessStrength", o.exponentialBrightness),
      luminanceContrastStrength(*this, "uLuminanceContrastStrength", o.luminanceContrast),
      saturationStrength(*this, "uSaturationStrength", o.saturation),
      exponentialSaturationStrength(*this, "uExponentialSaturationStrength", o.exponentialSaturation),
      colorContrastStrength(*this, "uColorContrastStrength", o.colorContrast),
      vibrancyStrength(*this, "uVibrancyStrength", o.vibrancy),
      pouliSaturationExponent(*this, "uPouliSaturationExponent", o.pouli && o.pouliExponent),
      vignetteRange(*this, "uVignetteRange", o.vignette),
      vignetteTexture(*this, "uVignetteTexture", o.vignette),
      split(*this, "uSplit", o.split) {}

ColorAdjustmentProgram* buildColorAdjustmentProgram(ProgramSlot* slot,
                                                    const ColorAdjustmentOptions& options) {
    // Empty options are refused before the slot is touched, so it stays free. On success no
    // adjustment strength has been set here; the caller sets those before drawing.
    if (slot == nullptr || *slot != nullptr || !options.any()) return nullptr;
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    texts.fragment = colorAdjustmentFragmentSource(options);
    return builder::typedProgramInSlot<ColorAdjustmentProgram>(slot, texts, options);
}

}  // namespace shaders
