// The engine's own small programs, written here as literal text: the plain copies, the mix of
// two pictures by a mask, and the compositing, masking and conversion programs. Their texts follow
// the precision, the white point and the varying budget alone, which make their keys; a group's
// texts are written only when one of its members has no program for its key. Programs marked "fetch" read the
// target's current colour (gl_LastFragData) and draw onto it instead of sampling it.
#include "engine/passes/LiteralPrograms.h"

#include <string>
#include <vector>

#include "engine/FullScreenPass.h"
#include "engine/LayerPass.h"
#include "engine/ProgramCache.h"
#include "shaders/BuilderText.h"
#include "shaders/ColorSpaceSources.h"
#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquigglePrograms.h"
#include "shaders/ToneCurveSnippets.h"

using namespace HM::Graphics;

namespace engine::passes {

// White point and budget are held constant because no copy text splices them in, so a change of
// either leaves these keys as they were.
LiteralKey copyKey(shaders::Precision precision) {
    return {precision, shaders::WhitePoint::D50, 0};
}

// The budget counts because buildMaskMixProgram passes it to declareTapVaryings1D. The white point
// is a constant, as the mix computes no luminance.
LiteralKey maskMixKey(int budget, shaders::Precision precision) {
    return {precision, shaders::WhitePoint::D50, budget};
}

// One key serves the whole group, so a new white point gives a new key even to programs such as
// Invert whose text does not use it. The budget stays 0 because no text of the group depends on
// it.
LiteralKey compositeKey(shaders::WhitePoint white, shaders::Precision precision) {
    return {precision, white, 0};
}

}  // namespace engine::passes

