// The line units' keys: each follows exactly the settings its program's text is written from (a
// setting another pass reads leaves it alone), the forms chosen by precision, and the engine's
// rebuild finding each line program by the key its unit makes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/ProgramKey.h"
#include "engine/passes/ArtisticControl.h"
#include "engine/passes/Shock.h"
#include "engine/passes/XDoG.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace {

namespace passes = engine::passes;
using shaders::Precision;

// Every key that takes a budget in the two record-only tests gets this fixed value, so it cannot
// account for a difference between two hashes. The engine test reads the engine's own budget
// instead.
constexpr int kBudget = 8;

// The records a key reads.
struct Records {
    // Default-constructed records are the baseline of the comparisons. Only the line flow, noise,
    // shock flow and streamline keys are made with the parameters.
    EngineParameters params;
    // The line and noise keys need a LineSubLayer; the shock keys take the same object through its
    // SubLayer base, so one field serves both.
    LineSubLayer sub;
    SizeSlot slot;
    Precision precision = Precision::High;
    shaders::WhitePoint white = shaders::WhitePoint::D65;
};

// The label and the null builder are the same for every options record, so two hashes of one unit
// differ only through its options. They are not the hashes a cache holds, which are made with the
// real label and builder tag.
template <class Options>
std::uint64_t hashOf(const Options& options) {
    return engine::ProgramKey::of(ProgramEntry::OutputCopy, nullptr, options).hash();
}

// Every key of the line units, by name, for the records.
std::map<std::string, std::uint64_t> keys(const Records& r) {
    // This key is hashed as six separate parts, in the same order as the engine test hands them to
    // ProgramKey::of, and not as one record.
    const passes::DirectionalShockKey shock = passes::directionalShockKey(r.sub, kBudget, r.precision);
    // The names join these hashes to the sets in the cases below and must be spelled alike in
    // both. The noise and the shock Gaussian are made for one direction only, and the shock pair
    // gets its minor flag as a fixed false, so the sub-layer's minor eigenvector setting moves the
    // line pair alone here.
    return {
        {"line gradient", hashOf(passes::lineGradientXDoGKey(r.sub, r.slot, kBudget, r.precision))},
        {"line flow", hashOf(passes::lineFlowXDoGKey(r.sub, r.params, r.slot, kBudget, r.precision))},
        {"noise", hashOf(passes::noiseSmoothingKey(r.sub, r.params, true, r.slot, kBudget, r.precision))},
        {"shock gradient", hashOf(passes::shockGradientXDoGKey(r.sub, false, r.slot, kBudget, r.precision))},
        {"shock flow",
         hashOf(passes::shockFlowXDoGKey(r.sub, r.params, false, r.slot, kBudget, r.precision))},
        {"shock filter", hashOf(passes::shockFilterKey(r.sub, r.slot, kBudget, r.precision))},
        {"streamline", hashOf(passes::shockStreamlineKey(r.sub.gpu4ShockStreamlineIntegrationSigmaT, r.params,
                                                         r.slot, kBudget, r.precision))},
        {"directional shock",
         engine::ProgramKey::of(ProgramEntry::OutputCopy, nullptr, shock.searchSize, shock.tensorInput,
                                shock.sigmaG, shock.tauS, shock.budget, shock.precision)
             .hash()},
        {"darken-brighten", hashOf(passes::darkenBrightenKey(r.sub, r.slot, kBudget, r.precision))},
        {"shock gaussian", hashOf(passes::shockGaussianKey(r.sub, true, r.slot, kBudget, r.precision))},
        {"artistic control", hashOf(passes::artisticControlKey(r.slot, r.white, kBudget, r.precision))},
    };
}

