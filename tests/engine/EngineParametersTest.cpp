// The defaults a new engine holds: every record field against its row of the parameter table
// (parameters/ParameterTable.def, expanded here with the record fields its rows name), and what the
// engine derives from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "engine/ParameterRegistry.h"
#include "engine/passes/Shock.h"
#include "parameters/ParameterId.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace {

// An engine without a graphics device still holds every parameter default.
const MoxelGraphicsController& freshEngine() {
    static MoxelGraphicsController engine;
    return engine;
}

// A field's value and the table's default in the field's own type.
struct Reading {
    double actual;
    double expected;
};
template <class T>
Reading reading(T field, double tableDefault) {
    return {static_cast<double>(field), static_cast<double>(static_cast<T>(tableDefault))};
}

struct FieldCase {
    std::string key;
    Reading reading;
};

// Channel rows give the defaults as Each(Color, Edge, Mask) or, for the switches that start on in
// Layer0 only, Layer0Only(...).
struct ChannelDefaults {
    double values[3];
    bool layer0Only;
};
constexpr ChannelDefaults Each(double color, double edge, double mask) {
    return {{color, edge, mask}, false};
}
constexpr ChannelDefaults Layer0Only(double color, double edge, double mask) {
    return {{color, edge, mask}, true};
}
constexpr unsigned C = 1, E = 2, M = 4;

#define QP_GLOBAL_SPLIT
#define QP_LAYER_SPLIT

std::vector<FieldCase> globalCases(const MoxelGraphicsController& e) {
    std::vector<FieldCase> cases;
#define Field(name) [&](double d) { return reading(parametersOf(e).params.name, d); }
#define Stage(stage, setter, name) [&](double d) { return reading(parametersOf(e).ca##stage.name, d); }
#define QP_GLOBAL(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    cases.push_back({key, (binding)(def)});
#define QP_LAYER(...)
#define QP_CHANNEL(...)
#include "parameters/ParameterTable.def"
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef Field
#undef Stage
    return cases;
}

std::vector<FieldCase> layerCases(const MoxelGraphicsController& e, int layer) {
    std::vector<FieldCase> cases;
    const Layer& l = parametersOf(e).layers[layer];
    const std::string prefix = "Layer" + std::to_string(layer) + " ";
    const auto sub = [&](int channel, const auto& read) -> std::optional<Reading> {
        return channel == 0 ? read(l.color) : channel == 1 ? read(l.edge) : read(l.mask);
    };
    static constexpr const char* kWords[] = {"Color ", "Edge ", "Mask "};
#define QP_GLOBAL(...)
#define Field(name) [&](double d) { return reading(l.name, d); }
#define QP_LAYER(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    cases.push_back({prefix + key, (binding)(def)});
#define QP_CHANNEL(...)
#include "parameters/ParameterTable.def"
#undef QP_LAYER
#undef QP_CHANNEL
#undef Field
#define QP_LAYER(...)
// The field of a sub-layer record, with the default in its type; none when that record lacks it.
#define Field(name)                                                                 \
    [](const auto& s, double d) -> std::optional<Reading> {                         \
        if constexpr (requires { s.name; }) return reading(s.name, d);              \
        return std::nullopt;                                                        \
    }
#define QP_CHANNEL(key, channels, kind, range, test, defaults, text, options, path, effect, aux, binding) \
    for (int c = 0; c < 3; ++c) {                                                                         \
        if (!((channels) & (1u << c))) continue;                                                          \
        const ChannelDefaults d = defaults;                                                               \
        const double expected = d.layer0Only && layer != 0 ? 0.0 : d.values[c];                           \
        const std::string name = prefix + kWords[c] + key;                                                \
        const std::optional<Reading> r =                                                                  \
            sub(c, [&](const auto& s) { return (binding)(s, expected); });                                \
        cases.push_back({name, r.value_or(Reading{-1.0, expected})});                                     \
        if (!r) ADD_FAILURE() << name << " names no field of its sub-layer record";                       \
    }
#include "parameters/ParameterTable.def"
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef Field
    return cases;
}

#undef QP_GLOBAL_SPLIT
#undef QP_LAYER_SPLIT

// Every field a parameter key names holds the table's default: the globals, the colour-adjustment
// stages and, in all six layers, the layer fields and the Color, Edge and Mask sub-layers.
TEST(EngineDefaults, EveryParameterFieldHoldsTheTableDefault) {
    std::vector<FieldCase> cases = globalCases(freshEngine());
    for (int layer = 0; layer < MoxelGraphicsController::kLayerCount; ++layer) {
        for (FieldCase& c : layerCases(freshEngine(), layer)) cases.push_back(std::move(c));
    }
    ASSERT_EQ(cases.size(), parameters::kParameterCount);
    for (const FieldCase& c : cases) EXPECT_EQ(c.reading.actual, c.reading.expected) << c.key;
}

TEST(EngineDefaults, GlobalColours) {
    const EngineParameters& p = parametersOf(freshEngine()).params;
    static_assert(std::is_same_v<decltype(p.skHighPassSigma), double>, "the one double field");
    EXPECT_EQ(p.backgroundColor(), CVector4(1, 1, 1, 1));
    // The three-tone colours: blue shadows, red midtones, green highlights.
    EXPECT_EQ(p.threeToneShadowColor(), CVector3(0, 0, 1));
    EXPECT_EQ(p.threeToneMidtoneColor(), CVector3(1, 0, 0));
    EXPECT_EQ(p.threeToneHighlightColor(), CVector3(0, 1, 0));
}