namespace {

using engine::passes::LiteralKey;

// Picks the vertex shader and, through fragmentText, the varyings declared to match it: one for
// Screen and Quad, two for Dual, none for Position. A body may read only the varyings of its own
// kind.
enum class Vertex {
    Screen,    // vTexture0 follows the screen position
    Quad,      // vTexture0 follows the quad position
    Dual,      // vTexture0 the screen position, vTexture1 the quad position
    Position,  // no texture coordinate
};

// Must stay in step with the varyings that fragmentText declares: a varying that a fragment shader
// reads but its vertex shader does not write fails at link time.
const std::string& vertexText(Vertex kind, int precision) {
    switch (kind) {
        case Vertex::Quad:
            return shaders::defaultVertexShader(precision);
        case Vertex::Dual:
            return shaders::dualTextureVertexShader(precision);
        case Vertex::Position:
            return shaders::positionOnlyVertexShaderSource(precision);
        case Vertex::Screen:
        default:
            return shaders::defaultVertexShaderSource(precision);
    }
}

// The sRGB encoding curve in its vec3 form.
const char* const kEncodeCurve =
    "vec3 linearToNonlinearToneCurve3(vec3 linear)\n"
    "{\n"
    "    return mix(linear * 12.92, 1.055 * pow(linear, vec3(0.416667)) - 0.055, step(0.0031308, linear));\n"
    "}\n";

// One program as data; fragmentText joins the pieces into the shader. The tables below fill it by
// position, so a field that is moved or inserted here shifts the meaning of their entries.
struct LiteralProgram {
    ProgramEntry entry;
    Vertex vertex;
    // A body that reads gl_LastFragData needs this set, since it is what puts the extension line
    // into the text.
    bool fetch;
    // Sampler precisions, "img0", "img1", ... in order; empty for none.
    std::vector<const char*> samplers;
    std::string uniforms;   // declarations
    std::string functions;  // spliced before main
    std::string body;       // statements of main
};

// The order of the pieces matters. GLSL ES wants the extension line ahead of all other code, and
// the default float precision has to stand before the first float in the uniforms, varyings and
// functions.
std::string fragmentText(const LiteralProgram& p, int precision) {
    std::string text;
    if (p.fetch) text += "#extension GL_EXT_shader_framebuffer_fetch : require\n";
    text += "precision ";
    text += shaders::precisionQualifier(precision);
    text += " float;\n";
    // The position in the list becomes the number in the name: {"lowp", "lowp"} declares img0 and
    // img1, and an empty list declares no sampler.
    for (std::size_t i = 0; i < p.samplers.size(); ++i)
        text += "uniform " + std::string(p.samplers[i]) + " sampler2D img" + std::to_string(i) + ";\n";
    text += p.uniforms;
    // Position gets no varying, so its bodies either take their coordinate from the target's
    // colour, as GradientMapLookup does, or sample nothing, as SwapRedBlue does.
    if (p.vertex == Vertex::Screen || p.vertex == Vertex::Quad) text += "varying vec2 vTexture0;\n";
    if (p.vertex == Vertex::Dual) text += "varying vec2 vTexture0;\nvarying vec2 vTexture1;\n";
    // Placed after the uniforms and varyings and before main, so that main can call the functions
    // without prototypes.
    text += p.functions;
    text += "\nvoid main()\n{\n";
    text += p.body;
    text += "}\n";
    return text;
}

// What the literal texts are written from: the precision, and the white point and varying budget
// some of them splice in.
constexpr char kLiteralText = 0;

// The check for a missing program and the store of a new one both come through here, so they form
// the same key from the same parts. The result is a reference because the builders fill the slot
// through its address.
ProgramCache::Slot& literalSlot(ProgramCache& cache, ProgramEntry label, const LiteralKey& key) {
    return cache.slot(engine::ProgramKey::of(label, &kLiteralText, key.precision, key.white, key.budget));
}

// Finds the program of each label; true when one of them has none yet (its group is written then).
bool anyLiteralMissing(ProgramCache& cache, std::initializer_list<ProgramEntry> labels,
                       const LiteralKey& key) {
    // The look-up stands on the left of the || so that it runs for every label. With missing on
    // the left, the first label without a program would end the look-ups, and the later labels
    // would not be asked for under this key.
    bool missing = false;
    for (ProgramEntry label : labels) missing = literalSlot(cache, label, key) == nullptr || missing;
    return missing;
}

// Once one member of a group is missing this runs for all of them, so it also meets slots that
// already hold a program.
void build(ProgramCache& cache, const LiteralProgram& p, const LiteralKey& key) {
    const int precision = shaders::precisionIndexOf(key.precision);
    using E = ProgramEntry;
    // Tells the program object which uniforms its text has. The image bits follow the sampler
    // count: none gives 0, one gives 1, two give 3. The two flags are matched by label, not read
    // from the text, so another program that declares uLayerStrength or uBackgroundGray has to be
    // added here too.
    const shaders::builder::LiteralTextProgram::Declares declares{
        .images = (1u << p.samplers.size()) - 1u,
        .layerStrength = p.entry == E::LayerBlend || p.entry == E::LayerBlendWithFeatureMask,
        .backgroundGray = p.entry == E::AlphaWithBackgroundGray};
    shaders::builder::typedProgramInSlot<shaders::builder::LiteralTextProgram>(
        &literalSlot(cache, p.entry, key), {vertexText(p.vertex, precision), fragmentText(p, precision)},
        declares);
}

}  // namespace

