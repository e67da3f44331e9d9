// The listed looks as the tables resolve them: the style list, the counts of entries, flags,
// left-out and excluded names, the value forms, the settings named as differing from the default,
// and the relations between looks that hold by construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"
#include "styles/StyleRegistry.h"

namespace {

using styles::PresetValue;
using styles::StylePreset;

// Finds a look by class name and throws when there is none, so callers can bind the result to a
// reference. A wrong name in a table then fails that test with the name in the message, and no
// null is dereferenced.
const StylePreset& look(std::string_view className) {
    const StylePreset* preset = styles::findLook(className);
    if (!preset) throw std::runtime_error("no look " + std::string(className));
    return *preset;
}

// Tells a flag by the ending of its key alone, not by the vocabulary's kind. The counts test sets
// the two against each other, and ValueForms takes a true answer to mean that the entry holds a
// float.
bool isFlagKey(std::string_view key) {
    return key.ends_with("On/Off");
}

// The normalised value of a preset value.
float normalized(std::string_view key, const PresetValue& value) {
    // A float entry is already normalised and is returned as it is. A text is parsed by the rules
    // of its key, so the same text may give different numbers under different keys.
    if (const float* x = std::get_if<float>(&value)) return *x;
    return parameters::parseValue(key, std::get<std::string_view>(value));
}

// ---- Names a look leaves out, by the rules its description gives ----

// A channel key "LayerN <Channel> <suffix>" in one of the channels, with one of the suffixes.
bool isChannelKey(std::string_view key, std::initializer_list<std::string_view> channels,
                  const std::set<std::string_view>& suffixes,
                  std::initializer_list<int> layers = {0, 1, 2, 3, 4, 5}) {
    // "LayerN " takes seven characters, so a shorter key cannot name a channel. The length test
    // must come first, because it keeps the read of key[5] and the cut at seven characters within
    // the key.
    if (key.size() < 8 || !key.starts_with("Layer")) return false;
    // A character that is no digit gives a number outside the list of layers and is turned down by
    // the next line: 'X' gives 40.
    const int layer = key[5] - '0';
    if (std::find(layers.begin(), layers.end(), layer) == layers.end()) return false;
    for (std::string_view channel : channels) {
        // The layer part is copied from the key itself, so only the channel is really compared,
        // and the blank after it stops a match with a longer word. "Layer3 Mask xDoG P" tried with
        // "Mask" gives the prefix "Layer3 Mask " and the suffix "xDoG P", which must be in the set
        // as a whole.
        const std::string prefix = std::string(key.substr(0, 7)) + std::string(channel) + " ";
        if (key.starts_with(prefix) && suffixes.contains(key.substr(prefix.size()))) return true;
    }
    return false;
}

// The rules below apply these suffixes to Edge and Mask only. A Color key with the same suffix,
// such as "Layer0 Color GPU4 Shock SigmaG", is therefore still expected in the look.
const std::set<std::string_view> kShockSuffixes = {"Flow Field Mipmap Increment",
                                                   "GPU4 Shock Artistic Smoothing On/Off",
                                                   "GPU4 Shock Artistic Smoothing SigmaI",
                                                   "GPU4 Shock SigmaG",
                                                   "GPU4 Shock TauS",
                                                   "GPU4 Shock Tone Mapping On/Off",
                                                   "GPU4 Shock Tone Mapping SigmaE",
                                                   "GPU4 Shock Tone Mapping P",
                                                   "GPU4 Shock Tone Mapping K",
                                                   "GPU4 Shock Tone Mapping DimensionE",
                                                   "GPU4 Shock ST Merge On/Off",
                                                   "GPU4 Shock Last Mipmap"};
const std::set<std::string_view> kSmoothingFlow = {"DF Smoothing Flow Field On/Off"};
// Only the "B/W" rule reads this set. The rule for "Original" lists the same seven names again,
// together with kAlways and "ST Correct Jacobi Steps On/Off", so a change here does not reach it.
const std::set<std::string_view> kLineBoilButThree = {
    "Global Squiggle Based On",   "Global Squiggle Cos Noise Mix",    "Global Squiggle Cos Noise Freq Mult",
    "Update Squiggle Period",     "Update Squiggle Oscillate On/Off", "Update Squiggle Color On/Off",
    "Update Squiggle Layer Shift"};
// Every rule below leaves this key out except leftOutByNone, so "Defined" is the one look with
// stated facts that must name it.
constexpr std::string_view kAlways = "Global Squiggle Always Squiggle Color On/Off";

// Takes out the whole "Squiggle Original" family by its prefix, so a new key that begins that way
// counts as left out without a change here. Both channel rules use the default layers, 0 to 5.
bool leftOutByOriginal(std::string_view key) {
    static const std::set<std::string_view> globals = {"Global Squiggle Based On",
                                                       "Global Squiggle Cos Noise Mix",
                                                       "Global Squiggle Cos Noise Freq Mult",
                                                       kAlways,
                                                       "Update Squiggle Period",
                                                       "Update Squiggle Oscillate On/Off",
                                                       "Update Squiggle Color On/Off",
                                                       "Update Squiggle Layer Shift",
                                                       "ST Correct Jacobi Steps On/Off"};
    return key.starts_with("Squiggle Original") || globals.contains(key) ||
           isChannelKey(key, {"Color", "Edge", "Mask"}, kSmoothingFlow) ||
           isChannelKey(key, {"Edge", "Mask"}, kShockSuffixes);
}

// The shock suffixes are left out in layer 2 only, the smoothing suffix in all six layers. So
// "Layer2 Edge GPU4 Shock SigmaG" must be absent, while "Layer1 Edge GPU4 Shock SigmaG" must be
// present.
bool leftOutByThreeTone(std::string_view key) {
    return key == kAlways || key.starts_with("Squiggle Original Anim") ||
           isChannelKey(key, {"Color", "Edge", "Mask"}, kSmoothingFlow) ||
           isChannelKey(key, {"Edge", "Mask"}, kShockSuffixes, {2});
}

// Names the "Squiggle Original" keys one by one, apart from the "Anim" prefix, unlike the rule for
// "Original". Any other key of that family, including one added later, is expected in the look.
bool leftOutByBlackAndWhite(std::string_view key) {
    static const std::set<std::string_view> excludedOriginal = {
        "Squiggle Original Multiply Method",       "Squiggle Original Mask Range Min",
        "Squiggle Original Mask Range Max",        "Squiggle Original Face On/Off",
        "Squiggle Original Eyes On/Off",           "Squiggle Original Mouth On/Off",
        "Squiggle Original Invert Features On/Off"};
    return key == kAlways || key == "Squiggle Original Frequency" || key == "Squiggle Original Shift" ||
           key == "Squiggle Original Amplitude" || key.starts_with("Squiggle Original Anim") ||
           excludedOriginal.contains(key) || kLineBoilButThree.contains(key) ||
           isChannelKey(key, {"Color", "Edge", "Mask"}, kSmoothingFlow) ||
           isChannelKey(key, {"Edge", "Mask"}, kShockSuffixes);
}

// What this file states of a listed look: its title and class, and the names it leaves out (by the
// rules its description gives). Its counts of entries, flags and excluded names follow from these
// and the vocabulary, so a new parameter changes them only for a look that leaves it out.
struct LookFacts {
    // Must equal the title of the look found under className; the style list test compares the
    // two.
    const char* title;
    const char* className;
    // True for a key the look must not name. Every other key of the vocabulary must then be in the
    // look, so a rule that is too narrow fails just as one that is too wide.
    std::function<bool(std::string_view)> leftOut;
};

bool leftOutByNone(std::string_view) {
    return false;
}
bool leftOutByAlwaysAlone(std::string_view k) {
    return k == kAlways;
}

// Built on the first call and shared by the tests. A row added here must name a listed look and
// also needs at least one row in ListedOverrides.inc. The reverse is not demanded: a listed look
// without a row here passes, but its counts go unchecked.
const std::vector<LookFacts>& lookFacts() {
    static const std::vector<LookFacts> facts = {
        {"Original", "squiggleOriginalStyle", leftOutByOriginal},
        {"Smooth", "NewSmoothStyle", leftOutByAlwaysAlone},
        {"Cartoon", "NewAltCartoonStyleB5", leftOutByAlwaysAlone},
        {"Defined", "GPU4ShockLStyle", leftOutByNone},
        {"Comic", "ComicStyle0B",
         [](std::string_view k) { return k == kAlways || k.starts_with("Squiggle Original Anim"); }},
        {"Flat", "AlternateCartoonStyle1f", leftOutByAlwaysAlone},
        {"Retro", "graphicHatchStyle11", leftOutByAlwaysAlone},
        {"Marker", "GPU4ShockST3AStyle", leftOutByAlwaysAlone},
        {"Messy", "NewMessyStyle", leftOutByAlwaysAlone},
        {"Hatched", "ThinHatchedLineStyle1h1xx", leftOutByAlwaysAlone},
        {"3-Tone", "BrackwenLinesStyleNS5A_3dX", leftOutByThreeTone},
        {"B/W", "BrackwenLinesStyleNS6a4", leftOutByBlackAndWhite},
    };
    return facts;
}

TEST(ListedLooks, TablesResolveWithoutProblems) {
    // The problems are joined into one report, so a single failure shows them all.
    const std::vector<std::string> problems = styles::presetLibrary().resolveAll();
    std::string report;
    for (const std::string& p : problems) report += p + "\n";
    EXPECT_TRUE(problems.empty()) << report;
}

// The listed rows as the tables hold them, read here line by line apart from the library's reader.
std::vector<std::pair<std::string, std::string>> listedRowsOfTheTables() {
    // The delimiter "re" is needed because the pattern itself contains a closing bracket followed
    // by a quote, which would end a plain raw string early. A line such as: listed "Retro"
    // graphicHatchStyle11 gives the title and the class name. The whole line must match, so a row
    // with anything but blanks after the class name is passed over.
    static const std::regex row(R"re(^listed +"([^"]+)" +(\S+) *$)re");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const styles::PresetSource& source : styles::compiledPresetSources()) {
        std::istringstream lines{std::string(source.text)};
        std::smatch match;
        // The match holds iterators into the current line, so both parts are copied into strings
        // before the next getline overwrites it.
        for (std::string line; std::getline(lines, line);)
            if (std::regex_match(line, match, row)) rows.emplace_back(match[1], match[2]);
    }
    return rows;
}

TEST(ListedLooks, StyleListOrderTitlesAndClassNames) {
    // The registry's list is the tables' listed rows in order, and the style model's list agrees
    // with it entry by entry.
    const auto rows = listedRowsOfTheTables();
    ASSERT_EQ(styles::listedLooks().size(), rows.size());
    // Without this, an empty registry and a row pattern that matches nothing would agree with each
    // other, and the loop below would check nothing.
    ASSERT_FALSE(rows.empty());
    styles::registerStylePresets();
    parameters::AdjustmentStyleController controller;
    const auto& styles = controller.styles();
    // Must stop the test on failure, since the loop uses one index for the model's styles, the
    // registry's list and the rows.
    ASSERT_EQ(styles.size(), styles::listedLooks().size());
    std::set<std::string_view> titles;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const styles::ListedLook& listed = styles::listedLooks()[i];
        EXPECT_EQ(listed.title, rows[i].first);
        EXPECT_EQ(listed.className, rows[i].second);
        // The insertion reports false for a title already seen. Titles must be unique because a
        // look can be looked up by title alone.
        EXPECT_TRUE(titles.insert(listed.title).second) << "title twice: " << listed.title;
        EXPECT_EQ(styles[i]->className(), listed.className);
        EXPECT_EQ(styles[i]->title(), listed.title);
        const StylePreset& preset = look(listed.className);
        EXPECT_TRUE(preset.isListed());
        EXPECT_EQ(preset.title(), listed.title);
        // Compares addresses: the title and the class name must both lead to the very object that
        // look() returned, not to an equal copy.
        EXPECT_EQ(styles::findLookByTitleOrClass(listed.title), &preset);
        EXPECT_EQ(styles::findLookByTitleOrClass(listed.className), &preset);
    }
    // Every look whose facts this file states is one of the list, under the title it is stated by.
    for (const LookFacts& facts : lookFacts()) EXPECT_EQ(look(facts.className).title(), facts.title);
    // Internal building blocks are no looks.
    for (std::string_view name : styles::presetLibrary().internalNames()) {
        // The library's own find must know the block while findLook must not. Checking both shows
        // that the name is held back rather than merely missing.
        EXPECT_NE(styles::presetLibrary().find(name), nullptr) << name;
        EXPECT_EQ(styles::findLook(name), nullptr) << name;
    }
    EXPECT_EQ(styles::findLook("NoSuchStyle"), nullptr);
}

TEST(ListedLooks, PresetStylesAnswerTheLooksDictionaries) {
    styles::registerStylePresets();
    parameters::AdjustmentStyleController controller;
    for (const auto& style : controller.styles()) {
        auto dictionary = style->adjustments();
        // Stops before the optional is dereferenced on the next line.
        ASSERT_TRUE(dictionary.has_value()) << style->title();
        EXPECT_EQ(*dictionary, look(style->className()).dictionary()) << style->title();
    }
    auto marker = styles::makeStyle("GPU4ShockST3AStyle");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->title(), "Marker");
    // This look can be made by its class name like a listed one, but the title it answers with is
    // that class name.
    auto variant = styles::makeStyle("BrackwenLinesStyleNS6");
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->title(), "BrackwenLinesStyleNS6");
    EXPECT_EQ(*variant->adjustments(), look("BrackwenLinesStyleNS6").dictionary());
    EXPECT_EQ(styles::makeStyle("EarlyShockShared"), nullptr);  // internal
}

