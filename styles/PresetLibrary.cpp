/*
 * Reads presets from source texts written one statement to a line and turns them into StylePreset
 * objects on demand. The constructor runs a SourceReader over each source, which checks the lines,
 * stores the presets unresolved as Raw records and collects the style list; no values are combined
 * yet. A lookup then follows a preset's base and keys-of links, combines values in one slot per
 * parameter of the vocabulary and keeps the finished preset, so a second lookup returns the same
 * object. Resolving is lazy and happens in const methods, so the mutex guards the resolved presets
 * and the problems noted on the way. Names, titles and text values are views into the sources,
 * whose characters must outlive the library.
 */
#include "styles/PresetLibrary.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "parameters/ParameterMath.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

namespace styles {

namespace {

using parameters::Parameter;

// The carriage return is included so that lines ending in CR LF read like those ending in LF.
constexpr std::string_view kSpaces = " \t\r";

std::string_view trim(std::string_view s) {
    // A text of blanks gives an empty view here, so the search from the end below is sure to find
    // a character. For "  ab " first is 2 and the last is 3, which gives 2 characters.
    const auto first = s.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpaces) - first + 1);
}

// Turns a key into its position in the vocabulary, the number that slots, entries and statements
// use. The subtraction holds only while findParameter returns a pointer into the very array that
// vocabulary() gives.
std::optional<int> catalogueIndex(std::string_view key) {
    const Parameter* parameter = parameters::findParameter(key);
    if (!parameter) return std::nullopt;
    return static_cast<int>(parameter - parameters::vocabulary().data());
}

// A quoted text at the start of `s`; `rest` gets what follows the closing quote.
std::optional<std::string_view> quoted(std::string_view s, std::string_view& rest) {
    // There are no escapes: the next quote closes the text, so a value cannot contain one. On
    // failure `rest` is left as it was.
    if (s.empty() || s.front() != '"') return std::nullopt;
    const auto close = s.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    rest = s.substr(close + 1);
    return s.substr(1, close - 1);
}

// "Layer3 ..." gives 3; a global key gives -1.
int layerOfKey(std::string_view key) {
    // More than 7 characters are required, so something must follow the space: "Layer3 " alone
    // counts as a global key. Layers run from 0 to 5.
    if (key.size() > 7 && key.substr(0, 5) == "Layer" && key[5] >= '0' && key[5] <= '5' && key[6] == ' ') {
        return key[5] - '0';
    }
    return -1;
}

}  // namespace

// The default of each parameter in vocabulary order, in the form a preset would hold it: 1 or 0
// for a flag, the described text for the other kinds. A value without a description becomes an
// empty text.
std::span<const PresetValue> engineDefaultValues() {
    struct Table {
        std::vector<std::string> texts;
        std::vector<PresetValue> values;
    };
    // Built once at the first call and deliberately not deleted, so the spans and text views
    // handed out stay valid until the process ends, even while other static objects are destroyed.
    static const Table* const table = [] {
        auto* t = new Table();
        const auto& vocabulary = parameters::vocabulary();
        t->texts.reserve(vocabulary.size());
        for (const Parameter& p : vocabulary) {
            const float x = p.defaultNormalized();
            // Flags get an empty placeholder so that texts[i] still belongs to vocabulary[i] in
            // the second loop.
            t->texts.push_back(p.kind() == parameters::Kind::Flag
                                   ? std::string()
                                   : parameters::describeValue(p.key, x).value_or(std::string()));
        }
        // The texts are complete before any view is taken, so the views stay valid.
        t->values.reserve(vocabulary.size());
        for (std::size_t i = 0; i < vocabulary.size(); ++i) {
            const Parameter& p = vocabulary[i];
            if (p.kind() == parameters::Kind::Flag) {
                t->values.emplace_back(p.defaultNormalized() != 0.0f ? 1.0f : 0.0f);
            } else {
                t->values.emplace_back(std::string_view(t->texts[i]));
            }
        }
        return t;
    }();
    return table->values;
}