// Each case changes one setting in fresh records, makes all eleven keys again and compares them
// with the baseline in both directions. Setting xDoGSigmaM to 7, for example, must give "line
// flow" and "shock flow" new hashes and leave the other nine as they were.
TEST(PassUnitsLines, EachKeyFollowsTheSettingsItsTextIsWrittenFromAndNoOthers) {
    struct Case {
        const char* change;
        std::function<void(Records&)> apply;
        // Names of the keys that must get a new hash. A name left out is a claim that its key
        // stays, so an empty set says that no line program follows the setting.
        std::set<std::string> changed;
    };
    // These are the four keys made with the engine parameters; the other functions called in
    // keys() are not given them and so cannot follow them.
    const std::set<std::string> integrating = {"line flow", "noise", "shock flow", "streamline"};
    // A value assigned here has to differ from the default in Records: otherwise a case that
    // expects a change fails, and one with an empty set passes without testing anything. Toggling
    // a flag or adding to a value holds whatever the default is. A key added to keys() that
    // follows the precision also belongs in the "precision" set.
    const Case cases[] = {
        // The integration settings reach every pass that follows the flow (a program kept across
        // a change of them would draw the look before's smoothing).
        {"NME Order", [](Records& r) { r.params.nmeOrder = 1; }, integrating},
        {"NME Adaptive", [](Records& r) { r.params.nmeAdaptiveOn = !r.params.nmeAdaptiveOn; }, integrating},
        {"xDoG Sigma E", [](Records& r) { r.sub.xDoGSigmaE = 2.5f; }, {"line gradient", "shock gradient"}},
        {"xDoG Sigma M", [](Records& r) { r.sub.xDoGSigmaM = 7.0f; }, {"line flow", "shock flow"}},
        {"xDoG Scale",
         [](Records& r) { r.sub.xDoGScale = 3.0f; },
         {"line gradient", "line flow", "shock gradient", "shock flow"}},
        {"xDoG Minor Eigenvector",
         [](Records& r) { r.sub.xDoGMinorEigenvectorOn = true; },
         {"line gradient", "line flow"}},
        {"Three Tone", [](Records& r) { r.sub.threeToneOn = true; }, {"line gradient", "line flow"}},
        {"Separate Edge",
         [](Records& r) { r.sub.xDoGSaturationSeparateEdgeOn = true; },
         {"line gradient", "line flow"}},
        {"Separate Shock",
         [](Records& r) { r.sub.xDoGSaturationSeparateShockOn = true; },
         {"shock gradient", "shock flow"}},
        {"Noise Sigma", [](Records& r) { r.sub.noiseSigma += 1.0f; }, {"noise"}},
        {"Shock Tau S", [](Records& r) { r.sub.shockTauS = 0.25f; }, {"shock filter"}},
        {"GPU4 Streamline Sigma",
         [](Records& r) { r.sub.gpu4ShockStreamlineIntegrationSigmaT = 2.0f; },
         {"streamline"}},
        {"GPU4 Tau S", [](Records& r) { r.sub.gpu4ShockTauS = 0.02f; }, {"directional shock"}},
        {"GPU4 Tone Mapping K", [](Records& r) { r.sub.gpu4ShockToneMappingK = 2.0f; }, {"darken-brighten"}},
        {"GPU4 Artistic Sigma I",
         [](Records& r) { r.sub.gpu4ShockArtisticSmoothingSigmaI = 3.0f; },
         {"shock gaussian"}},
        {"white point", [](Records& r) { r.white = shaders::WhitePoint::D50; }, {"artistic control"}},
        {"precision",
         [](Records& r) { r.precision = Precision::Medium; },
         {"line gradient", "line flow", "noise", "shock gradient", "shock flow", "shock filter", "streamline",
          "directional shock", "darken-brighten", "shock gaussian", "artistic control"}},
        // What only the draws or other passes read.
        {"Shock Artistic Control", [](Records& r) { r.sub.shockArtisticControl = 0.5f; }, {}},
        {"GPU4 Iterations", [](Records& r) { r.sub.gpu4ShockIterations = 1; }, {}},
        {"DF Edge Width", [](Records& r) { r.sub.dfEdgeWidth = 3.0f; }, {}},
        {"JFA Edge", [](Records& r) { r.sub.jfaInitializationEdge += 0.25f; }, {}},
    };
    const std::map<std::string, std::uint64_t> before = keys(Records{});
    for (const Case& c : cases) {
        // Fresh records for each case keep the changes from adding up, so a new hash can be put
        // down to this one setting.
        Records r;
        c.apply(r);
        const std::map<std::string, std::uint64_t> after = keys(r);
        // One comparison catches both errors: a key that should have moved and did not, and one
        // that moved without being listed. The message tells which of the two happened.
        for (const auto& [name, hash] : before)
            EXPECT_EQ(after.at(name) != hash, c.changed.count(name) == 1)
                << c.change << ": " << name << (c.changed.count(name) ? " kept its key" : " has a new key");
    }
}

