// Every settable parameter changes what some look draws. A parameter is taken as a row of the
// parameter table (in one channel for a channel row): on listed looks that draw with it (a layer's
// only where the layer draws; the look the looks table names for the row first, then those whose
// preset names it) it is set to a value other than its current one, and the line boil's frame, drawn
// as the app's sequences draw it, must differ from the one drawn before; a row that changes no look's
// frame so is tried again with the strokes displaced and nothing cached. Where it changes nothing as
// the look has it, it is tried again under what it works in: the switches its name leads with on,
// and the gates below. A parameter whose field the engine no longer reads fails here. Those that show
// nothing are listed in the inert table, each with its reason; one listed there that does change the
// picture fails too, so the table keeps up with the engine.
//
// The rows are dealt round shards (each its own test, so they run in parallel); a shard keeps one
// engine, and draws with the optimiser's passes off and the run's program cache, as the looks'
// sweeps do (VariantsRenderTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parameters/ParameterVocabulary.h"
#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/ListedLooks.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

constexpr std::size_t kShards = 24;
// The looks a row is tried on, at most (the looks table's, then those that name it, first).
constexpr std::size_t kLooksTried = 8;
constexpr std::size_t kInertLooksTried = 1;

// The rows no frame of the test picture shows, by the row's name (a channel row after its channel's
// word, a layer row after "Layer"), with the reason.
constexpr std::string_view kBoil =
    "the line boil writes it at every frame from the animation's own settings (its amplitude, frequency, "
    "shift and type, the second distance field on)";
constexpr std::string_view kFaces = "works on the face features found in the picture; the engine is given none here";
constexpr std::string_view kColorEpsilon =
    "read by nothing that draws: the colour channel's xDoG is only its shock's response, thresholded "
    "as the negated response, which takes no epsilon (only the Edge and Mask lines' threshold does)";
constexpr std::string_view kColorSeparateEdge =
    "read by nothing that draws: only the Edge and Mask lines' xDoG reads it; the colour channel's shock "
    "takes its saturation channel from Separate Shock";
const std::map<std::string_view, std::string_view> kInert = {
    {"Color DF Squiggle Amplitude", kBoil},
    {"Color DF Squiggle Frequency", kBoil},
    {"Color DF Squiggle Shift", kBoil},
    {"Color DF Squiggle Type", kBoil},
    {"Color xDoG Epsilon", kColorEpsilon},
    {"Color xDoG Saturation Separate Edge On/Off", kColorSeparateEdge},
    {"Edge DF Squiggle Amplitude", kBoil},
    {"Edge DF Squiggle Frequency", kBoil},
    {"Edge DF Squiggle Shift", kBoil},
    {"Edge DF Squiggle Type", kBoil},
    {"Edge DF Twice On/Off", kBoil},
    {"Layer Eyes Bulge Exponent", kFaces},
    {"Layer Face Bulge Exponent", kFaces},
    {"Layer Invert Features On/Off", kFaces},
    {"Layer Mask Features On/Off", kFaces},
    {"Layer Mouth Bulge Exponent", kFaces},
    {"Mask DF Squiggle Amplitude", kBoil},
    {"Mask DF Squiggle Frequency", kBoil},
    {"Mask DF Squiggle Shift", kBoil},
    {"Mask DF Squiggle Type", kBoil},
    {"Mask DF Twice On/Off", kBoil},
    {"Squiggle Original Amplitude", kBoil},
    {"Squiggle Original Eyes On/Off", kFaces},
    {"Squiggle Original Face On/Off", kFaces},
    {"Squiggle Original Frequency", kBoil},
    {"Squiggle Original Invert Features On/Off", kFaces},
    {"Squiggle Original Mask Range Max", kFaces},
    {"Squiggle Original Mask Range Min", kFaces},
    {"Squiggle Original Mouth On/Off", kFaces},
    {"Squiggle Original Shift", kBoil},
};

