// Every shader program the engine draws with lives in one table of 505 entries, named in
// ProgramEntries.h. A program is written as text with its options and kernel sizes baked in, built
// once and kept until something baked into its text changes: then the entry is released and the
// dirty flag raised, and the next frame's rebuild pass fills every empty entry again.
#pragma once

#include <array>
#include <span>

#include "engine/ProgramEntries.h"
#include "graphics/Vector.h"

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

class ProgramCache {
public:
    static constexpr int kEntryCount = kProgramEntryCount;
    static constexpr int kLayerCount = kProgramLayerCount;
    static constexpr int kSubLayerCount = kProgramSubLayerCount;

    ProgramCache();
    // Releases every entry from the last to the first (the device must be current).
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The calling thread's cache: the one of the engine most recently constructed on this thread
    // and still alive.
    static ProgramCache* current();

    // The slot a builder fills (null when empty); out-of-range entries are a programming error.
    HM::Graphics::IShaderProgram*& slot(ProgramEntry entry) { return programs[indexOf(entry)]; }
    HM::Graphics::IShaderProgram* program(ProgramEntry entry) const {
        const int index = indexOf(entry);
        return index >= 0 && index < kEntryCount ? programs[index] : nullptr;
    }
    bool isEmpty(ProgramEntry entry) const { return program(entry) == nullptr; }
    int builtCount() const;

    // Deletes the entry's program through the current device's shader manager and empties it.
    // Leaves `dirty` alone: every caller raises it after its releases.
    void releaseProgramPair(ProgramEntry entry);
    void releaseProgramPairs(std::span<const ProgramEntry> entries);
    // The given kinds of one sub-layer.
    void releaseSubLayerKinds(SubLayerKinds kinds, int layer, int subLayer);
    // All 23 kinds of one sub-layer.
    void releaseSubLayerPrograms(int layer, int subLayer);
    void markDirty() { dirty = true; }

    // Size slot to its initial values, the given precision index, dirty raised.
    void initSizeSlot(int precision);
    // Kernel sizes and steps from kernelScale, then releaseKernelDependentPrograms.
    void updateKernelSizes();
    void releaseKernelDependentPrograms();
    // The size chain's hand-over: a different radiusScale stores the scales and updates the
    // kernel sizes; lengthIn and scaledLength are always stored. True when kernels changed.
    bool updateSizeSlot(const FilterScale& scale);
    // Whether handing `scale` over would change the slot (what makes a frame rebuild).
    bool sizeSlotDiffers(const FilterScale& scale) const;

    SizeSlot sizeSlot;
    int precisionIndex = 2;
    bool dirty = true;
    std::array<HM::Graphics::IShaderProgram*, kEntryCount> programs{};
};

// Deletes one program slot's program through the current device's shader manager and empties it.
void releaseProgramPair(HM::Graphics::IShaderProgram*& slot);
