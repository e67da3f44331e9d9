// What a program is built from, as one value: the builder that writes its text and every argument
// handed to that builder (its options record field by field, nested records and lists included).
// Two keys are equal exactly when their programs' texts are written from the same inputs, so a
// program found by its key is never stale: a setting that reaches a builder reaches its key without
// a list of who depends on what.
//
// A builder never sees the label of the pass that asks for its program, so the label changes no
// text. The sub-layers' passes set every uniform of their programs just before they draw, so their
// labels are no part of the key: two sub-layer passes whose programs are written from the same
// inputs (one layer's mask and another's edge running the same streamline) draw with one program,
// compiled and linked once. The other passes keep the label in the key: some of them set uniforms
// once, when the program is built or a setting changes (the input copy's texture matrix, the
// colour changes of each layer), which a program shared with another pass would lose.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ProgramEntries.h"
#include "engine/RecordFields.h"

namespace engine {

class ProgramKey {
public:
    ProgramKey() = default;

    // The key of the program `label` draws with, written by `builder` from `parts`.
    template <class... Parts>
    static ProgramKey of(const ProgramLabel& label, const void* builder, const Parts&... parts) {
        ProgramKey key;
        key.label_ = label;
        key.labelled_ = label.entry != ProgramEntry::SubLayer;
        key.builder_ = builder;
        (record_fields::put(key.fields_, parts), ...);
        key.hash_ = hashOf(key);
        return key;
    }

    // Equal keys write equal texts; keys that leave the label out are equal whichever passes asked.
    bool operator==(const ProgramKey& other) const {
        return labelled_ == other.labelled_ && (!labelled_ || label_ == other.label_) &&
               builder_ == other.builder_ && fields_ == other.fields_;
    }
    // The same for the same key in every process of one executable (the builder enters it by its
    // place in the executable, not by its address), so it can name a program outside the process.
    std::uint64_t hash() const { return hash_; }
    // The hash of what the text is written from (the builder and the fields), within this process:
    // two labels whose keys have equal content hashes draw with equal texts.
    std::uint64_t contentHash() const;
    // The pass that asked for the program (what the profile names it by).
    const ProgramLabel& label() const { return label_; }

private:
    static std::uint64_t hashOf(const ProgramKey& key);

    ProgramLabel label_;
    bool labelled_ = true;  // whether the label is part of the key
    const void* builder_ = nullptr;
    std::string fields_;
    std::uint64_t hash_ = 0;
};

struct ProgramKeyHash {
    std::size_t operator()(const ProgramKey& key) const { return static_cast<std::size_t>(key.hash()); }
};

// The builder's address as the part of a key that tells builders apart.
template <class Builder>
const void* builderTag(Builder* builder) {
    return reinterpret_cast<const void*>(builder);
}

}  // namespace engine