namespace engine::passes {

// Works on the three programs as one group: if one is missing under the key, the texts of all
// three are written.
void buildCopyPrograms(const ProgramBuild& b) {
    using E = ProgramEntry;
    ProgramCache& programCache = b.programCache;
    const LiteralKey key = copyKey(programCache.precision);
    // Leaving here also skips the reset of the gray at the end, so a value set since the last
    // build is kept.
    if (!anyLiteralMissing(programCache, {E::CopyLowp, E::AlphaWithBackgroundGray, E::CopyMediump}, key))
        return;
    // The two copies have the same body but not the same coordinate: CopyLowp samples by quad
    // position and CopyMediump by screen position, so their results differ when the quad does not
    // fill the target.
    const std::vector<LiteralProgram> group = {
        {ProgramEntry::CopyLowp,
         Vertex::Quad,
         false,
         {"lowp"},
         "",
         "",
         "    gl_FragColor = texture2D(img0, vTexture0);\n"},
        {ProgramEntry::AlphaWithBackgroundGray,
         Vertex::Screen,
         false,
         {"lowp"},
         "uniform float uBackgroundGray;\n",
         "",
         "    gl_FragColor = vec4(texture2D(img0, vTexture0).a, uBackgroundGray, 0.0, 0.0);\n"},
        {ProgramEntry::CopyMediump,
         Vertex::Screen,
         false,
         {"mediump"},
         "",
         "",
         "    gl_FragColor = texture2D(img0, vTexture0);\n"},
    };
    for (const LiteralProgram& p : group) build(programCache, p, key);
    // Gives the uniform a defined value before the first draw; the pointer is tested because the
    // look-up can yield null.
    if (auto* alpha =
            programCache.programAs<shaders::builder::LiteralTextProgram>(E::AlphaWithBackgroundGray))
        alpha->backgroundGray.set(0.0f);
}

// Written outside the LiteralProgram tables because its varyings come from declareTapVaryings1D
// and depend on the budget, which fragmentText knows nothing about.
void buildMaskMixProgram(const ProgramBuild& b) {
    const LiteralKey key = maskMixKey(b.varyingBudget, b.programCache.precision);
    // The same reference serves the test below and the store at the end, so the key is formed
    // once.
    ProgramCache::Slot& slot = literalSlot(b.programCache, ProgramEntry::MaskMix, key);
    if (slot != nullptr) return;
    const int precision = shaders::precisionIndexOf(key.precision);
    std::string fragment = "precision ";
    fragment += shaders::precisionQualifier(precision);
    fragment +=
        " float;\n"
        "uniform lowp sampler2D img0;\n"
        "uniform lowp sampler2D img1;\n"
        "uniform mediump sampler2D img2;\n";
    // Appends to the text, so it has to run between the samplers and main. It must provide
    // vTexture0, which all three samples read.
    shaders::declareTapVaryings1D(1, false, key.budget, fragment);
    // A linear mix by the red of img2: m = 0 gives img0, m = 1 gives img1, and m = 0.25 gives
    // three quarters of img0 and one quarter of img1. Alpha is mixed in the same way as the
    // colour.
    fragment +=
        "\nvoid main()\n{\n"
        "    vec4 c0 = texture2D(img0, vTexture0);\n"
        "    vec4 c1 = texture2D(img1, vTexture0);\n"
        "    float m = texture2D(img2, vTexture0).r;\n"
        "    gl_FragColor = c0 + m * (c1 - c0);\n"
        "}\n";
    // The value 7 is binary 111, one bit for each of img0, img1 and img2; a sampler added to the
    // text needs its bit here.
    shaders::builder::typedProgramInSlot<shaders::builder::LiteralTextProgram>(
        &slot, {shaders::defaultVertexShaderSource(precision), fragment},
        shaders::builder::LiteralTextProgram::Declares{.images = 7u});
}

}  // namespace engine::passes

