// The table reader and resolver on small tables: how base, keys-of, layer-map, set, unset and
// unspecified combine, the one rule for a key given twice, and the faults a table can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "parameters/ParameterVocabulary.h"
#include "styles/PresetLibrary.h"

namespace {

using styles::PresetLibrary;
using styles::PresetSource;
using styles::PresetValue;

// PresetValue is a variant, so a comparison with text() checks the kind of value as well as its
// content: text("1") and number(1) are never equal.
PresetValue text(std::string_view t) {
    return t;
}
// An integer argument such as number(0) becomes a float here, so it compares equal to a flag the
// table wrote as a bare 0.
PresetValue number(float x) {
    return x;
}

// An empty list gives an empty string, so comparing the result with "" asserts that there are no
// problems and prints every one of them when there are.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Quoted values are read as texts and bare ones as numbers, and the mix is deliberate: Plain gives
// Layer2 Strength as a text, Changed gives it as a number. Plain's five keys are the base for
// three of the other presets, so changing one shifts the sizes and values expected below.
constexpr std::string_view kTable = R"(# a comment
listed "Plain look" Plain
preset Plain
base none
set "Moxel Style" = "Moxel"
set "Layer0 Strength" = "0.5000000"
set "Layer2 Strength" = "0.2500000"
set "Layer2 Edge xDoG P" = "40.0000000"
set "Grayscale Quant On/Off" = 1
end

preset Changed
base Plain
note notes are ignored
set "NR Type" = "Bilateral"
unset "Layer0 Strength"
unspecified "Moxel Style"
set "Grayscale Quant On/Off" = 0
set "NR Type" = "Guided"
set "Layer2 Strength" = 0.75
end

preset KeySet
base none
internal
set "Layer2 Strength" = "1.0000000"
set "Moxel Style" = "None"
end

preset Narrowed
base Plain
keys-of KeySet
set "Moxel Style" = "Squiggle Original"
end

preset Moved
base Plain
layer-map Layer0<-Layer2 Layer1<-Layer0
end

preset Everything
base defaults
end
)";