TEST(ListedLooks, CountsOfEntriesFlagsLeftOutAndExcludedNames) {
    const auto excluded = parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (const LookFacts& facts : lookFacts()) {
        SCOPED_TRACE(facts.title);
        const StylePreset& preset = look(facts.className);

        // What the preset holds, entry by entry.
        std::size_t flags = 0, excludedNamed = 0;
        std::set<std::string_view> keys;
        for (const auto& entry : preset.entries()) {
            // A key named twice would raise the entry count without adding to the set, so it is
            // reported here by name before the totals are compared.
            EXPECT_TRUE(keys.insert(entry.key).second) << "twice: " << entry.key;
            EXPECT_NE(parameters::findParameter(entry.key), nullptr) << entry.key;
            flags += isFlagKey(entry.key);
            excludedNamed += excluded.contains(std::string(entry.key));
        }
        // What the look's rules keep of the vocabulary.
        std::size_t kept = 0, keptFlags = 0, keptExcluded = 0;
        for (const parameters::Parameter& p : parameters::vocabulary()) {
            const bool leftOut = facts.leftOut(p.key);
            // Checks both directions at once: a key the rules leave out must be absent, and a key
            // they keep must be present.
            EXPECT_EQ(!keys.contains(p.key), leftOut) << p.key;
            if (leftOut) continue;
            ++kept;
            // Counted by the vocabulary's kind, whereas the count over the entries goes by the
            // ending of the key. Once the keys agree, a difference between the two means that a
            // parameter's name and kind do not match.
            keptFlags += p.kind() == parameters::Kind::Flag;
            keptExcluded += excluded.contains(p.key);
        }
        EXPECT_EQ(preset.size(), kept);
        EXPECT_EQ(flags, keptFlags);
        EXPECT_EQ(excludedNamed, keptExcluded);
    }
}