// A preset as its source states it, before its base is taken in. Its views point into the source
// text, so moving a Raw leaves them valid.
struct PresetLibrary::Raw {
    using Op = PresetLibrary::Op;
    struct Statement {
        Op op;
        // Index into the vocabulary; a statement whose key is unknown is not stored, so users can
        // index with it unchecked.
        int key;
        PresetValue value;
        int line;
    };

    std::string_view name;
    std::string_view file;
    int line = 0;
    // A preset's name, or one of the words "defaults" (start from the engine's default values) and
    // "none" (start with no key set).
    std::string_view base;
    std::string_view keysOf;
    std::vector<std::pair<int, int>> layerMap;  // (target layer, source layer)
    bool internal = false;
    // Filled in by the library's constructor from the style list, along with `listed`; a preset
    // without a row there keeps an empty title.
    std::string_view title;
    bool listed = false;
    std::vector<Statement> statements;
};

namespace {

// Reads the presets of one source, line by line, noting each problem with its file and line.
class SourceReader {
public:
    using Raw = PresetLibrary::Raw;

    SourceReader(const PresetSource& source, std::vector<std::string>& problems, std::vector<std::string>& warnings)
        : source_(source), problems_(problems), warnings_(warnings) {}

    // Uses the line being read at the moment of the call. The library's callbacks run during
    // read(), so a duplicate preset is reported at the line of its "end".
    void problem(std::string message) {
        problems_.push_back(std::string(source_.file) + ":" + std::to_string(lineNumber_) + ": " + std::move(message));
    }

    // Hands each preset that reaches its "end" to `finished`, and each row of the style list to
    // `listed`.
    void read(const std::function<void(Raw&&)>& finished, const std::function<void(ListedLook)>& listed) {
        std::string_view text = source_.text;
        while (!text.empty()) {
            const auto newline = text.find('\n');
            const std::string_view line = trim(text.substr(0, newline));
            text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
            // Counted before blank lines and # comments are skipped, so the reported numbers match
            // the text, starting at 1.
            ++lineNumber_;
            if (line.empty() || line.front() == '#') continue;
            readLine(line, finished, listed);
        }
        if (current_) problem("preset " + std::string(current_->name) + " has no end");
    }

private:
    void readLine(std::string_view line, const std::function<void(Raw&&)>& finished,
                  const std::function<void(ListedLook)>& listed) {
        // The word ends at the first space; a tab does not end it.
        const auto space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(line.substr(space));

        if (word == "note") return;
        if (word == "preset") {
            // The unfinished preset is reported and dropped: emplace replaces it without its ever
            // reaching `finished`.
            if (current_) problem("preset " + std::string(current_->name) + " has no end");
            current_.emplace();
            current_->name = rest;
            current_->file = source_.file;
            current_->line = lineNumber_;
            if (rest.empty()) problem("preset without a name");
            return;
        }
        // Must come before the test for an open preset, since a row of the style list stands
        // outside the presets.
        if (word == "listed") {
            if (current_) {
                problem("listed row inside preset " + std::string(current_->name));
                return;
            }
            readListedRow(rest, line, listed);
            return;
        }
        if (!current_) {
            problem("statement outside a preset: " + std::string(line));
            return;
        }
        if (word == "end") {
            // A preset without a base is reported but still handed over, so that its name is known
            // to the library.
            if (current_->base.empty()) problem("preset " + std::string(current_->name) + " has no base");
            finished(std::move(*current_));
            current_.reset();
        } else if (word == "base") {
            // The second base is reported and then replaces the first.
            if (!current_->base.empty()) problem("second base line");
            current_->base = rest;
        } else if (word == "keys-of") {
            current_->keysOf = rest;
        } else if (word == "internal") {
            current_->internal = true;
        } else if (word == "layer-map") {
            readLayerMap(rest);
        } else if (word == "set" || word == "unset" || word == "unspecified") {
            readValueStatement(word, rest, line);
        } else {
            problem("unknown statement: " + std::string(line));
        }
    }