TEST(PresetLibrary, ResolvesBaseChangesKeySetsAndLayerMaps) {
    // The outer braces are the std::array, the next its inner array, the last the one
    // PresetSource: a name and the table's text.
    const std::array<PresetSource, 1> sources{{{"fixture.presets", kTable}}};
    PresetLibrary library(sources);
    EXPECT_EQ(joined(library.resolveAll()), "");

    const styles::StylePreset* plain = library.find("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isListed());
    EXPECT_EQ(plain->title(), "Plain look");
    // Entries come in catalogue order, whatever the order of the lines.
    std::vector<std::string_view> keys;
    // Starting at -1 lets catalogue index 0 pass the strict comparison, which also fails if one
    // key appears twice.
    int previous = -1;
    for (const auto& entry : plain->entries()) {
        keys.push_back(entry.key);
        // findParameter points into the vocabulary's contiguous storage, so subtracting its start
        // gives the parameter's index.
        const auto index = parameters::findParameter(entry.key) - parameters::vocabulary().data();
        EXPECT_EQ(index, entry.catalogueIndex);
        EXPECT_GT(index, previous) << entry.key;
        previous = static_cast<int>(index);
    }
    // The copied keys are sorted only because the expected list is alphabetical; the catalogue
    // order was already checked in the loop.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string_view>{"Grayscale Quant On/Off", "Layer0 Strength",
                                                   "Layer2 Edge xDoG P", "Layer2 Strength", "Moxel Style"}));

    // Numbers and texts stay apart; the later of two lines for one key wins; unspecified is the
    // engine default in text form; an unset key is gone.
    const styles::StylePreset* changed = library.find("Changed");
    ASSERT_NE(changed, nullptr);
    EXPECT_FALSE(changed->isListed());
    // NR Type is set to Bilateral and then to Guided within the same preset, and the second line
    // holds.
    EXPECT_EQ(*changed->find("NR Type"), text("Guided"));
    EXPECT_EQ(*changed->find("Moxel Style"), text("None"));
    EXPECT_EQ(*changed->find("Grayscale Quant On/Off"), number(0));
    // The override replaces the kind along with the value: the base's text "0.2500000" becomes the
    // number 0.75.
    EXPECT_EQ(*changed->find("Layer2 Strength"), number(0.75f));
    EXPECT_EQ(*changed->find("Layer2 Edge xDoG P"), text("40.0000000"));
    EXPECT_EQ(changed->find("Layer0 Strength"), nullptr);
    // Plain's five keys, less the unset Layer0 Strength, plus the new NR Type make five. The
    // unspecified Moxel Style still counts, as it keeps an entry.
    EXPECT_EQ(changed->size(), 5u);

    // keys-of keeps the key set of the other preset with the base's values.
    const styles::StylePreset* narrowed = library.find("Narrowed");
    ASSERT_NE(narrowed, nullptr);
    // KeySet names Layer2 Strength and Moxel Style, so Plain's other three keys drop out. Layer2
    // Strength keeps Plain's 0.25 rather than KeySet's 1.0, and the preset's own set line then
    // replaces the Moxel Style.
    EXPECT_EQ(narrowed->size(), 2u);
    EXPECT_EQ(*narrowed->find("Layer2 Strength"), text("0.2500000"));
    EXPECT_EQ(*narrowed->find("Moxel Style"), text("Squiggle Original"));
    // An internal preset can still be found by name, but it appears in internalNames and is left
    // out of lookNames.
    EXPECT_TRUE(library.find("KeySet")->isInternal());
    EXPECT_EQ(library.internalNames(), (std::vector<std::string_view>{"KeySet"}));
    EXPECT_EQ(library.lookNames(),
              (std::vector<std::string_view>{"Plain", "Changed", "Narrowed", "Moved", "Everything"}));

    // layer-map: each target layer takes the named base layer's keys; globals stay.
    const styles::StylePreset* moved = library.find("Moved");
    ASSERT_NE(moved, nullptr);
    // Both pairs read the base, not each other's result. Layer0 takes 0.25 from the base's Layer2,
    // while Layer1 takes the base's Layer0 value of 0.5, not the 0.25 just moved there. Layer2 is
    // no pair's target, so its keys are gone.
    EXPECT_EQ(*moved->find("Layer0 Strength"), text("0.2500000"));
    EXPECT_EQ(*moved->find("Layer0 Edge xDoG P"), text("40.0000000"));
    EXPECT_EQ(*moved->find("Layer1 Strength"), text("0.5000000"));
    EXPECT_EQ(moved->find("Layer2 Strength"), nullptr);
    EXPECT_EQ(*moved->find("Moxel Style"), text("Moxel"));

    // base defaults: every catalogued parameter, flags as numbers, the rest as texts.
    const styles::StylePreset* everything = library.find("Everything");
    ASSERT_NE(everything, nullptr);
    const auto& vocabulary = parameters::vocabulary();
    // The sizes must match before the loop, which walks entries and vocabulary by one shared index
    // and relies on the entries being in catalogue order.
    ASSERT_EQ(everything->size(), vocabulary.size());
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
        const bool flag = vocabulary[i].kind() == parameters::Kind::Flag;
        EXPECT_EQ(std::holds_alternative<float>(everything->entries()[i].value), flag) << vocabulary[i].key;
    }
    EXPECT_EQ(*everything->find("Moxel Style"), text("None"));
    EXPECT_EQ(*everything->find("Layer0 Color xDoG P"), text("61.3634990"));
    EXPECT_EQ(library.find("Nothing"), nullptr);
}