TEST(ListedLooks, ValueForms) {
    // Six free decimals and then a zero: "0.0050000" fits, while "0.1234567" and "1.2" do not.
    static const std::regex sevenDecimals(R"(-?[0-9]+\.[0-9]{6}0)");
    for (const styles::ListedLook& listed : styles::listedLooks()) {
        SCOPED_TRACE(listed.title);
        for (const auto& entry : look(listed.className).entries()) {
            const parameters::Parameter& p = *parameters::findParameter(entry.key);
            if (isFlagKey(entry.key)) {
                const float* x = std::get_if<float>(&entry.value);
                ASSERT_NE(x, nullptr) << entry.key << " holds a text";
                EXPECT_TRUE(*x == 0.0f || *x == 1.0f) << entry.key << " = " << *x;
                continue;
            }
            const auto* t = std::get_if<std::string_view>(&entry.value);
            ASSERT_NE(t, nullptr) << entry.key << " holds a number";
            // Yields no value for a text the parameter does not accept, so a misspelt option or a
            // malformed number fails here, before its form is examined.
            const std::optional<float> x = parameters::parseValueStrict(p, *t);
            ASSERT_TRUE(x.has_value()) << entry.key << " = \"" << *t << "\"";
            switch (p.text()) {
                // For options, integers and steps the text must survive a round trip: the parsed
                // value, described again, has to give exactly the text in the table.
                case parameters::TextForm::Option:
                case parameters::TextForm::Integer:
                case parameters::TextForm::IntegerLead:
                case parameters::TextForm::Step2:
                case parameters::TextForm::Step2Lead:
                    EXPECT_EQ(parameters::describeValue(entry.key, *x), std::string(*t)) << entry.key;
                    break;
                // All other forms are checked by spelling and range.
                default:
                    EXPECT_TRUE(std::regex_match(t->begin(), t->end(), sevenDecimals))
                        << entry.key << " = \"" << *t << "\"";
                    // The bounds apply to the normalised value, not to the number as written. A
                    // text such as "15.0000000" may stand in a table as long as it parses to
                    // something from 0 to 1.
                    EXPECT_GE(*x, 0.0f) << entry.key << " = \"" << *t << "\"";
                    EXPECT_LE(*x, 1.0f) << entry.key << " = \"" << *t << "\"";
            }
        }
    }
}