    // "Title" ClassName: one entry of the style list.
    void readListedRow(std::string_view rest, std::string_view line, const std::function<void(ListedLook)>& listed) {
        std::string_view after;
        const std::optional<std::string_view> title = quoted(rest, after);
        const std::string_view className = trim(after);
        // A class name with a space in it means extra text on the row, which is refused as a
        // whole.
        if (!title || title->empty() || className.empty() || className.find(' ') != std::string_view::npos) {
            problem("expected a quoted title and a class name: " + std::string(line));
            return;
        }
        listed({*title, className});
    }

    // Pairs "Layer1<-Layer2" (target, source), separated by spaces.
    void readLayerMap(std::string_view pairs) {
        while (!pairs.empty()) {
            const auto gap = pairs.find(' ');
            const std::string_view pair = pairs.substr(0, gap);
            pairs = gap == std::string_view::npos ? std::string_view() : trim(pairs.substr(gap));
            auto isLayer = [](std::string_view s) {
                return s.size() == 6 && s.substr(0, 5) == "Layer" && s[5] >= '0' && s[5] <= '5';
            };
            // The length is tested first because substr throws when it starts beyond the end. In
            // "Layer1<-Layer2" the target is characters 0 to 5, the arrow 6 and 7 and the source 8
            // to 13, so the digits at 5 and 13 give the pair (1, 2).
            if (pair.size() != 14 || pair.substr(6, 2) != "<-" || !isLayer(pair.substr(0, 6)) ||
                !isLayer(pair.substr(8, 6))) {
                problem("malformed layer-map pair: " + std::string(pair));
                // A malformed pair is left out and the remaining pairs are still read.
                continue;
            }
            current_->layerMap.emplace_back(pair[5] - '0', pair[13] - '0');
        }
    }

    std::optional<int> keyOf(std::string_view& rest, std::string_view line) {
        // `rest` can be both input and output because quoted takes its text by value: the key is
        // cut from the old view after `rest` has moved on.
        auto key = quoted(rest, rest);
        if (!key) {
            problem("expected a quoted key: " + std::string(line));
            return std::nullopt;
        }
        auto index = catalogueIndex(*key);
        if (!index) problem("not a parameter key: \"" + std::string(*key) + "\"");
        return index;
    }

    // "set" "KEY" = VALUE, "unset" "KEY" or "unspecified" "KEY".
    void readValueStatement(std::string_view word, std::string_view rest, std::string_view line) {
        auto key = keyOf(rest, line);
        // Reading goes on after an unknown key, so a bad value on the same line is reported too;
        // the -1 is a filler that is not stored. The statement starts as an unset and the words
        // below change it.
        Raw::Statement statement{Raw::Op::Unset, key.value_or(-1), 0.0f, lineNumber_};
        if (word == "set") {
            statement.op = Raw::Op::Set;
            rest = trim(rest);
            if (rest.empty() || rest.front() != '=') {
                problem("expected = in: " + std::string(line));
                return;
            }
            rest = trim(rest.substr(1));
            std::string_view after;
            // A quoted value is kept as text even when it looks like a number; an unquoted one
            // must parse as a plain decimal.
            if (auto textValue = quoted(rest, after)) {
                statement.value = *textValue;
                rest = trim(after);
            } else if (auto number = parameters::parsePlainDecimal(rest)) {
                statement.value = *number;
                rest = {};
            } else {
                problem("not a value: " + std::string(line));
                return;
            }
        } else if (word == "unspecified") {
            statement.op = Raw::Op::Unspecified;
        }
        // For unset and unspecified this is what follows the key, for a quoted value what follows
        // its closing quote.
        if (!trim(rest).empty()) {
            problem("unexpected text after the statement: " + std::string(line));
            return;
        }
        // Reached only by lines without a syntax problem. The range is judged for values the
        // preset sets itself, and the value is stored as written either way.
        if (key && statement.op == Raw::Op::Set) warnOutsideRange(*key, statement.value, line);
        if (key) current_->statements.push_back(statement);
    }