// A row of the table in one channel, and every parameter it gives (one in each layer, or the one
// global).
struct Row {
    std::string name;
    std::vector<const parameters::Parameter*> parameters;
};

std::vector<Row> tableRows() {
    std::vector<Row> rows;
    std::map<std::pair<const parameters::Definition*, int>, std::size_t> found;
    for (const parameters::Parameter& p : parameters::vocabulary()) {
        const auto key = std::make_pair(p.definition, p.channel);
        auto [at, added] = found.emplace(key, rows.size());
        if (added) {
            std::string name(p.definition->name);
            if (p.channel >= 0) name = std::string(parameters::kChannelWords[p.channel]) + " " + name;
            else if (p.layer >= 0) name = "Layer " + name;
            rows.push_back({std::move(name), {}});
        }
        rows[at->second].parameters.push_back(&p);
    }
    return rows;
}

// Whether a look draws with the parameter at all: a layer's settings only while the layer draws
// (its strength above 0, something in it on, the face features it is placed on found), a channel's
// only while it is on too (its switch always).
bool reads(engine::MoxelGraphicsController& engine, const parameters::Parameter& p) {
    if (p.layer < 0) return true;
    if (!engine.isLayerActive(p.layer)) return false;
    if (p.channel < 0) return true;
    const auto& layer = parametersOf(engine).layers[static_cast<std::size_t>(p.layer)];
    const bool on[] = {layer.color.on, layer.edge.on, layer.mask.on};
    return on[p.channel] || p.definition->name == "On/Off";
}

// The listed looks, each with the parameters it draws with (by catalogue index).
struct Look {
    const styles::StylePreset* preset;
    std::vector<bool> reads;
};

std::vector<Look> listedLooks(styles_test::EngineTarget& target) {
    std::vector<Look> looks;
    for (const styles::ListedLook& listed : styles::listedLooks()) {
        const styles::StylePreset* preset = styles::findLook(listed.className);
        if (preset == nullptr) continue;
        styles_test::applyLook(target, *preset);
        Look look{preset, {}};
        for (const parameters::Parameter& p : parameters::vocabulary())
            look.reads.push_back(reads(target.engine(), p));
        looks.push_back(std::move(look));
    }
    return looks;
}

// The look a row is tried on first, by the start of its name as the inert table names it: one that
// draws what the row works in where the looks that name it do not.
struct Preferred {
    std::string_view lead, look;
};
constexpr Preferred kLooks[] = {
    // The three-tone levels and gradient are made from three-tone lines, which 3-Tone draws (in its
    // layer 1; its layer 0 has no strength).
    {"Three-tone ", "3-Tone"},
    {"Manual Three-tone ", "3-Tone"},
    {"Auto Three-tone ", "3-Tone"},
    {"Edge Shock Artistic Control", "3-Tone"},
    {"Edge Shock Last Mipmap", "3-Tone"},
    {"Edge GPU4 Shock Last Mipmap", "3-Tone"},
    // Hatched's layer 1 draws a mask alone (over its background colour).
    {"Mask Shock Artistic Control", "Hatched"},
    {"Mask Shock Last Mipmap", "Hatched"},
    {"Mask GPU4 Shock Last Mipmap", "Hatched"},
    // The colour channel's xDoG is its baseline shock's, which Comic's colour draws with.
    {"Color xDoG ", "Comic"},
    // Hatched's layer 0 draws lines with no background colour (its layer 1 a mask over one).
    {"Layer Background Color ", "Hatched"},
    {"Layer Use Background Color", "Hatched"},
    // Cartoon saves its layer 0's colour, and its layer 3 draws a mask over a background colour.
    {"Color Save ", "Cartoon"},
    {"Mask Use Color Save", "Cartoon"},
    {"Mask Color Save Index", "Cartoon"},
};