TEST(ListedLooks, SettingsNamedAsDifferingDifferFromTheDefault) {
    struct Override {
        const char* look;
        const char* key;
    };
    // The included file is expanded inside the braces, so it can hold only initialisers, each a
    // look's class name followed by a key.
    static const Override overrides[] = {
#include "tests/styles/ListedOverrides.inc"
    };
    const auto defaults = styles::engineDefaultValues();
    std::map<std::string, int> perLook;
    for (const Override& o : overrides) {
        const parameters::Parameter* p = parameters::findParameter(o.key);
        ASSERT_NE(p, nullptr) << o.key;
        // A look that leaves the key out gives null here. A setting listed as differing must
        // therefore be named by the look itself.
        const PresetValue* value = look(o.look).find(o.key);
        ASSERT_NE(value, nullptr) << o.look << ": " << o.key;
        // The position comes from pointer arithmetic, which needs findParameter to return an
        // element of the vocabulary's own array. It then picks the default, as the defaults run in
        // the vocabulary's order.
        const std::size_t index = static_cast<std::size_t>(p - parameters::vocabulary().data());
        // A float counts as the default within 0.000001 of its normalised value.
        EXPECT_GT(std::fabs(normalized(o.key, *value) - normalized(o.key, defaults[index])), 1e-6f)
            << o.look << ": " << o.key;
        // The first use of a look starts its count at zero. Only the presence of the look is
        // tested afterwards, not the number.
        ++perLook[o.look];
    }
    // Every look whose facts this file states has its settings named.
    for (const LookFacts& facts : lookFacts()) EXPECT_TRUE(perLook.contains(facts.className)) << facts.title;
}