    // A value outside its parameter's range is held to the range when it is set (stored data is
    // clamped, with a warning, never refused).
    void warnOutsideRange(int key, const PresetValue& value, std::string_view line) {
        const parameters::Parameter& parameter = parameters::vocabulary()[key];
        // Stays empty when no number can be had from the value, and then nothing is said about the
        // range.
        std::optional<float> x;
        if (const float* number = std::get_if<float>(&value)) {
            x = *number;
        } else if (parameter.text() != parameters::TextForm::None) {
            x = parameters::parseValueStrict(parameter, std::get<std::string_view>(value));
        }
        if (x && !parameters::isWithinRange(parameter, *x))
            warnings_.push_back(std::string(source_.file) + ":" + std::to_string(lineNumber_) +
                                ": value outside the range " + parameters::rangeText(parameter) +
                                ", held to it when set: " + std::string(line));
    }

    const PresetSource& source_;
    std::vector<std::string>& problems_;
    std::vector<std::string>& warnings_;
    std::optional<Raw> current_;
    int lineNumber_ = 0;
};

}  // namespace

PresetLibrary::PresetLibrary(std::span<const PresetSource> sources) {
    for (const PresetSource& source : sources) {
        SourceReader reader(source, problems_, warnings_);
        reader.read(
            [&](Raw&& preset) {
                // The first preset of a name wins, across sources too; the later one is reported
                // and dropped.
                if (byName_.contains(preset.name)) {
                    reader.problem("preset " + std::string(preset.name) + " given twice");
                } else {
                    // The index is taken before the push, so it is the place the preset is about
                    // to get. An index stays right when raw_ grows and moves its elements, where a
                    // pointer would not.
                    byName_.emplace(preset.name, raw_.size());
                    raw_.push_back(std::move(preset));
                }
            },
            [&](ListedLook row) {
                // Titles and class names must each be unique in the list; the earlier row stays.
                for (const ListedLook& earlier : listed_) {
                    if (earlier.title == row.title) {
                        reader.problem("listed title \"" + std::string(row.title) + "\" given twice");
                        return;
                    }
                    if (earlier.className == row.className) {
                        reader.problem("look " + std::string(row.className) + " listed twice");
                        return;
                    }
                }
                listed_.push_back(row);
            });
    }

    // A row naming no preset, or an internal one, offers nothing and leaves the list.
    std::erase_if(listed_, [&](const ListedLook& look) {
        // Checked after the last source is read, so a row may come before its preset or in another
        // source. By then the row's own line is no longer known, so the problem names just the
        // look.
        auto found = byName_.find(look.className);
        if (found == byName_.end() || raw_[found->second].internal) {
            problems_.push_back("listed look " + std::string(look.className) +
                                (found == byName_.end() ? " has no preset" : " is an internal preset"));
            return true;
        }
        raw_[found->second].listed = true;
        raw_[found->second].title = look.title;
        return false;
    });
}

// Defaulted here, where Raw is a complete type, as destroying the stored records requires.
PresetLibrary::~PresetLibrary() = default;

// Takes the lock even though it is const, because a first lookup adds to resolved_ and perhaps to
// problems_. Gives null for an unknown name and for a preset that failed to resolve.
const StylePreset* PresetLibrary::find(std::string_view className) const {
    std::lock_guard lock(mutex_);
    return resolveChain(className);
}