TEST(PresetLibrary, ReportsFaultsAndKeepsTheSoundPresets) {
    struct Case {
        const char* table;
        const char* problem;  // expected in the report
        const char* broken;   // a preset that does not resolve, or ""
    };
    // In the keys-of case, K holds one key and A's base holds none, which gives the count of 1 in
    // the message. The cycle message spells out the path from the first preset back to itself.
    const Case cases[] = {
        {"preset A\nbase none\nset \"No Such Key\" = 1\nend\n", "not a parameter key: \"No Such Key\"", ""},
        {"preset A\nbase none\ncolour \"Moxel Style\"\nend\n", "unknown statement", ""},
        {"preset A\nbase none\nset \"Layer0 Strength\" = abc\nend\n", "not a value", ""},
        {"preset A\nbase none\nset \"Layer0 Strength\" = \"0.5\" extra\nend\n", "unexpected text", ""},
        {"preset A\nbase Missing\nend\n", "base Missing is no preset", "A"},
        {"preset A\nbase B\nend\npreset B\nbase A\nend\n", "base cycle: A -> B -> A", "A"},
        {"preset A\nbase none\nunset \"Layer0 Strength\"\nend\n", "unset \"Layer0 Strength\" that the base",
         ""},
        {"preset A\nbase none\nset \"Layer0 Strength\" = 1\n", "preset A has no end", ""},
        {"preset A\nbase none\nend\npreset A\nbase none\nend\n", "preset A given twice", ""},
        {"preset K\nbase none\nset \"NR Type\" = \"Guided\"\nend\npreset A\nbase none\nkeys-of K\nend\n",
         "keys-of K: 1 keys not in the base", ""},
        {"preset A\nbase none\nlayer-map Layer0<-Layer9\nend\n", "malformed layer-map pair", ""},
        {"set \"Layer0 Strength\" = 1\n", "statement outside a preset", ""},
    };
    for (const Case& c : cases) {
        // The sound preset follows the faulty text, so the reader has to recover to reach it. In
        // the case without an end, its preset line arrives while A is still open.
        const std::string table =
            std::string(c.table) + "preset Sound\nbase none\nset \"Layer0 Strength\" = 1\nend\n";
        // The table string is declared before the library, so the text stays alive for as long as
        // the library that reads it.
        const std::array<PresetSource, 1> sources{{{"t.presets", table}}};
        PresetLibrary library(sources);
        const std::string report = joined(library.resolveAll());
        // A substring is enough, since the report may hold a location and further problems around
        // the expected words.
        EXPECT_NE(report.find(c.problem), std::string::npos) << c.table << "\nreport:\n" << report;
        // The first character of an empty string is the terminating zero, so this is false for
        // cases that name no broken preset.
        if (*c.broken) {
            EXPECT_EQ(library.find(c.broken), nullptr) << c.table;
        }
        ASSERT_NE(library.find("Sound"), nullptr) << c.table;
    }
}

TEST(PresetLibrary, ListedRowsAreTheStyleListAndAFaultyRowLeavesIt) {
    // A and B can be listed, while K is internal. Rows are appended after these presets, and only
    // the last case opens a preset of its own to put a row inside it.
    constexpr std::string_view kPresets =
        "preset A\nbase none\nend\npreset B\nbase none\nend\npreset K\nbase none\ninternal\nend\n";
    struct Case {
        const char* rows;
        const char* problem;  // expected in the report, or "" for none
        std::vector<std::pair<std::string_view, std::string_view>> listed;
    };
    // The first case lists B before A, the reverse of the presets, to show that the rows set the
    // order. When a title or a look is repeated, the earlier row stays and the later one is
    // dropped.
    const Case cases[] = {
        {"listed \"Bee\" B\nlisted \"Ay\" A\n", "", {{"Bee", "B"}, {"Ay", "A"}}},
        {"listed \"Ay\" A\nlisted \"Gone\" Missing\n", "listed look Missing has no preset", {{"Ay", "A"}}},
        {"listed \"Kay\" K\n", "listed look K is an internal preset", {}},
        {"listed \"Ay\" A\nlisted \"Ay\" B\n", "listed title \"Ay\" given twice", {{"Ay", "A"}}},
        {"listed \"Ay\" A\nlisted \"Again\" A\n", "look A listed twice", {{"Ay", "A"}}},
        {"listed A\n", "expected a quoted title and a class name", {}},
        {"listed \"\" A\n", "expected a quoted title and a class name", {}},
        {"listed \"Ay\" A B\n", "expected a quoted title and a class name", {}},
        {"preset C\nbase none\nlisted \"See\" C\nend\n", "listed row inside preset C", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const std::string table = std::string(kPresets) + c.rows;
        const std::array<PresetSource, 1> sources{{{"t.presets", table}}};
        PresetLibrary library(sources);
        const std::string report = joined(library.resolveAll());
        if (*c.problem) {
            EXPECT_NE(report.find(c.problem), std::string::npos) << report;
        } else {
            EXPECT_EQ(report, "");
        }
        ASSERT_EQ(library.listed().size(), c.listed.size());
        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            EXPECT_EQ(library.listed()[i].title, c.listed[i].first);
            EXPECT_EQ(library.listed()[i].className, c.listed[i].second);
            // The link has to hold in both directions: the row names a preset, and that preset
            // reports itself listed under the row's title.
            const styles::StylePreset* preset = library.find(c.listed[i].second);
            ASSERT_NE(preset, nullptr);
            EXPECT_TRUE(preset->isListed());
            EXPECT_EQ(preset->title(), c.listed[i].first);
        }
        // K stays unlisted even in the case whose row names it.
        EXPECT_FALSE(library.find("K")->isListed());
    }
    // Rows of several tables follow one another in the tables' order.
    const std::string first = std::string(kPresets) + "listed \"Bee\" B\n";
    // The second table holds nothing but a row, and its look is defined in the first, so rows may
    // name presets from another table.
    const std::array<PresetSource, 2> two{{{"a.presets", first}, {"b.presets", "listed \"Ay\" A\n"}}};
    PresetLibrary library(two);
    EXPECT_EQ(joined(library.resolveAll()), "");
    ASSERT_EQ(library.listed().size(), 2u);
    EXPECT_EQ(library.listed()[0].className, "B");
    EXPECT_EQ(library.listed()[1].className, "A");
}

