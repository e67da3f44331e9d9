// The labels of the passes that draw with a program: a program is found by its label and the
// settings its text is written from (engine/ProgramKey.h); the label also names it in a profile
// and says which rebuild step builds it (the entries and sub-layer kinds are rows of
// ProgramEntries.def and SubLayerKinds.def, which give the enumerations, the profile's names and
// the steps; the steps are rows of ProgramRebuildSteps.def).
// A pass a layer or sub-layer has one of is labelled by the entry together with that layer and
// sub-layer (ProgramLabel).
#pragma once

#include <compare>
#include <cstddef>
#include <functional>

// The rebuild's steps, in the order the rebuild runs them; OfSubLayerKind is no step: the row of
// the per-sub-layer entry names it, whose labels are built by their kind's step.
enum class RebuildStep : int {
#define QP_REBUILD_STEP(name, function) name,
#include "engine/ProgramRebuildSteps.def"
#undef QP_REBUILD_STEP
    OfSubLayerKind
};

inline constexpr int kRebuildStepCount = static_cast<int>(RebuildStep::OfSubLayerKind);

enum class ProgramEntry : int {
#define QP_PROGRAM_ENTRY(name, step) name,
#include "engine/ProgramEntries.def"
#undef QP_PROGRAM_ENTRY
};

inline constexpr int kProgramEntryCount = 0
#define QP_PROGRAM_ENTRY(name, step) +1
#include "engine/ProgramEntries.def"
#undef QP_PROGRAM_ENTRY
    ;

// The programs every enabled sub-layer of an active layer may own.
enum class SubLayerKind : int {
#define QP_SUB_LAYER_KIND(name, step) name,
#include "engine/SubLayerKinds.def"
#undef QP_SUB_LAYER_KIND
};

inline constexpr int kSubLayerKindCount = 0
#define QP_SUB_LAYER_KIND(name, step) +1
#include "engine/SubLayerKinds.def"
#undef QP_SUB_LAYER_KIND
    ;
static_assert(kSubLayerKindCount == 23 && static_cast<int>(SubLayerKind::ShockStreamline) == 11 &&
              static_cast<int>(SubLayerKind::PostPassSmoothingHorizontal) == 22);
inline constexpr int kProgramLayerCount = 6;
inline constexpr int kProgramSubLayerCount = 3;  // Color 0, Edge 1, Mask 2

// Which pass draws with a program: an entry, and for the per-sub-layer passes and the colour
// change, the kind, layer and sub-layer it belongs to (zero for the others).
struct ProgramLabel {
    ProgramEntry entry = ProgramEntry::OutputCopy;
    SubLayerKind kind = SubLayerKind::TensorGaussianVertical;
    int layer = 0;
    int subLayer = 0;

    constexpr ProgramLabel() = default;
    constexpr ProgramLabel(ProgramEntry e) : entry(e) {}  // NOLINT: an entry is a label
    constexpr ProgramLabel(ProgramEntry e, SubLayerKind k, int l, int s)
        : entry(e), kind(k), layer(l), subLayer(s) {}
    constexpr auto operator<=>(const ProgramLabel&) const = default;
};

struct ProgramLabelHash {
    std::size_t operator()(const ProgramLabel& label) const {
        return std::hash<int>{}(
            ((static_cast<int>(label.entry) * 32 + static_cast<int>(label.kind)) * 8 + label.layer) * 4 +
            label.subLayer);
    }
};

// The steps the rows of the entries and of the sub-layer kinds name.
namespace program_rows {
inline constexpr RebuildStep kEntrySteps[] = {
#define QP_PROGRAM_ENTRY(name, step) RebuildStep::step,
#include "engine/ProgramEntries.def"
#undef QP_PROGRAM_ENTRY
};
inline constexpr RebuildStep kKindSteps[] = {
#define QP_SUB_LAYER_KIND(name, step) RebuildStep::step,
#include "engine/SubLayerKinds.def"
#undef QP_SUB_LAYER_KIND
};
constexpr bool everyKindNamesAStep() {
    for (RebuildStep step : kKindSteps)
        if (step == RebuildStep::OfSubLayerKind) return false;
    return true;
}
static_assert(everyKindNamesAStep(), "a sub-layer kind names the step that builds it");
}  // namespace program_rows

// The rebuild step that builds the programs of a label: its entry's row names it, or for a
// per-sub-layer pass its kind's row.
constexpr RebuildStep rebuildStepOf(const ProgramLabel& label) {
    const RebuildStep step = program_rows::kEntrySteps[static_cast<int>(label.entry)];
    return step == RebuildStep::OfSubLayerKind ? program_rows::kKindSteps[static_cast<int>(label.kind)] : step;
}

// Kind q of layer L and sub-layer s.
constexpr ProgramLabel subLayerEntry(SubLayerKind kind, int layer, int subLayer) {
    return {ProgramEntry::SubLayer, kind, layer, subLayer};
}
// The hue/saturation/value change of a layer.
constexpr ProgramLabel colorChangeEntry(int layer) {
    return {ProgramEntry::ColorChange, SubLayerKind::TensorGaussianVertical, layer, 0};
}
// Tone quantisation of a type 0..3.
constexpr ProgramEntry toneQuantizationEntry(int type) {
    constexpr ProgramEntry kTypes[] = {ProgramEntry::ToneQuantization0, ProgramEntry::ToneQuantization1,
                                       ProgramEntry::ToneQuantization2, ProgramEntry::ToneQuantization3};
    return kTypes[type];
}
// The shaded tone quantisation of a type 1..3.
constexpr ProgramEntry shadedToneQuantizationEntry(int type) {
    constexpr ProgramEntry kTypes[] = {ProgramEntry::ShadedToneQuantization1,
                                       ProgramEntry::ShadedToneQuantization2,
                                       ProgramEntry::ShadedToneQuantization3};
    return kTypes[type - 1];
}