// Here the option fields are read directly, since a hash shows that a key changed but not which
// form was chosen.
TEST(PassUnitsLines, PrecisionAndThreeToneChooseTheForms) {
    Records r;
    // The Baseline pair and the artistic control step by maximum-norm eigenvectors only at "highp".
    struct Case {
        Precision precision;
        shaders::XDoGForm shockForm;
        bool maxNorm;
    };
    // The precision comes from the case while r.precision stays High, which the three-tone checks
    // after the loop build on.
    for (const Case& c : {Case{Precision::High, shaders::XDoGForm::UnrolledRescaled, true},
                          Case{Precision::Medium, shaders::XDoGForm::Unrolled, false},
                          Case{Precision::Low, shaders::XDoGForm::Unrolled, false}}) {
        EXPECT_EQ(passes::shockGradientXDoGKey(r.sub, false, r.slot, kBudget, c.precision).form, c.shockForm);
        // The line gradient keeps one form at all three precisions, unlike the shock gradient
        // above it.
        EXPECT_EQ(passes::lineGradientXDoGKey(r.sub, r.slot, kBudget, c.precision).form,
                  shaders::XDoGForm::Unrolled);
        EXPECT_EQ(passes::artisticControlKey(r.slot, r.white, kBudget, c.precision).maxNorm, c.maxNorm);
    }
    // Three-tone lines read the lightness in alpha at "lowp", threshold by the setting's function
    // and do not sharpen; the Baseline pair of the same sub-layer is never three-tone.
    r.sub.threeToneOn = true;
    // The 4 must come back as the threshold kind of both the line gradient and the line flow,
    // which shows that the setting's number is carried over as the enum's code.
    r.sub.threeToneThresholdingFunction = 4;
    const shaders::GradientXDoGOptions gradient =
        passes::lineGradientXDoGKey(r.sub, r.slot, kBudget, r.precision);
    // The key was made at High, so Low here comes from three-tone being on and not from the
    // precision passed in.
    EXPECT_EQ(gradient.img0Precision, Precision::Low);
    EXPECT_EQ(gradient.p, 0.0f);
    EXPECT_EQ(static_cast<int>(gradient.kind), 4);
    // Channel 3 is the alpha that holds the lightness; the shock gradient below starts from
    // channel 0.
    EXPECT_EQ(gradient.inputChannels, (std::vector<int>{3, 1}));
    EXPECT_EQ(static_cast<int>(
                  passes::lineFlowXDoGKey(r.sub, r.params, r.slot, kBudget, r.precision).threshold.kind),
              4);
    // threeToneOn is still set in r, so this shows that the shock key passes over it.
    const shaders::GradientXDoGOptions shock =
        passes::shockGradientXDoGKey(r.sub, false, r.slot, kBudget, r.precision);
    EXPECT_EQ(shock.kind, shaders::XDoGThresholdKind::NegatedResponse);
    EXPECT_EQ(shock.inputChannels, (std::vector<int>{0, 1}));
    // The flow pass's taps follow sigma M at the processing scale alone; the gradient's the
    // surround Gaussian at the xDoG scale.
    Records wide;
    // In both comparisons the two sides share the parameters, slot and precision, and only the
    // sub-layer's xDoG scale differs. The equality concerns the taps alone: the flow key as a
    // whole does change with this scale, as the "xDoG Scale" case expects.
    wide.sub.xDoGScale = 3.0f;
    EXPECT_EQ(passes::lineFlowXDoGKey(wide.sub, wide.params, wide.slot, kBudget, wide.precision).taps,
              passes::lineFlowXDoGKey(Records{}.sub, wide.params, wide.slot, kBudget, wide.precision).taps);
    EXPECT_GT(passes::lineGradientXDoGKey(wide.sub, wide.slot, kBudget, wide.precision).taps,
              passes::lineGradientXDoGKey(Records{}.sub, wide.slot, kBudget, wide.precision).taps);
}

using PassUnitsLinesEngine = engine_test::EngineFixture;