// The looks to try a row on, each with the parameter of the row it is tried with: among the looks
// that draw with one of the row's parameters, the one the looks table names for it, then those whose
// preset names it (where a look turns on what the parameter works in), the lowest layer first.
std::vector<std::pair<const styles::StylePreset*, const parameters::Parameter*>> candidates(
    const Row& row, const std::vector<Look>& looks, std::size_t count) {
    std::string_view preferred;
    for (const Preferred& entry : kLooks)
        if (std::string_view(row.name).starts_with(entry.lead)) preferred = entry.look;
    std::vector<std::pair<const styles::StylePreset*, const parameters::Parameter*>> tried;
    std::set<const styles::StylePreset*> taken;
    for (const int pass : {0, 1, 2})
        for (const parameters::Parameter* p : row.parameters)
            for (const Look& look : looks) {
                const std::size_t at = static_cast<std::size_t>(p - parameters::vocabulary().data());
                if (tried.size() == count) return tried;
                if (taken.count(look.preset) != 0 || !look.reads[at]) continue;
                if (pass == 0 && styles_test::titleOf(*look.preset) != preferred) continue;
                if (pass == 1 && look.preset->find(p->key) == nullptr) continue;
                taken.insert(look.preset);
                tried.emplace_back(look.preset, p);
            }
    return tried;
}

// Other values than the current normalised one: for a choice with named options each other option
// (the first eight), else the far end of the range, the near end, then the middle.
std::vector<float> otherValues(parameters::AdjustmentTarget& target, const parameters::Parameter& p, float current) {
    if (p.kind() == parameters::Kind::Flag) return {current < 0.5f ? 1.0f : 0.0f};
    std::vector<float> values;
    if (const parameters::OptionList* options = p.options(); p.kind() == parameters::Kind::Choice && options)
        for (const std::string_view name : options->names) {
            const float value = target.adjustmentValueForDescription(p.key, std::string(name));
            if (value != current) values.push_back(value);
            if (values.size() == 8) return values;
        }
    if (!values.empty()) return values;
    // Some show only towards one end (a clamped exposure, a kernel that grows past its least size).
    const float far = current < 0.5f ? 1.0f : 0.0f;
    values.push_back(far);
    if (current != 1.0f - far) values.push_back(1.0f - far);
    if (current < 0.4f || current > 0.6f) values.push_back(0.5f);
    return values;
}

// The switches a parameter works under, by name: "Noise On/Off" and "Noise Step On/Off" for
// "Noise Step Edge", in the same layer and channel.
std::vector<const parameters::Parameter*> switchesOf(const parameters::Parameter& p) {
    const std::string_view name = p.definition->name;
    std::vector<const parameters::Parameter*> found;
    for (const parameters::Parameter& q : parameters::vocabulary()) {
        if (&q == &p || q.layer != p.layer || q.channel != p.channel || q.kind() != parameters::Kind::Flag) continue;
        const std::string_view other = q.definition->name;
        constexpr std::string_view kSwitch = " On/Off";
        if (!other.ends_with(kSwitch)) continue;
        const std::string_view lead = other.substr(0, other.size() - kSwitch.size());
        if (name.size() > lead.size() && name.starts_with(lead) && name[lead.size()] == ' ') found.push_back(&q);
    }
    return found;
}