TEST(EngineDefaults, ColorAdjustmentStages) {
    const MoxelGraphicsController& e = freshEngine();
    EXPECT_EQ(parametersOf(e).caPre.stageIndex, 0);
    EXPECT_EQ(parametersOf(e).caPost.stageIndex, 1);
    EXPECT_EQ(parametersOf(e).caPre.programEntry(), ProgramEntry::CaPre);
    EXPECT_EQ(parametersOf(e).caPost.programEntry(), ProgramEntry::CaPost);
    // Both stages work on this engine's records.
    for (const ColorAdjustmentStage* s : {&parametersOf(e).caPre, &parametersOf(e).caPost}) {
        EXPECT_EQ(s->derived, &derivedOf(e));
        EXPECT_EQ(s->programs, &programsOf(e));
        EXPECT_EQ(s->geometry, &geometryOf(e));
        EXPECT_EQ(s->lookups, &lookupsOf(e));
    }
}

TEST(EngineDefaults, LayersAndSubLayers) {
    const MoxelGraphicsController& e = freshEngine();
    // The shock chains read the settings the three sub-layers share: Color starts with one
    // Baseline shock iteration, Edge and Mask with eight.
    const ::engine::passes::ShockSettings& color = parametersOf(e).layers[1].color;
    const ::engine::passes::ShockSettings& edge = parametersOf(e).layers[1].edge;
    EXPECT_EQ(color.shockIterations, 1);
    EXPECT_EQ(edge.shockIterations, 8);
    EXPECT_EQ(::engine::passes::ShockSettings{}.shockIterations, 8);
    // Exactly two active sub-layers: Layer0 Color and Layer0 Edge.
    EXPECT_EQ(e.activeSubLayerMask(), 0b011u);
}

TEST(EngineDefaults, DerivedDataStartsDirty) {
    const MoxelGraphicsController& e = freshEngine();
    EXPECT_TRUE(derivedOf(e).hueClustersDirty && derivedOf(e).toneTableDirty &&
                derivedOf(e).threeToneLevelsDirty && derivedOf(e).threeToneGradientDirty &&
                derivedOf(e).squiggleSettingsDirty);
    EXPECT_FALSE(derivedOf(e).featureMaskDirty);
    EXPECT_EQ(derivedOf(e).threeToneLevels[0], std::numeric_limits<float>::max());
    EXPECT_TRUE(programsOf(e).programCache.dirty);
    EXPECT_EQ(programsOf(e).programCache.precision, shaders::Precision::High);
}

// The engine's registry goes through the installed vocabulary; the engine library alone has none,
// and then every key is unknown: nothing changes, but a frame is still asked for.
TEST(EngineRegistry, GoesThroughTheInstalledVocabulary) {
    struct Vocabulary final : ::engine::ParameterRegistry {
        bool set(const ::engine::ParameterRecords& records, ::engine::ParameterEffects& effects,
                 const std::string& key, float value) const override {
            if (key != "Strength") return false;
            records.layers[2].strength = value;
            effects.markToneTable();  // the engine's own flag
            return true;
        }
        std::optional<float> get(const ::engine::ParameterRecords& records,
                                 const std::string& key) const override {
            if (key != "Strength") return std::nullopt;
            return records.layers[2].strength;
        }
        std::optional<std::string> describe(const std::string&, float value) const override {
            return std::to_string(int(value * 10));
        }
        float parse(const std::string&, const std::string& text) const override { return float(text.size()); }
        ::engine::ParameterCatalogue catalogue() const override { return {{"Strength", {"Layer"}}}; }
    };
    MoxelGraphicsController e;
    ASSERT_EQ(::engine::parameterRegistry(), nullptr);
    e.setAdjustment("Strength", false, 0.25f);
    EXPECT_EQ(parametersOf(e).layers[2].strength, 1.0f);
    EXPECT_FALSE(modesOf(e).frameDirty);
    e.setAdjustment("Strength", true, 0.25f);
    EXPECT_TRUE(modesOf(e).frameDirty);
    EXPECT_EQ(e.getAdjustment("Strength"), 0.0f);
    EXPECT_EQ(e.adjustmentValueDescription("Strength", 0.5f), std::nullopt);
    EXPECT_EQ(e.adjustmentValueForDescription("Strength", "abc"), 0.0f);
    EXPECT_TRUE(MoxelGraphicsController::adjustmentCatalog().empty());

    static const Vocabulary vocabulary;
    ::engine::installParameterRegistry(&vocabulary);
    modesOf(e).frameDirty = false;
    derivedOf(e).toneTableDirty = false;
    e.setAdjustment("Strength", false, 0.25f);
    EXPECT_EQ(parametersOf(e).layers[2].strength, 0.25f);
    EXPECT_TRUE(derivedOf(e).toneTableDirty);
    EXPECT_FALSE(modesOf(e).frameDirty);
    e.setAdjustment("Other", true, 0.5f);
    EXPECT_TRUE(modesOf(e).frameDirty);
    EXPECT_EQ(e.getAdjustment("Strength"), 0.25f);
    EXPECT_EQ(e.getAdjustment("Other"), 0.0f);
    EXPECT_EQ(e.adjustmentValueDescription("Strength", 0.5f), "5");
    EXPECT_EQ(e.adjustmentValueForDescription("Strength", "abc"), 3.0f);
    EXPECT_EQ(MoxelGraphicsController::adjustmentCatalog().size(), 1u);
    ::engine::installParameterRegistry(nullptr);
}

}  // namespace