// Walks the base and keys-of links depth first with a stack of our own and resolves each preset
// after everything it draws on, so resolving never recurses deeper than one step whatever the
// length of a chain; a chain deeper than the limit is a problem and its presets do not resolve.
const StylePreset* PresetLibrary::resolveChain(std::string_view name) const {
    // The most presets that may be on the path at once, the one asked for included.
    constexpr std::size_t kMaxChain = 64;
    struct Step {
        std::string_view name;
        int link = 0;  // the next link to follow: 0 base, 1 keys-of, 2 none left
    };
    // Take A with base B and keys-of C: A is on the path, B is pushed and resolved, then C, and
    // then A finds both in resolved_.
    std::vector<Step> path{{name}};
    while (!path.empty()) {
        Step& step = path.back();
        auto found = byName_.find(step.name);
        // An unknown name is dropped silently here; the preset that refers to it reports it when
        // it resolves.
        if (found == byName_.end() || resolved_.contains(step.name)) {
            path.pop_back();
            continue;
        }
        const Raw& raw = raw_[found->second];
        if (step.link == 2) {
            std::vector<std::string_view> stack;
            // The step's own name is left out: resolveLocked adds it itself and would take it for
            // a cycle if it were there already.
            for (std::size_t i = 0; i + 1 < path.size(); ++i) stack.push_back(path[i].name);
            resolveLocked(raw.name, stack);
            path.pop_back();
            continue;
        }
        std::string_view link = step.link == 0 ? raw.base : raw.keysOf;
        // Advanced before the push below, which may reallocate the path and leave `step` dangling.
        ++step.link;
        if (link.empty() || link == "defaults" || link == "none" || !byName_.contains(link) ||
            std::any_of(path.begin(), path.end(), [&](const Step& s) { return s.name == link; }))
            continue;  // nothing to resolve first; a cycle is reported when the preset resolves
        if (path.size() >= kMaxChain) {
            problems_.push_back(std::string(raw.file) + ":" + std::to_string(raw.line) +
                                ": base chain deeper than " + std::to_string(kMaxChain) + " presets");
            // Recording null for the preset at the limit makes those above it fail in turn as the
            // path unwinds, without walking the chain again.
            resolved_.emplace(std::string(raw.name), nullptr);
            path.pop_back();
            continue;
        }
        path.push_back({link});
    }
    auto done = resolved_.find(name);
    return done == resolved_.end() ? nullptr : done->second.get();
}

namespace {

// A preset's values while it is resolved, one slot per catalogue key; empty: the key is not set.
using Slots = std::vector<std::optional<PresetValue>>;

// The base's values; with a layer map, the base's layer keys only through the map, each source
// layer's values given to the target layer.
void takeBase(const StylePreset& base, const PresetLibrary::Raw& raw, Slots& slots) {
    // Without a map the base's layers keep their places.
    if (raw.layerMap.empty()) {
        for (const PresetEntry& entry : base.entries()) slots[entry.catalogueIndex] = entry.value;
        return;
    }
    for (const PresetEntry& entry : base.entries()) {
        if (layerOfKey(entry.key) < 0) slots[entry.catalogueIndex] = entry.value;
    }
    // With the pair (1, 2) the base's "Layer2 ..." values go to the "Layer1 ..." keys, and layer 2
    // itself stays empty unless another pair targets it. Values are read from the base and not
    // from the slots, so two pairs can swap layers.
    for (auto [target, source] : raw.layerMap) {
        for (const PresetEntry& entry : base.entries()) {
            if (layerOfKey(entry.key) != source) continue;
            std::string key(entry.key);
            key[5] = static_cast<char>('0' + target);
            // A key that the target layer does not have in the vocabulary is passed over.
            if (auto index = catalogueIndex(key)) slots[*index] = entry.value;
        }
    }
}

// Keeps only the keys the other preset sets, an unset one at its default; returns how many of
// them the slots did not have.
int keepKeysOf(const StylePreset& keys, std::span<const PresetValue> defaults, Slots& slots) {
    // Starts empty, so whatever the other preset does not set drops out. The other preset decides
    // which keys remain; its values are not used.
    Slots kept(slots.size());
    int missing = 0;
    for (const PresetEntry& entry : keys.entries()) {
        const auto i = entry.catalogueIndex;
        if (slots[i]) {
            kept[i] = slots[i];
        } else {
            kept[i] = defaults[i];
            ++missing;
        }
    }
    slots = std::move(kept);
    return missing;
}

// The preset's own statements, in order; an "unset" of a key the base lacks is a problem.
void applyStatements(const PresetLibrary::Raw& raw, std::span<const PresetValue> defaults, Slots& slots,
                     std::vector<std::string>& problems) {
    const auto& vocabulary = parameters::vocabulary();
    for (const PresetLibrary::Raw::Statement& statement : raw.statements) {
        auto& slot = slots[statement.key];
        switch (statement.op) {
            case PresetLibrary::Op::Set:
                slot = statement.value;  // a later line for the same key replaces the earlier one
                break;
            case PresetLibrary::Op::Unspecified:
                // The key stays in the preset, at the engine's default, whereas an unset takes it
                // out altogether.
                slot = defaults[statement.key];
                break;
            case PresetLibrary::Op::Unset:
                // Judged at this point in the order of statements, so unsetting the same key twice
                // is reported as well. The preset still resolves.
                if (!slot) {
                    problems.push_back(std::string(raw.file) + ":" + std::to_string(statement.line) +
                                       ": unset \"" + vocabulary[statement.key].key +
                                       "\" that the base does not have");
                }
                slot.reset();
                break;
        }
    }
}

std::vector<PresetEntry> entriesOf(const Slots& slots) {
    const auto& vocabulary = parameters::vocabulary();
    std::vector<PresetEntry> entries;
    entries.reserve(slots.size());
    // Going up through the slots leaves the entries sorted by catalogue index, which the binary
    // search in StylePreset::find depends on.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]) entries.push_back({vocabulary[i].key, *slots[i], static_cast<std::uint16_t>(i)});
    }
    return entries;
}

}  // namespace