// The keys of one layer and channel ("Layer3 Mask "), by suffix.
std::map<std::string, PresetValue> channel(const StylePreset& preset, const std::string& prefix) {
    // Cutting the prefix off lets channels of different layers be compared by the same names: with
    // "Layer3 Mask ", the key "Layer3 Mask xDoG P" is stored as "xDoG P". The prefix must keep its
    // last blank, or each suffix would begin with one.
    std::map<std::string, PresetValue> values;
    for (const auto& entry : preset.entries()) {
        if (entry.key.starts_with(prefix))
            values.emplace(std::string(entry.key.substr(prefix.size())), entry.value);
    }
    return values;
}

// The suffixes that two channels have in common and where their values differ.
std::set<std::string> differingSuffixes(const std::map<std::string, PresetValue>& a,
                                        const std::map<std::string, PresetValue>& b) {
    std::set<std::string> differ;
    for (const auto& [suffix, value] : a) {
        auto other = b.find(suffix);
        // A suffix that only one channel has is skipped, so a missing key never shows up as a
        // difference. Values of different forms, a number against a text, do count as different.
        if (other != b.end() && other->second != value) differ.insert(suffix);
    }
    return differ;
}

TEST(ListedLooks, RelationsBetweenLooksAndChannels) {
    // "Marker" and "Smooth" name the same keys and differ in exactly these ten values.
    const StylePreset& marker = look("GPU4ShockST3AStyle");
    const StylePreset& smooth = look("NewSmoothStyle");
    const std::map<std::string, PresetValue> markerChanges = {
        {"NR Type", std::string_view("Guided")},
        {"CA Post Saturation Strength", std::string_view("1.2000000")},
        {"ST Component-wise RGB On/Off", 1.0f},
        {"Layer0 Color GPU4 Shock Streamline Integration SigmaT", std::string_view("6.0000000")},
        {"Layer0 Color GPU4 Shock SigmaG", std::string_view("3.6000000")},
        {"Layer0 Color GPU4 Shock TauS", std::string_view("0.0050000")},
        {"Layer0 Color GPU4 Shock Tone Mapping SigmaE", std::string_view("1.0000000")},
        {"Layer0 Color GPU4 Shock Tone Mapping P", std::string_view("15.0000000")},
        {"Layer0 Color GPU4 Shock Tone Mapping K", std::string_view("1.6000000")},
        {"Layer0 Color GPU4 Shock Edge Smoothing SigmaA", std::string_view("1.5000000")},
    };
    ASSERT_EQ(marker.size(), smooth.size());
    std::map<std::string, PresetValue> differ;
    for (std::size_t i = 0; i < marker.size(); ++i) {
        // The two looks are compared position by position, so they must hold the same keys in the
        // same order. A mismatch stops the test, as the values after it would belong to different
        // settings.
        ASSERT_EQ(marker.entries()[i].key, smooth.entries()[i].key);
        if (marker.entries()[i].value != smooth.entries()[i].value) {
            // Keeps Marker's value, not Smooth's. For "NR Type" the map receives "Guided", which
            // must be what the expected map holds.
            differ.emplace(std::string(marker.entries()[i].key), marker.entries()[i].value);
        }
    }
    // Maps are equal only when keys and values all agree, so an extra difference, a lost one and a
    // changed value each fail.
    EXPECT_EQ(differ, markerChanges);

    // A channel equals another suffix by suffix (the suffixes both have) but for the named ones.
    struct ChannelPair {
        const char* look;
        const char* a;
        const char* b;
        // The exact set of suffixes whose values differ. An entry that has become equal fails the
        // test as surely as a new difference does.
        std::set<std::string> differ;
    };
    const ChannelPair pairs[] = {
        {"NewAltCartoonStyleB5",
         "Layer4 Edge ",
         "Layer3 Mask ",
         {"Invert Input On/Off", "xDoG P", "xDoG Scale"}},
        {"GPU4ShockLStyle", "Layer4 Edge ", "Layer2 Mask ", {"Invert Input On/Off", "DF Edge Offset"}},
        {"graphicHatchStyle11", "Layer2 Edge ", "Layer3 Edge ", {"Noise Minor Eigenvector On/Off"}},
        {"ThinHatchedLineStyle1h1xx",
         "Layer2 Edge ",
         "Layer3 Edge ",
         {"Noise Minor Eigenvector On/Off", "Noise Frequency"}},
    };
    for (const ChannelPair& pair : pairs) {
        const StylePreset& preset = look(pair.look);
        EXPECT_EQ(differingSuffixes(channel(preset, pair.a), channel(preset, pair.b)), pair.differ)
            << pair.look << ": " << pair.a << "against " << pair.b;
    }

    // "Original" is the later line look BrackwenLinesStyleNS6 but for three entries.
    const StylePreset& original = look("squiggleOriginalStyle");
    const StylePreset& ns6 = look("BrackwenLinesStyleNS6");
    ASSERT_EQ(original.size(), ns6.size());
    // Each pair holds the value of "Original" first and that of BrackwenLinesStyleNS6 second, the
    // order the expected map follows.
    std::map<std::string, std::pair<PresetValue, PresetValue>> originalDiffers;
    std::size_t ones = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const auto& o = original.entries()[i];
        const auto& n = ns6.entries()[i];
        ASSERT_EQ(o.key, n.key);
        if (o.value != n.value) originalDiffers.emplace(std::string(o.key), std::pair(o.value, n.value));
        // The key test must come first: std::get throws when the entry holds a text, and the short
        // circuit keeps it from being reached for keys that are no flags.
        ones += isFlagKey(o.key) && std::get<float>(o.value) == 1.0f;
    }
    const std::map<std::string, std::pair<PresetValue, PresetValue>> expected = {
        {"Moxel Style", {std::string_view("Squiggle Original"), std::string_view("Moxel")}},
        {"Layer2 Edge DF Twice On/Off", {0.0f, 1.0f}},
        {"Layer5 Mask DF Twice On/Off", {0.0f, 1.0f}},
    };
    EXPECT_EQ(originalDiffers, expected);
    // Counts the flags of "Original" only. With the differences above, BrackwenLinesStyleNS6 has
    // two more at 1, the "DF Twice" flags of Layer2 Edge and Layer5 Mask, which makes 85.
    EXPECT_EQ(ones, 83u);  // the flags at 1 that looks built on "Original" count
}

}  // namespace
