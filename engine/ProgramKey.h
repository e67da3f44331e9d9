// What a program is built from, as one value: the label of the pass that draws with it, the
// builder that writes its text and every argument handed to that builder (its options record
// field by field, nested records and lists included). Two keys are equal exactly when their
// programs' texts are written from the same inputs, so a program found by its key is never stale:
// a setting that reaches a builder reaches its key without a list of who depends on what.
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
        key.builder_ = builder;
        (record_fields::put(key.fields_, parts), ...);
        key.hash_ = hashOf(key);
        return key;
    }

    bool operator==(const ProgramKey&) const = default;
    // The same for the same key in every process of one executable (the builder enters it by its
    // place in the executable, not by its address), so it can name a program outside the process.
    std::uint64_t hash() const { return hash_; }
    // The hash of what the text is written from (the builder and the fields) without the label: two
    // labels of one kind whose keys have equal content hashes draw with equal texts.
    std::uint64_t contentHash() const;
    const ProgramLabel& label() const { return label_; }

private:
    static std::uint64_t hashOf(const ProgramKey& key);

    ProgramLabel label_;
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