namespace {

// The pieces of text the compositing and conversion programs share.
struct CompositeText {
    std::string decode;      // the sRGB decoding curve
    // An expression without a semicolon, to be spliced into a statement at a point where a vec3
    // named c is already declared.
    std::string luma;        // luma of "c"
    // Reads L, so it can only be spliced in after the line that declares L.
    std::string lumaOfLast;  // luma of the target's colour "L"
    // A body that starts with this line needs fetch set. The I0 line below instead needs a first
    // sampler and a vertex kind that supplies vTexture0.
    const char* L = "    vec4 L = gl_LastFragData[0];\n";
    const char* I0 = "    vec4 I0 = texture2D(img0, vTexture0);\n";
};

// Only the two luma expressions depend on the white point. L and I0 are left out of the list and
// keep their default initialisers.
CompositeText compositeText(shaders::WhitePoint white) {
    return {shaders::nonlinearToLinearToneCurveVec3Source(false, false),
            shaders::luminanceExpressionSource(0, 0, white, "c", ""),
            shaders::luminanceExpressionSource(0, 0, white, "L.rgb", "")};
}

// Layer and mask compositing onto the target.
std::vector<LiteralProgram> maskPrograms(const CompositeText& t) {
    // DarkenByMaskGreen keeps the target where green is 1 and turns it opaque black where green is
    // 0; with green 0.25 a target red of 0.8 becomes 0.2. AlphaTimesGreen and
    // AlphaTimesInverseGreen split the alpha between them: 0.8 with the same green gives 0.2 and
    // 0.6.
    const char* L = t.L;
    // LayerBlendWithFeatureMask multiplies three weights: alpha 0.8, strength 0.5 and mask 0.5
    // move the target 0.2 of the way to the layer colour. If one weight is 0 the target's colour
    // stays, but its alpha is still written as 1.
    const char* I0 = t.I0;
    return {
        {ProgramEntry::DarkenByMaskGreen,
         Vertex::Screen,
         true,
         {"lowp"},
         "",
         "",
         std::string(L) + I0 + "    gl_FragColor = mix(L, vec4(0.0, 0.0, 0.0, 1.0), 1.0 - I0.g);\n"},
        {ProgramEntry::AlphaTimesInverseGreen,
         Vertex::Screen,
         true,
         {"lowp"},
         "",
         "",
         std::string(L) + I0 + "    gl_FragColor = vec4(L.rgb, L.a * (1.0 - I0.g));\n"},
        {ProgramEntry::AlphaTimesGreen,
         Vertex::Screen,
         true,
         {"lowp"},
         "",
         "",
         std::string(L) + I0 + "    gl_FragColor = vec4(L.rgb, L.a * I0.g);\n"},
        {ProgramEntry::LayerBlend,
         Vertex::Screen,
         true,
         {"lowp"},
         "uniform float uLayerStrength;\n",
         "",
         std::string(L) + I0 + shaders::layerBlendStatement()},
        {ProgramEntry::Invert,
         Vertex::Screen,
         false,
         {"lowp"},
         "",
         "",
         std::string(I0) + "    gl_FragColor = vec4(1.0) - I0;\n"},
        {ProgramEntry::LayerBlendWithFeatureMask,
         Vertex::Dual,
         true,
         {"lowp", "lowp"},
         "uniform float uLayerStrength;\n",
         "",
         std::string(L) + I0 +
             "    float featureMask = texture2D(img1, vTexture1).r;\n"
             "    gl_FragColor = vec4(mix(L.rgb, I0.rgb, I0.a * uLayerStrength * featureMask), 1.0);\n"},
        {ProgramEntry::AlphaTimesFeatureRed,
         Vertex::Quad,
         true,
         {"lowp"},
         "",
         "",
         std::string(L) + "    float f = texture2D(img0, vTexture0).r;\n"
                          "    float a = L.a * f;\n"
                          "    gl_FragColor = vec4(a, a, a, a);\n"},
        {ProgramEntry::AlphaTimesRed,
         Vertex::Screen,
         true,
         {"lowp"},
         "",
         "",
         std::string(L) + I0 + "    gl_FragColor = vec4(L.rgb, L.a * I0.r);\n"},
    };
}

// The gradient-map lookup and the colour conversions built with the compositing group.
std::vector<LiteralProgram> conversionPrograms(const CompositeText& t, shaders::WhitePoint white) {
    // GradientMapLookup uses the target's red as the horizontal coordinate and the middle of the
    // texture as the vertical one, so the gray value must already be in the target's red when it
    // is drawn.
    const char* L = t.L;
    const char* I0 = t.I0;
    // Linearise and LinearLuminance splice this in. In the latter it goes ahead of the luminance
    // function, and that order should stay, because GLSL wants a function declared before it is
    // called.
    const std::string& decode = t.decode;
    return {
        {ProgramEntry::GradientMapLookup,
         Vertex::Position,
         true,
         {"lowp"},
         "",
         "",
         std::string(L) + "    gl_FragColor = vec4(texture2D(img0, vec2(L.r, 0.5)).rgb, 1.0);\n"},
        {ProgramEntry::Linearise,
         Vertex::Screen,
         false,
         {"lowp"},
         "",
         decode,
         std::string(I0) + "    gl_FragColor = vec4(nonlinearToLinearToneCurve(I0.rgb), 1.0);\n"},
        {ProgramEntry::LinearLuminance,
         Vertex::Screen,
         false,
         {"lowp"},
         "",
         decode + shaders::rgbToLinearYSource(0, true, white),
         std::string(I0) + "    gl_FragColor = vec4(rgbToLinearY(I0.rgb), 0.0, 0.0, 0.0);\n"},
        {ProgramEntry::SwapRedBlue,
         Vertex::Position,
         true,
         {},
         "",
         "",
         std::string(L) + "    gl_FragColor = L.bgra;\n"},
        {ProgramEntry::MaskGreenAsGray,
         Vertex::Screen,
         true,
         {"lowp"},
         "",
         "",
         std::string(I0) + "    float g = I0.g;\n    gl_FragColor = vec4(g, g, g, 1.0);\n"},
        {ProgramEntry::DisplayColorWithLightness,
         Vertex::Screen,
         false,
         {"mediump"},
         "",
         std::string(kEncodeCurve) + shaders::rgbToLXXSource(0, false, white),
         std::string(I0) + "    vec3 c = I0.rgb;\n"
                           "    gl_FragColor = vec4(linearToNonlinearToneCurve3(c), rgbToLXX(c));\n"},
        {ProgramEntry::MaskGreenIntoAll,
         Vertex::Screen,
         false,
         {"lowp"},
         "",
         "",
         std::string(I0) + "    float a = I0.g;\n    gl_FragColor = vec4(a, a, a, a);\n"},
    };
}

// The display colour with its luma, and the shade restoration.
std::vector<LiteralProgram> displayPrograms(const CompositeText& t) {
    // DisplayColorWithLuma takes its luma from c after encoding, whereas DisplayColorWithLightness
    // takes its lightness from the linear c. Both put the value into alpha, so the two alphas are
    // not interchangeable.
    const char* L = t.L;
    const char* I0 = t.I0;
    const std::string& luma = t.luma;
    // ShadeRestoration scales the target's colour by the new gray over its own luma: gc = 0.6 and
    // go = 0.3 give a factor of 2, so a red of 0.4 becomes 0.8 and one of 0.7 is clamped to 1. The
    // floor of 0.5 / 255 avoids a division by zero on black. The alpha is the luma after clamping.
    const std::string& lumaOfLast = t.lumaOfLast;
    return {
        {ProgramEntry::DisplayColorWithLuma,
         Vertex::Screen,
         false,
         {"mediump"},
         "",
         kEncodeCurve,
         std::string(I0) + "    vec3 c = linearToNonlinearToneCurve3(I0.rgb);\n    gl_FragColor = vec4(c, " +
             luma + ");\n"},
        {ProgramEntry::ShadeRestoration,
         Vertex::Screen,
         true,
         {"lowp"},
         "",
         "",
         std::string(L) + I0 +
             "    float gc = I0.r;\n"
             "    float go = " +
             lumaOfLast +
             ";\n"
             "    vec3 c = clamp((gc / max(go, 0.5 / 255.0)) * L.rgb, 0.0, 1.0);\n"
             "    gl_FragColor = vec4(c, " +
             luma + ");\n"},
    };
}

}  // namespace