// The settings other parameters work under, which the looks tried may not make: a parameter whose
// name begins with `lead` is also tried with `gate` (a whole key, or a row's name found as nearest()
// finds it) set to `value` (an option's name, or a normalised value).
struct Gate {
    std::string_view lead, gate, value;
};
constexpr Gate kGates[] = {
    {"Hue Quant ", "Hue Quant Map Type", "Input"},
    // The three-tone gradient is made from the levels of a layer's three-tone lines.
    {"Three-tone Gradient ", "Gradient Map Type", "Three-tone"},
    {"Three-tone Gradient ", "Layer0 Edge Three-tone On/Off", "1"},
    {"Three-tone Type", "Gradient Map Type", "Three-tone"},
    {"Three-tone Type", "Layer0 Edge Three-tone On/Off", "1"},
    {"Manual Three-tone ", "Gradient Map Type", "Three-tone"},
    {"Manual Three-tone ", "Three-tone Type", "Manual"},
    {"Manual Three-tone ", "Layer0 Edge Three-tone On/Off", "1"},
    {"Auto Three-tone ", "Gradient Map Type", "Three-tone"},
    {"Auto Three-tone ", "Three-tone Type", "Automatic"},
    {"Auto Three-tone ", "Layer0 Edge Three-tone On/Off", "1"},
    // The test picture's tones fall into clusters whose 3, 4 and 5 make the same levels; with the
    // highlights pulled down they do not.
    {"Auto Three-tone Num Levels", "CA Pre Highlights Strength", "0"},
    {"DF Squiggle ", "DF Squiggle Type", "Width"},
    {"DF Vary ", "DF Vary Type", "Width"},
    {"Literal Hue", "Hue Change Method", "Literal"},
    {"Literal Saturation", "Saturation Change Method", "Literal"},
    {"Literal Value", "Value Change Method", "Literal"},
    {"Exponential Saturation", "Saturation Change Method", "Exponential"},
    {"Exponential Value", "Value Change Method", "Exponential"},
    {"Inverse Exponential Saturation", "Saturation Change Method", "Inverse Exponential"},
    {"Inverse Exponential Value", "Value Change Method", "Inverse Exponential"},
    {"Shock ", "Shock Type", "Baseline"},
    {"GPU4 Shock ", "Shock Type", "GPU4"},
    // A line's shock draws a whole picture, down to its last level and with its artistic control,
    // only for three-tone lines; the others shock each level as they go.
    {"Shock Artistic Control", "Three-tone On/Off", "1"},
    {"Shock Artistic Control", "Shock Last Mipmap", "0.5"},
    {"Shock Last Mipmap", "Three-tone On/Off", "1"},
    {"GPU4 Shock Last Mipmap", "Three-tone On/Off", "1"},
    // The shock's response is read by its sign alone unless a threshold is set.
    {"xDoG Phi", "Shock TauS", "0.1"},
    // The saturation's exponent and its separate shock channel are the baseline shock's (the masks
    // of the looks shock with GPU4).
    {"xDoG Saturation Exponent", "Shock Type", "Baseline"},
    {"xDoG Saturation Separate Shock", "Shock Type", "Baseline"},
    // A colour save is seen where a later layer's mask draws it: Cartoon's layer 3 (the looks table).
    {"Save ", "Layer3 Mask Use Color Save On/Off", "1"},
    {"Color Save Index", "Use Color Save On/Off", "1"},
    {"CA Pre Pouli ", "CA Pre Pouli Color Correction On/Off", "1"},
    {"CA Post Pouli ", "CA Post Pouli Color Correction On/Off", "1"},
    {"CA Post Tone Map Strength", "CA Post Tone Map", "Gotham"},
    {"CA Post Vignette ", "CA Post Vignette On/Off", "1"},
    // The vignette begins, as the looks leave it, at the corners' distance from the centre.
    {"CA Post Vignette On/Off", "CA Post Vignette Begin", "0"},
    {"CA Post Vignette Black", "CA Post Vignette Begin", "0"},
    // The colour correction gives back the input's saturation after a change of tone; with no
    // tone change before it, it gives back the input.
    {"CA Pre Pouli Color Correction", "CA Pre Shadows Strength", "0.5"},
    {"Squiggle Original ", "Moxel Style", "Squiggle Original"},
    // An animated wave value moves within its range about the value the line boil writes; the range
    // starts empty, and a smoothstep's exponent shows only between the period's ends.
    {"Squiggle Original Anim Amplitude Range", "Squiggle Original Anim Amplitude Mode", "Random"},
    {"Squiggle Original Anim Amplitude Mode", "Squiggle Original Anim Amplitude Range Max", "1"},
    {"Squiggle Original Anim Amplitude Smoothstep", "Squiggle Original Anim Amplitude Mode", "Smoothstep"},
    {"Squiggle Original Anim Amplitude Smoothstep", "Squiggle Original Anim Amplitude Range Max", "1"},
    {"Squiggle Original Anim Frequency Range", "Squiggle Original Anim Frequency Mode", "Random"},
    {"Squiggle Original Anim Frequency Mode", "Squiggle Original Anim Frequency Range Max", "1"},
    {"Squiggle Original Anim Frequency Smoothstep", "Squiggle Original Anim Frequency Mode", "Smoothstep"},
    {"Squiggle Original Anim Frequency Smoothstep", "Squiggle Original Anim Frequency Range Max", "1"},
    {"Background Color ", "Use Background Color On/Off", "1"},
    {"CA Pre Shadows Width", "CA Pre Shadows Strength", "0.5"},
    {"CA Pre Highlights Width", "CA Pre Highlights Strength", "0.5"},
    {"CA Post Shadows Width", "CA Post Shadows Strength", "0.5"},
    {"CA Post Highlights Width", "CA Post Highlights Strength", "0.5"},
    {"Grayscale Quant Highlights Width", "Grayscale Quant Highlights Strength", "0.5"},
    {"Global Squiggle Cos Noise ", "Global Squiggle Based On", "Cos Noise"},
    {"Global Squiggle Always Squiggle Color", "Update Squiggle Color On/Off", "0"},
};