// Builds one preset in a fixed order: base, then keys-of, then its own statements. The caller must
// hold the mutex; `stack` names the presets that are waiting for this one.
const StylePreset* PresetLibrary::resolveLocked(std::string_view name,
                                                std::vector<std::string_view>& stack) const {
    // Failed presets are found here too, as null, so their problems are not noted a second time.
    if (auto done = resolved_.find(name); done != resolved_.end()) return done->second.get();
    auto found = byName_.find(name);
    if (found == byName_.end()) return nullptr;
    const Raw& raw = raw_[found->second];
    const std::string where = std::string(raw.file) + ":" + std::to_string(raw.line) + ": ";

    // With A based on B and B on A, asking for A resolves B first with A on the stack, and B's
    // base then reports "A -> B -> A". Null is not recorded for the name here; that happens when
    // the waiting preset itself is resolved and fails.
    if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
        std::string chain;
        for (std::string_view step : stack) chain += std::string(step) + " -> ";
        problems_.push_back(where + "base cycle: " + chain + std::string(name));
        return nullptr;
    }
    stack.push_back(name);
    // Takes the name off again on whichever return is reached, so a sibling link is not mistaken
    // for a cycle.
    struct Pop {
        std::vector<std::string_view>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{stack};

    const std::span<const PresetValue> defaults = engineDefaultValues();
    Slots slots(parameters::vocabulary().size());
    bool failed = false;

    // A preset this one draws on: resolved, or a problem (and this preset fails too).
    auto dependency = [&](std::string_view other, const char* what) -> const StylePreset* {
        const StylePreset* preset = resolveLocked(other, stack);
        if (!preset) {
            // A preset that exists but failed has had its own problem noted, so only a missing one
            // is reported here.
            if (!byName_.contains(other)) {
                problems_.push_back(where + std::string(what) + " " + std::string(other) + " is no preset");
            }
            failed = true;
        }
        return preset;
    };

    if (raw.base == "defaults") {
        for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = defaults[i];
    } else if (raw.base != "none") {
        if (const StylePreset* base = dependency(raw.base, "base")) takeBase(*base, raw, slots);
    }
    // Applied to the base's values before the preset's own statements, so those can still add keys
    // that the other preset lacks.
    if (!raw.keysOf.empty()) {
        if (const StylePreset* keys = dependency(raw.keysOf, "keys-of")) {
            // Missing keys are a problem but no failure: they have been filled with defaults and
            // the preset goes on.
            if (const int missing = keepKeysOf(*keys, defaults, slots); missing > 0) {
                problems_.push_back(where + "keys-of " + std::string(raw.keysOf) + ": " + std::to_string(missing) +
                                    " keys not in the base");
            }
        }
    }
    // Tested after both links were tried, so one lookup reports trouble with the base and with
    // keys-of together.
    if (failed) {
        resolved_.emplace(std::string(raw.name), nullptr);
        return nullptr;
    }
    applyStatements(raw, defaults, slots, problems_);

    auto preset = std::make_unique<StylePreset>(raw.name, raw.title, raw.listed, raw.internal, entriesOf(slots));
    // Taken before the move, which empties `preset`. The object itself stays where it is, so the
    // pointer remains good while the library holds it.
    const StylePreset* result = preset.get();
    resolved_.emplace(std::string(raw.name), std::move(preset));
    return result;
}

