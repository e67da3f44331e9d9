#include "engine/ProgramCache.h"

#include <cmath>

#include "graphics/Graphics.h"

namespace {

// Each thread's own, as the engine that holds it (engines are built on several threads at once).
thread_local ProgramCache* tCurrentCache = nullptr;

// ceil(b * s), made odd, and never below b. The product is clamped in float first so that a
// huge or non-finite scale cannot overflow the conversion.
int scaledKernelSize(int base, float scale) {
    float t = std::ceil(static_cast<float>(base) * scale);
    if (!(t >= static_cast<float>(base))) return base;  // also NaN
    if (t > 1.0e6f) t = 1.0e6f;
    int size = static_cast<int>(t);
    if (size % 2 == 0) ++size;
    return size;
}

int scaledStep(int k, float scale) {
    float t = std::ceil(static_cast<float>(k) * scale);
    if (!(t >= 1.0f)) return 1;
    if (t > 1.0e6f) t = 1.0e6f;
    return static_cast<int>(t);
}

}  // namespace

int SizeSlot::kernelSize(int baseSize) const {
    return kernelSize2(baseSize).x;
}

CVector2<int> SizeSlot::kernelSize2(int baseSize) const {
    if (baseSize >= 3 && baseSize <= 19 && baseSize % 2 == 1) return kernelSizes[(baseSize - 3) / 2];
    return {baseSize, baseSize};
}

ProgramCache::ProgramCache() {
    tCurrentCache = this;
}

ProgramCache::~ProgramCache() {
    if (tCurrentCache == this) tCurrentCache = nullptr;
}

ProgramCache* ProgramCache::current() {
    return tCurrentCache;
}

int ProgramCache::builtCount() const {
    int count = 0;
    for (int entry = 0; entry < kEntryCount; ++entry) count += isEmpty(entryAt(entry)) ? 0 : 1;
    return count;
}

std::uint64_t ProgramCache::keyHash(ProgramEntry entry) const {
    const int index = indexOf(entry);
    if (index < 0 || index >= kEntryCount || bound_[index] == nullptr) return 0;
    return bound_[index]->hash;
}

std::uint64_t ProgramCache::contentHash(ProgramEntry entry) const {
    const int index = indexOf(entry);
    if (index < 0 || index >= kEntryCount || bound_[index] == nullptr) return 0;
    return bound_[index]->contentHash;
}

ProgramCache::Slot& ProgramCache::slot(const engine::ProgramKey& key) {
    engine::ProgramStore::Entry& entry = store_.entryFor(key);
    bound_[indexOf(key.label())] = &entry;
    return entry.program;
}

void ProgramCache::beginRebuild() {
    bound_.fill(nullptr);
    store_.beginRebuild();
}

bool ProgramCache::endRebuild() {
    store_.releaseIdle();
    bool changed = false;
    for (int index = 0; index < kEntryCount; ++index) {
        const HM::Graphics::IShaderProgram* now = bound_[index] != nullptr ? bound_[index]->program : nullptr;
        changed = changed || now != previous_[index];
        previous_[index] = now;
    }
    dirty = false;
    return changed;
}

void ProgramCache::evict(ProgramEntry entry) {
    const int index = indexOf(entry);
    if (index < 0 || index >= kEntryCount || bound_[index] == nullptr) return;
    engine::ProgramStore::Entry* gone = bound_[index];
    // Another label bound to the same store entry loses its program too.
    for (auto& bound : bound_)
        if (bound == gone) bound = nullptr;
    store_.erase(*gone);
    dirty = true;
}

void ProgramCache::initSizeSlot(int precision) {
    sizeSlot = SizeSlot{};
    precisionIndex = precision;
    dirty = true;
}

void ProgramCache::updateKernelSizes() {
    const float sx = sizeSlot.kernelScale.x;
    const float sy = sizeSlot.kernelScale.y;
    for (int i = 0; i < SizeSlot::kBaseSizeCount; ++i) {
        int base = 3 + 2 * i;
        sizeSlot.kernelSizes[i] = {scaledKernelSize(base, sx), scaledKernelSize(base, sy)};
    }
    sizeSlot.step1 = scaledStep(1, sx);
    sizeSlot.step2 = scaledStep(2, sx);
    sizeSlot.step4 = scaledStep(4, sx);
    sizeSlot.step6 = scaledStep(6, sx);
    dirty = true;
}

bool ProgramCache::sizeSlotDiffers(const FilterScale& scale) const {
    return scale.radiusScale != sizeSlot.radiusScale || scale.lengthIn != sizeSlot.lengthIn;
}

bool ProgramCache::updateSizeSlot(const FilterScale& scale) {
    bool kernelsChanged = false;
    if (scale.radiusScale != sizeSlot.radiusScale) {
        sizeSlot.sigmaScale = scale.sigmaScale;
        sizeSlot.radiusScale = scale.radiusScale;
        sizeSlot.kernelScale = scale.kernelScale;
        updateKernelSizes();
        kernelsChanged = true;
    }
    sizeSlot.lengthIn = scale.lengthIn;
    float length = std::ceil(sizeSlot.kernelScale.x * static_cast<float>(scale.lengthIn));
    if (!(length >= 0.0f)) length = 0.0f;
    if (length > 2.0e9f) length = 2.0e9f;
    sizeSlot.scaledLength = static_cast<int>(length);
    return kernelsChanged;
}