TEST(PresetLibrary, ResolvesOnceUnderConcurrentFirstRequests) {
    // resolveAll is not called here, so the threads' own find calls are the first requests and
    // race to resolve the presets.
    const std::array<PresetSource, 1> sources{{{"fixture.presets", kTable}}};
    PresetLibrary library(sources);
    std::vector<const styles::StylePreset*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop variable changes while the threads run.
        // Each thread writes only its own element of a vector that is never resized, so the
        // results need no lock.
        threads.emplace_back([&, i] { seen[i] = library.find(i % 2 ? "Moved" : "Changed"); });
    }
    for (auto& thread : threads) thread.join();
    // After the joins, a later find must return the pointer each thread saw: a preset resolved
    // twice or moved since would show up as another address.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], library.find(i % 2 ? "Moved" : "Changed"));
        EXPECT_NE(seen[i], nullptr);
    }
}

TEST(PresetLibrary, ValuesOutsideTheirRangeAreWarnedOfAndStillResolve) {
    const std::string table =
        "preset A\nbase none\nset \"Sk High-pass Sigma\" = \"100000.0000000\"\n"
        "set \"Layer0 Strength\" = 3.5\nset \"ST SigmaC\" = \"2.0000000\"\nend\n";
    const std::array<PresetSource, 1> sources{{{"t.presets", table}}};
    PresetLibrary library(sources);
    // Range warnings are kept apart from problems, so resolveAll still returns an empty list.
    EXPECT_EQ(joined(library.resolveAll()), "");
    EXPECT_NE(library.find("A"), nullptr);
    const std::string warnings = joined(library.warnings());
    // The quoted 100000 is checked as a number although it is stored as a text. It stands on the
    // table's third line, after the preset and base lines, hence the 3 in the message.
    EXPECT_NE(warnings.find("t.presets:3: value outside the range 1.000000..12.000000"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("t.presets:4: value outside the range 0..1"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("ST SigmaC"), std::string::npos) << "a value in range is no warning";
}

TEST(PresetLibrary, OwnsItsKeysAndResolvesLongChainsWithoutRecursion) {
    // A chain within the depth limit resolves; one deeper than it is a problem, not a stack
    // overflow. Names asked for through temporaries stay valid keys afterwards.
    std::string table;
    // Only P0 sets a key; each later preset inherits it through the one before. P40 has 40 presets
    // beneath it, within the limit of 64, while P2999 lies far beyond it.
    const int length = 3000;
    for (int i = 0; i < length; ++i) {
        table += "preset P" + std::to_string(i) + "\nbase " + (i == 0 ? std::string("none") : "P" + std::to_string(i - 1)) +
                 "\n" + (i == 0 ? "set \"Layer0 Strength\" = 0.25\n" : "") + "end\n";
    }
    const std::array<PresetSource, 1> sources{{{"chain.presets", table}}};
    PresetLibrary library(sources);
    const styles::StylePreset* shallow = library.find(std::string("P40"));
    ASSERT_NE(shallow, nullptr);
    ASSERT_NE(shallow->find("Layer0 Strength"), nullptr);
    // std::get would throw if the value had been kept as a text. Exact comparison is fine because
    // 0.25 has an exact float form.
    EXPECT_EQ(std::get<float>(*shallow->find("Layer0 Strength")), 0.25f);
    EXPECT_EQ(library.find(std::string("P") + std::to_string(length - 1)), nullptr);
    EXPECT_NE(joined(library.problems()).find("base chain deeper than 64 presets"), std::string::npos);
    // The names asked for above were temporaries: the resolved entries still answer.
    std::string name = "P40";
    EXPECT_EQ(library.find(name), shallow);
    name.assign(200, 'x');  // reuse the storage a borrowed key would have pointed into
    EXPECT_EQ(library.find(std::string("P40")), shallow);
}

}  // namespace