// Names in source order, whether or not the presets resolve; unlisted looks are included. Needs no
// lock, as resolving does not change raw_.
std::vector<std::string_view> PresetLibrary::lookNames() const {
    std::vector<std::string_view> names;
    for (const Raw& raw : raw_) {
        if (!raw.internal) names.push_back(raw.name);
    }
    return names;
}

std::vector<std::string_view> PresetLibrary::internalNames() const {
    std::vector<std::string_view> names;
    for (const Raw& raw : raw_) {
        if (raw.internal) names.push_back(raw.name);
    }
    return names;
}

// Just the lines the preset itself gives, in their order and with nothing from its base; empty for
// an unknown name.
std::vector<PresetLibrary::Statement> PresetLibrary::ownStatements(std::string_view className) const {
    std::vector<Statement> statements;
    if (auto found = byName_.find(className); found != byName_.end()) {
        for (const Raw::Statement& s : raw_[found->second].statements) {
            statements.push_back({s.op, parameters::vocabulary()[s.key].key, s.value});
        }
    }
    return statements;
}

// The base as written, so it can be "defaults" or "none" rather than a preset's name.
std::string_view PresetLibrary::baseOf(std::string_view className) const {
    auto found = byName_.find(className);
    return found == byName_.end() ? std::string_view() : raw_[found->second].base;
}

std::vector<std::string> PresetLibrary::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// Read without the lock: warnings come from reading the sources in the constructor, and resolving
// adds none.
std::vector<std::string> PresetLibrary::warnings() const {
    return warnings_;
}

std::vector<std::string> PresetLibrary::resolveAll() const {
    std::lock_guard lock(mutex_);
    // Calls resolveChain and not find, because the lock is already held. Presets resolved earlier
    // are not worked through again.
    for (const Raw& raw : raw_) resolveChain(raw.name);
    return problems_;
}

// ---- StylePreset ----

const PresetValue* StylePreset::find(std::string_view key) const {
    auto index = catalogueIndex(key);
    if (!index) return nullptr;
    // The first entry whose index is not below the one sought; if it is another index or the end,
    // the preset does not set the key.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), *index,
                               [](const PresetEntry& e, int i) { return e.catalogueIndex < i; });
    if (it == entries_.end() || it->catalogueIndex != *index) return nullptr;
    return &it->value;
}

// Copies keys and texts into strings of its own, so the dictionary does not depend on the library
// or its sources.
parameters::AdjustmentDictionary StylePreset::dictionary() const {
    parameters::AdjustmentDictionary dictionary;
    for (const PresetEntry& entry : entries_) {
        if (const float* number = std::get_if<float>(&entry.value)) {
            dictionary.emplace(std::string(entry.key), *number);
        } else {
            dictionary.emplace(std::string(entry.key), std::string(std::get<std::string_view>(entry.value)));
        }
    }
    return dictionary;
}

}  // namespace styles