// The parameter named `name` that `p` works under: the one of that whole key, else in its layer and
// channel, else in its layer, else the global one.
const parameters::Parameter* nearest(const parameters::Parameter& p, std::string_view name) {
    const parameters::Parameter* found = nullptr;
    int rank = 0;
    for (const parameters::Parameter& q : parameters::vocabulary()) {
        if (q.key == name) return &q;
        if (q.definition->name != name) continue;
        const int r = q.layer == p.layer && q.channel == p.channel ? 3 : q.layer == p.layer && q.channel < 0 ? 2
                      : q.layer < 0                                 ? 1
                                                                    : 0;
        if (r > rank) found = &q, rank = r;
    }
    return found;
}

// The settings `p` is tried under when it changes nothing as the look has it: its switch on, and the
// gates its name leads with.
std::vector<std::pair<const parameters::Parameter*, std::string_view>> gatesOf(const parameters::Parameter& p) {
    std::vector<std::pair<const parameters::Parameter*, std::string_view>> settings;
    for (const parameters::Parameter* on : switchesOf(p)) settings.emplace_back(on, "1");
    for (const Gate& g : kGates) {
        if (!p.definition->name.starts_with(g.lead)) continue;
        const parameters::Parameter* gate = nearest(p, g.gate);
        if (gate != nullptr && gate != &p) settings.emplace_back(gate, g.value);
    }
    return settings;
}