namespace engine::passes {

// The two groups share a key but are checked separately, so a gap in one does not cause the
// other's texts to be written again.
void buildCompositePrograms(const ProgramBuild& b) {
    using E = ProgramEntry;
    ProgramCache& programCache = b.programCache;
    const shaders::WhitePoint white = shaders::whitePointOf(b.whitePoint);
    const LiteralKey key = compositeKey(white, programCache.precision);
    // Has to list the eight entries of maskPrograms and the seven of conversionPrograms. An entry
    // left out would not trigger a build when it alone is missing.
    const bool compositingMissing =
        anyLiteralMissing(programCache,
                          {E::DarkenByMaskGreen, E::AlphaTimesInverseGreen, E::AlphaTimesGreen, E::LayerBlend,
                           E::Invert, E::LayerBlendWithFeatureMask, E::AlphaTimesFeatureRed, E::AlphaTimesRed,
                           E::GradientMapLookup, E::Linearise, E::LinearLuminance, E::SwapRedBlue,
                           E::MaskGreenAsGray, E::DisplayColorWithLightness, E::MaskGreenIntoAll},
                          key);
    // Evaluated before the test below rather than inside it, so the display labels are looked up
    // even when the compositing group is already known to be missing.
    const bool displayMissing =
        anyLiteralMissing(programCache, {E::DisplayColorWithLuma, E::ShadeRestoration}, key);
    if (compositingMissing || displayMissing) {
        // Made only when a group needs it, since both groups splice from the same pieces.
        const CompositeText text = compositeText(white);
        if (compositingMissing) {
            for (const LiteralProgram& p : maskPrograms(text)) build(programCache, p, key);
            for (const LiteralProgram& p : conversionPrograms(text, white)) build(programCache, p, key);
            // A starting value of full strength; drawLayerBlend sets the layer's own strength
            // before each of its draws.
            for (ProgramEntry entry : {E::LayerBlend, E::LayerBlendWithFeatureMask})
                if (auto* program = programCache.programAs<shaders::builder::LiteralTextProgram>(entry))
                    program->layerStrength.set(1.0f);
        }
        if (displayMissing) {
            for (const LiteralProgram& p : displayPrograms(text)) build(programCache, p, key);
        }
    }
}

// Blends the layer colour texture onto the composite with the layer's strength: everywhere, and
// through the face-feature mask (bulged where asked) over each known face, eye and mouth.
void drawLayerBlend(const LayerPass& e, IDevice& device, const Layer& layer, bool usesFeatures,
                    bool plainOnly) {
    // The composite is the target and is not bound as a texture, because the literal blend
    // programs read it through gl_LastFragData. The attachment, the framebuffer and the texture
    // bindings stay as set here after the return.
    IFramebufferObject* level0 = e.work.sized.levelFramebuffers[0];
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, e.work.sized.compositeTexture);
    device.framebuffer()->bind(level0);
    // Unit 0 holds the layer colour for the plain draw and for all the placed draws below.
    device.texture()->bind(0, e.work.sized.layerColorTexture);
    const ProgramCache& programs = e.programs.programCache;
    auto* blend = programs.programAs<shaders::builder::LiteralTextProgram>(ProgramEntry::LayerBlend);
    // The full quad is left out in one case only: features are in use, the layer masks by them and
    // the mask is not inverted. The layer then reaches the composite through the placed quads
    // alone.
    if (!usesFeatures || layer.invertFeaturesOn || !layer.maskFeaturesOn) {
        if (blend != nullptr) {
            blend->layerStrength.set(layer.strength);
            blend->modelViewProjection.set(kQuadMatrix);
        }
        drawQuad(device, blend, e.objects.quad);
    }
    // If the full quad was left out above as well, the call draws nothing.
    if (plainOnly) return;
    device.texture()->bind(1, e.lookups.featureMaskPictures[0]);
    // Pairs each switch with its placements and its bulge exponent. The lists are pointed to, not
    // copied, so they must not change during the loop.
    const struct {
        bool on;
        const std::vector<CMatrix4>* placements;
        float bulge;
    } kinds[3] = {{layer.faceOn, &e.faces.facePlacements, layer.faceBulgeExponent},
                  {layer.eyesOn, &e.faces.eyePlacements, layer.eyesBulgeExponent},
                  {layer.mouthOn, &e.faces.mouthPlacements, layer.mouthBulgeExponent}};
    // Each draw blends onto the result of the one before, so overlapping quads add up: two draws
    // of weight 0.5 on the same pixel leave a quarter of the original colour.
    for (const auto& kind : kinds) {
        if (!kind.on) continue;
        for (const CMatrix4& placement : *kind.placements) {
            // Takes auto* because it serves two program classes; both need the members
            // modelViewProjection and layerStrength.
            auto drawPlaced = [&](auto* program) {
                if (program == nullptr) return;
                program->modelViewProjection.set(placement);
                program->layerStrength.set(layer.strength);
                drawQuad(device, program, e.objects.quad);
            };
            // An exact test: only a bulge of zero takes the flat program, and any other value,
            // however small, takes FeatureBulge. If that program is missing the placement is
            // skipped, with no fall back to the flat one.
            if (kind.bulge == 0.0f) {
                drawPlaced(programs.programAs<shaders::builder::LiteralTextProgram>(
                    ProgramEntry::LayerBlendWithFeatureMask));
            } else if (auto* bulge =
                           programs.programAs<shaders::FeatureBulgeProgram>(ProgramEntry::FeatureBulge)) {
                // One program serves faces, eyes and mouths, so the exponent has to be set again
                // before the draw or the previous kind's value would remain.
                bulge->bulgeExponent.set(kind.bulge);
                drawPlaced(bulge);
            }
        }
    }
}

}  // namespace engine::passes