// The rebuild runs first, then each key is made again from the engine's records and compared with
// the hash the cache holds for that label.
TEST_F(PassUnitsLinesEngine, TheRebuildFindsEachLineProgramByItsUnitsKey) {
    activateEverything();
    parametersOf(*engine).params.nmeOrder = 2;
    // The three sub-layer settings go to different layers and different sub-layers. Passes written
    // alike have equal keys, so without such differences a rebuild that read the wrong layer's
    // record could go unnoticed.
    parametersOf(*engine).layers[0].edge.threeToneOn = true;
    parametersOf(*engine).layers[1].mask.xDoGMinorEigenvectorOn = true;
    parametersOf(*engine).layers[2].color.gpu4ShockArtisticSmoothingSigmaI = 2.5f;
    // The settings were written straight into the records, so the cache has to be told that its
    // programs are out of date before they are prepared.
    programsOf(*engine).programCache.markDirty();
    engine->preparePrograms();
    const ProgramCache& cache = programsOf(*engine).programCache;
    // Slot, budget and precision are taken from the engine after the rebuild because they go into
    // the keys; kBudget would match only by chance.
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = programsOf(*engine).varyingBudget;
    const Precision precision = cache.precision;
    const EngineParameters& params = parametersOf(*engine).params;
    // The key parts are a pack because most units hand over one options record and the directional
    // shock six values. The builder's tag is part of the key, so the builder named here must be
    // the one the rebuild uses.
    auto expectKey = [&](const ProgramLabel& label, auto builder, const auto&... key) {
        // A hash of 0 stands for a label without a program; checking it separately tells a pass
        // that was not built from one built with another key.
        EXPECT_NE(cache.keyHash(label), 0u) << "nothing built";
        EXPECT_EQ(cache.keyHash(label),
                  engine::ProgramKey::of(label, engine::builderTag(builder), key...).hash())
            << "layer " << label.layer << " sub-layer " << label.subLayer << " kind "
            << static_cast<int>(label.kind);
    };
    // The artistic control has one label for the frame and not one per sub-layer, so it is checked
    // once, outside the loops.
    EXPECT_EQ(cache.keyHash(ProgramEntry::ArtisticControl),
              engine::ProgramKey::of(
                  ProgramEntry::ArtisticControl, engine::builderTag(&shaders::buildArtisticControlProgram),
                  passes::artisticControlKey(
                      slot, shaders::whitePointOf(modesOf(*engine).programWhitePointD65), budget, precision))
                  .hash());
    for (int layer = 0; layer < engine::kEngineLayerCount; ++layer) {
        const Layer& l = parametersOf(*engine).layers[layer];
        // The position in this array is the sub-layer index that subLayerEntry takes: 0 colour, 1
        // edge, 2 mask.
        const SubLayer* subs[3] = {&l.color, &l.edge, &l.mask};
        for (int s = 0; s < 3; ++s) {
            const SubLayer& sub = *subs[s];
            const auto label = [&](SubLayerKind kind) { return subLayerEntry(kind, layer, s); };
            // The test of s must come first, as the cast holds only for the edge and the mask. For
            // layer 1's mask the flag is true, set above; for a colour sub-layer it is false
            // without the cast being reached.
            const bool minor = s > 0 && static_cast<const LineSubLayer&>(sub).xDoGMinorEigenvectorOn;
            expectKey(label(SubLayerKind::GradientXDoG), &shaders::buildGradientXDoGProgram,
                      passes::shockGradientXDoGKey(sub, minor, slot, budget, precision));
            expectKey(label(SubLayerKind::FlowXDoG), &shaders::buildFlowXDoGProgram,
                      passes::shockFlowXDoGKey(sub, params, minor, slot, budget, precision));
            expectKey(label(SubLayerKind::ShockFilter), &shaders::buildShockFilterProgram,
                      passes::shockFilterKey(sub, slot, budget, precision));
            expectKey(label(SubLayerKind::ShockStreamline), &shaders::buildStreamlineIntegrationProgram,
                      passes::shockStreamlineKey(sub.gpu4ShockStreamlineIntegrationSigmaT, params, slot,
                                                 budget, precision));
            // Same builder and key function as the streamline pass above; only the sigma passed in
            // differs.
            expectKey(label(SubLayerKind::ShockEdgeSmoothing), &shaders::buildStreamlineIntegrationProgram,
                      passes::shockStreamlineKey(sub.gpu4ShockEdgeSmoothingSigmaA, params, slot, budget,
                                                 precision));
            const passes::DirectionalShockKey shock = passes::directionalShockKey(sub, budget, precision);
            expectKey(label(SubLayerKind::DirectionalShock), &shaders::buildDirectionalShockProgram,
                      shock.searchSize, shock.tensorInput, shock.sigmaG, shock.tauS, shock.budget,
                      shock.precision);
            expectKey(label(SubLayerKind::ShockDarkenBrighten), &shaders::buildDarkenBrightenProgram,
                      passes::darkenBrightenKey(sub, slot, budget, precision));
            for (bool vertical : {true, false})
                expectKey(label(vertical ? SubLayerKind::ShockGaussianVertical
                                         : SubLayerKind::ShockGaussianHorizontal),
                          &shaders::buildGaussianBlurProgram,
                          passes::shockGaussianKey(sub, vertical, slot, budget, precision));
            // The remaining kinds belong to lines, which the colour sub-layer does not have.
            if (s == 0) continue;
            const LineSubLayer& line = static_cast<const LineSubLayer&>(sub);
            // The kinds ending in First carry the line keys, while GradientXDoG and FlowXDoG above
            // carry the shock keys. The builders are the same, so only the options tell the two
            // pairs apart.
            expectKey(label(SubLayerKind::GradientXDoGFirst), &shaders::buildGradientXDoGProgram,
                      passes::lineGradientXDoGKey(line, slot, budget, precision));
            expectKey(label(SubLayerKind::FlowXDoGFirst), &shaders::buildFlowXDoGProgram,
                      passes::lineFlowXDoGKey(line, params, slot, budget, precision));
            // Both noise directions come from the streamline builder, and the flag given to the
            // key must agree with the label's direction.
            for (bool minorNoise : {true, false})
                expectKey(label(minorNoise ? SubLayerKind::NoiseAlongMinor : SubLayerKind::NoiseAlongMajor),
                          &shaders::buildStreamlineIntegrationProgram,
                          passes::noiseSmoothingKey(line, params, minorNoise, slot, budget, precision));
        }
    }
}

}  // namespace