class SettableParameters : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SettableParameters, EveryRowOfTheShardChangesWhatALookDraws) {
    const std::vector<Row> rows = tableRows();
    ASSERT_FALSE(rows.empty());
    for (const auto& entry : kInert)
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.name == entry.first; }))
            << "the inert table names no row of the parameter table: " << entry.first;

    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    styles_test::useRunProgramCache();
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    styles_test::applyAnimation(target, "Noise");
    const styles_test::Picture picture = styles_test::makePicture(48, 48);
    ASSERT_TRUE(styles_test::setPicture(target.engine(), picture));
    // The line boil's second frame, drawn afresh with its layers displaced as the app's sequences
    // draw it, or with the strokes displaced and nothing cached.
    const auto draw = [&](LineBoilCache mode) -> std::optional<RenderedImage> {
        target.engine().setLineBoilCache(mode);
        return styles_test::renderFrame(target.engine(), 1);
    };
    const std::vector<Look> looks = listedLooks(target);
    // Each look's frames as the look draws them (every setting tried is put back after).
    std::map<std::pair<const styles::StylePreset*, LineBoilCache>, RenderedImage> drawn;

    for (std::size_t r = GetParam(); r < rows.size(); r += kShards) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.name);
        // Whether `p` changes the look's frame drawn in `mode`, with the settings given made first;
        // every setting is put back after.
        const auto changes = [&](const styles::StylePreset* look, const parameters::Parameter& p,
                                 const std::vector<std::pair<const parameters::Parameter*, std::string_view>>& under,
                                 LineBoilCache mode) {
            std::vector<std::pair<const parameters::Parameter*, float>> was;
            for (const auto& [gate, value] : under) {
                const float before = target.getAdjustment(gate->key);
                float to = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), to);
                if (error != std::errc() || end != value.data() + value.size())
                    to = target.adjustmentValueForDescription(gate->key, std::string(value));
                if (to == before) continue;
                was.emplace_back(gate, before);
                target.setAdjustment(gate->key, to);
            }
            bool changed = false;
            std::optional<RenderedImage> before;
            if (!under.empty() && was.empty()) {
                // The gates are as the look has them: tried already.
            } else if (was.empty()) {
                auto kept = drawn.find({look, mode});
                if (kept == drawn.end()) {
                    if (std::optional<RenderedImage> image = draw(mode))
                        kept = drawn.emplace(std::make_pair(look, mode), std::move(*image)).first;
                }
                if (kept != drawn.end()) before = kept->second;
                EXPECT_TRUE(before.has_value());
            } else {
                before = draw(mode);
                EXPECT_TRUE(before.has_value());
            }
            if (before) {
                const float current = target.getAdjustment(p.key);
                for (const float value : otherValues(target, p, current)) {
                    target.setAdjustment(p.key, value);
                    const std::optional<RenderedImage> after = draw(mode);
                    EXPECT_TRUE(after.has_value());
                    if (after && styles_test::differingPixels(*before, *after, 0) > 0) {
                        changed = true;
                        break;
                    }
                }
                // The looks leave some parameters alone (the animation's, the colour adjustments).
                target.setAdjustment(p.key, current);
            }
            for (auto at = was.rbegin(); at != was.rend(); ++at) target.setAdjustment(at->first->key, at->second);
            return changed;
        };
        std::string seen;
        const auto inert = kInert.find(row.name);
        // A row listed as inert is tried on fewer looks (it would try them all).
        const std::size_t tries = inert == kInert.end() ? kLooksTried : kInertLooksTried;
        const auto tried = candidates(row, looks, tries);
        // Every look in the app's way of drawing first; a row that changes none of them, with the
        // strokes displaced and nothing cached (the stroke displacement's own settings).
        for (const LineBoilCache mode : {LineBoilCache::Refresh, LineBoilCache::Off}) {
            for (const auto& [look, parameter] : tried) {
                styles_test::applyLook(target, *look);
                const char* const way = mode == LineBoilCache::Off ? ", nothing cached" : "";
                if (changes(look, *parameter, {}, mode)) {
                    seen = styles_test::titleOf(*look) + ", " + parameter->key + way;
                    break;
                }
                const auto under = gatesOf(*parameter);
                if (!under.empty() && changes(look, *parameter, under, mode)) {
                    seen = styles_test::titleOf(*look) + ", " + parameter->key + " under its gates" + way;
                    break;
                }
            }
            if (!seen.empty()) break;
        }
        if (inert == kInert.end())
            EXPECT_FALSE(seen.empty()) << "changes nothing any look tried draws";
        else
            EXPECT_TRUE(seen.empty()) << "listed as inert (" << inert->second << ") but changes " << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, SettableParameters, ::testing::Range<std::size_t>(0, kShards));

}  // namespace
