// The programs a frame draws with, by the label of the pass that draws (ProgramEntries.h). Each
// rebuild finds every label's program in the store by the key it computes from the settings the
// program's text is written from (engine/ProgramStore.h): a setting baked into a text changes the
// key, so the label gets the program of the new key; nothing is released by hand. Labels whose
// keys are equal (the same builder and arguments) are bound to one program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/ProgramEntries.h"
#include "engine/ProgramStore.h"
#include "graphics/Vector.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/ShaderText.h"

namespace HM::Graphics {
class IShaderProgram;
}

// Processing scale and the odd kernel sizes derived from it.
struct SizeSlot {
    static constexpr int kBaseSizeCount = 9;  // base sizes 3, 5, ..., 19

    double sigmaScale = 1.0;
    double radiusScale = 1.0;
    CVector2<float> kernelScale{1.0f, 1.0f};
    std::array<CVector2<int>, kBaseSizeCount> kernelSizes{
        {{3, 3}, {5, 5}, {7, 7}, {9, 9}, {11, 11}, {13, 13}, {15, 15}, {17, 17}, {19, 19}}};
    int scaledLength = 0;
    int step1 = 1;
    int step2 = 2;
    int step4 = 4;
    int step6 = 6;
    int lengthIn = 0;

    // The tap count to use for an odd base size 3..19 (x axis); other sizes are returned as given.
    int kernelSize(int baseSize) const;
    CVector2<int> kernelSize2(int baseSize) const;
};

// The size-slot values a frame asks for (the engine's `filterScale`, handed in by the size chain).
struct FilterScale {
    double sigmaScale = 1.0;
    double radiusScale = 1.0;
    CVector2<float> kernelScale{1.0f, 1.0f};
    int lengthIn = 0;
};

// A walk's options in the cache's walk form: the form is one of the options, so one of the key's.
template <class Options>
Options inWalkForm(Options options, shaders::WalkForm walk) {
    options.walk = walk;
    return options;
}

class ProgramCache {
public:
    using Slot = HM::Graphics::IShaderProgram*;
    static constexpr int kLayerCount = kProgramLayerCount;
    static constexpr int kSubLayerCount = kProgramSubLayerCount;

    ProgramCache();
    // Deletes every program (the device must be current).
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The calling thread's cache: the one of the engine most recently constructed on this thread
    // and still alive.
    static ProgramCache* current();

    // The program the last rebuild found for the pass labelled `label` (null when none). Passes
    // whose programs have one text share one program; the pass that asked last is the one a draw
    // with it is counted for (labelAskingFor).
    HM::Graphics::IShaderProgram* program(const ProgramLabel& label) const {
        if (uses_ != nullptr) noteUse(label);
        const auto it = bound_.find(label);
        if (it == bound_.end() || it->second->program == nullptr) return nullptr;
        askedBy_[it->second->program] = label;
        return it->second->program;
    }
    // The label that asked last for `program` since the last rebuild (what the profile names a
    // draw by); none when no pass asked.
    std::optional<ProgramLabel> labelAskingFor(const HM::Graphics::IShaderProgram* program) const;
    bool isEmpty(const ProgramLabel& label) const { return program(label) == nullptr; }
    int builtCount() const;
    // The labels the last rebuild found a program for, in order.
    std::vector<ProgramLabel> labels() const;
    // The hash of the key the program of `label` was found by (0 when none).
    std::uint64_t keyHash(const ProgramLabel& label) const;
    // The content hash of that key (ProgramKey::contentHash; 0 when none).
    std::uint64_t contentHash(const ProgramLabel& label) const;

    // The slot of the program with `key`, bound to the key's label until the next rebuild: the
    // program built for that key before, or empty for the caller's builder to fill.
    Slot& slot(const engine::ProgramKey& key);
    // The program `builder` writes from `args` for the pass labelled `label`, built only when no
    // program was built from the same arguments. A builder returning a program type (P*) gets its
    // program back as a P: the key holds the builder, so the program found was made by it.
    template <class R, class... Args>
    auto build(const ProgramLabel& label, R (*builder)(Slot*, Args...), std::type_identity_t<Args>... args) {
        Slot& s = slot(engine::ProgramKey::of(label, engine::builderTag(builder), args...));
        if (s == nullptr) builder(&s, args...);
        if constexpr (std::is_pointer_v<R>)
            return static_cast<R>(s);
        else
            return s;
    }
    // The program of `entry` as the program type P, or null when the entry is empty or holds a
    // program of another type.
    template <class P>
    P* programAs(const ProgramLabel& entry) const {
        return dynamic_cast<P*>(program(entry));
    }

    // A rebuild binds every label it finds a program for and leaves the others empty; at its end
    // the programs no rebuild asked for in a while are deleted. True when some label draws with
    // another program than after the previous rebuild.
    void beginRebuild();
    bool endRebuild();
    // Deletes the program of `label` (as the store does with a program unused for a while) and
    // raises the dirty flag: the next frame finds its key again and builds it anew.
    void evict(const ProgramLabel& label);
    void markDirty() { dirty = true; }
    const engine::ProgramStore& store() const { return store_; }

    // Size slot to its initial values, the given precision, dirty raised.
    void initSizeSlot(shaders::Precision precision);
    // Kernel sizes and steps from kernelScale; dirty raised.
    void updateKernelSizes();
    // The size chain's hand-over: a different radiusScale stores the scales and updates the
    // kernel sizes; lengthIn and scaledLength are always stored. True when kernels changed.
    bool updateSizeSlot(const FilterScale& scale);
    // Whether handing `scale` over would change the slot (what makes a frame rebuild).
    bool sizeSlotDiffers(const FilterScale& scale) const;

    SizeSlot sizeSlot;
    shaders::Precision precision = shaders::Precision::High;
    // The form the curvature-limited walks are written in (MoxelGraphicsController::setWalkForm).
    shaders::WalkForm walkForm = shaders::WalkForm::Loop;
    bool dirty = true;

    // While alive, every label whose program is looked up is noted once in `uses` (and in the
    // lists of the NoteUses alive around it), in the order met: the programs a result was drawn
    // with, by which it is identified again (ResultCache.h).
    class NoteUses {
    public:
        NoteUses(const ProgramCache& cache, std::vector<ProgramLabel>& uses);
        ~NoteUses();
        NoteUses(const NoteUses&) = delete;
        NoteUses& operator=(const NoteUses&) = delete;

    private:
        friend class ProgramCache;
        const ProgramCache& cache_;
        std::vector<ProgramLabel>& uses_;
        const NoteUses* outer_;
    };

private:
    void noteUse(const ProgramLabel& label) const;

    mutable const NoteUses* uses_ = nullptr;
    engine::ProgramStore store_;
    std::unordered_map<ProgramLabel, engine::ProgramStore::Entry*, ProgramLabelHash> bound_;
    std::unordered_map<ProgramLabel, const HM::Graphics::IShaderProgram*, ProgramLabelHash> previous_;
    mutable std::unordered_map<const HM::Graphics::IShaderProgram*, ProgramLabel> askedBy_;
};
