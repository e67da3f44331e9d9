// Reading and resolving preset tables. A table is plain text, one statement per line:
//
//   preset <ClassName>            starts a preset; `end` closes it
//   base <Name> | none | defaults the preset it starts from: another preset, an empty dictionary, or
//                                 every catalogued parameter at its engine default in text form
//   keys-of <Name>                keeps only the keys of that preset, each with its value in the base
//   layer-map L0<-L2 L1<-L0 ...   each target layer takes the base's keys of the named base layer;
//                                 global keys stay the base's; unnamed layers are dropped
//   internal                      a building block of other presets, never a look
//   set "<Key>" = "<text>"        a text value, kept as written
//   set "<Key>" = <number>        a number (flags 0 or 1, or a normalised value)
//   unset "<Key>"                 the base has the key, this preset does not
//   unspecified "<Key>"           the key at its engine default in text form
//   note <text>, # <text>         ignored
//
// Outside a preset, one line per entry of the style list, in list order (tables in file-name order):
//
//   listed "<Title>" <ClassName>  the look of that preset offered under that title; a title or a
//                                 class name listed twice, or a class with no preset, is a problem
//
// Statements apply in the order written, after base, layer-map and keys-of. A key given twice in one
// preset keeps the last value (the later line wins), for every preset alike.
//
// Tables are parsed once when the library is made; each preset is resolved on its first request and
// kept. Faults in a table (an unknown key or statement, a missing base, a base cycle, an unset of a
// key the base lacks) are collected as problems and never stop the other presets.
#pragma once

#include "parameters/AdjustmentStyle.h"

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "styles/StylePreset.h"

namespace styles {

// One table: a name for messages and its text (which must outlive the library).
struct PresetSource {
    std::string_view file;
    std::string_view text;
};

// A look offered in the style list: its title and class name.
using ListedLook = parameters::ListedStyle;

// The tables compiled into the program, in file-name order.
std::span<const PresetSource> compiledPresetSources();

// Every catalogued parameter at its engine default: flags as the number 0 or 1, everything else in
// its text form. Catalogue order; built once.
std::span<const PresetValue> engineDefaultValues();

class PresetLibrary {
public:
    explicit PresetLibrary(std::span<const PresetSource> sources);
    ~PresetLibrary();
    PresetLibrary(const PresetLibrary&) = delete;
    PresetLibrary& operator=(const PresetLibrary&) = delete;

    // The resolved preset of that class name (internal ones too), or null when there is none or it
    // does not resolve.
    const StylePreset* find(std::string_view className) const;
    // The style list the tables' listed rows give: titles and class names, in list order.
    std::span<const ListedLook> listed() const { return listed_; }
    // Every preset that is a look (not internal), in table order; and the internal ones.
    std::vector<std::string_view> lookNames() const;
    std::vector<std::string_view> internalNames() const;

    // What a preset's own lines say, in the order written (for checks of the tables themselves).
    enum class Op { Set, Unset, Unspecified };
    struct Statement {
        Op op;
        std::string_view key;
        PresetValue value;
    };
    std::vector<Statement> ownStatements(std::string_view className) const;
    // The base line's text ("defaults", "none" or a class name); empty for an unknown preset.
    std::string_view baseOf(std::string_view className) const;

    // The problems found so far; `resolveAll` resolves every preset first.
    std::vector<std::string> problems() const;
    std::vector<std::string> resolveAll() const;
    // Values outside their parameter's range (found when the tables are read): not faults of the
    // preset, which still resolves, but held to the range when the engine sets them.
    std::vector<std::string> warnings() const;

    struct Raw;

private:
    const StylePreset* resolveLocked(std::string_view name, std::vector<std::string_view>& stack) const;
    const StylePreset* resolveChain(std::string_view name) const;

    std::vector<Raw> raw_;
    std::vector<ListedLook> listed_;
    std::map<std::string_view, std::size_t, std::less<>> byName_;
    mutable std::recursive_mutex mutex_;
    // Keyed by our own copies of the names: a caller's view may not outlive the call.
    mutable std::map<std::string, std::unique_ptr<StylePreset>, std::less<>> resolved_;
    mutable std::vector<std::string> problems_;
    std::vector<std::string> warnings_;
};

}  // namespace styles
