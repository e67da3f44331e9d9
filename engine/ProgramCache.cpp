/*
 * Binds pass labels to programs held in a store and keeps the kernel sizes derived from the
 * processing scale. A rebuild starts by dropping all bindings, binds labels again through slots,
 * and ends by comparing the result with the previous rebuild. Between rebuilds, lookups read those
 * bindings and can be recorded by nested scopes. Changes of scale and evictions raise a dirty
 * flag, which the end of a rebuild lowers.
 */
#include "engine/ProgramCache.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics.h"

namespace {

// Each thread's own, as the engine that holds it (engines are built on several threads at once).
thread_local ProgramCache* tCurrentCache = nullptr;

// ceil(b * s), made odd, and never below b. The product is clamped in float first so that a
// huge or non-finite scale cannot overflow the conversion.
int scaledKernelSize(int base, float scale) {
    // Base 7 at scale 1.1 gives 7.7, rounded up to 8 and then made odd: 9. The cap of 1000000 is
    // even, so the largest result is 1000001.
    float t = std::ceil(static_cast<float>(base) * scale);
    if (!(t >= static_cast<float>(base))) return base;  // also NaN
    if (t > 1.0e6f) t = 1.0e6f;
    int size = static_cast<int>(t);
    if (size % 2 == 0) ++size;
    return size;
}

// Unlike a kernel size, a step may shrink below its base and may be even: 4 at scale 0.5 gives 2.
// The negated comparison sends NaN to 1 as well.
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
    // Base 3 maps to index 0 and base 19 to index 8; the range and oddness tests keep the index
    // inside the array.
    if (baseSize >= 3 && baseSize <= 19 && baseSize % 2 == 1) return kernelSizes[(baseSize - 3) / 2];
    return {baseSize, baseSize};
}

ProgramCache::ProgramCache() {
    tCurrentCache = this;
}

ProgramCache::~ProgramCache() {
    // A cache that a later one has replaced as current must leave the pointer to that later one
    // alone.
    if (tCurrentCache == this) tCurrentCache = nullptr;
}

ProgramCache* ProgramCache::current() {
    return tCurrentCache;
}

int ProgramCache::builtCount() const {
    int count = 0;
    // A slot is bound before its builder fills it, so a bound entry can still be without a program
    // and is not counted.
    for (const auto& [label, entry] : bound_) count += entry->program != nullptr ? 1 : 0;
    return count;
}

std::vector<ProgramLabel> ProgramCache::labels() const {
    std::vector<ProgramLabel> out;
    for (const auto& [label, entry] : bound_)
        if (entry->program != nullptr) out.push_back(label);
    // The map has no defined order; sorting makes the list repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

ProgramCache::NoteUses::NoteUses(const ProgramCache& cache, std::vector<ProgramLabel>& uses)
    : cache_(cache), uses_(uses), outer_(cache.uses_) {
    // The scopes form a chain through outer_, so they must end in the reverse order of their
    // creation, and the cache must outlive them.
    cache.uses_ = this;
}

ProgramCache::NoteUses::~NoteUses() {
    cache_.uses_ = outer_;
}

// The lookup calls this before it searches, so a label without a program is noted too. Duplicates
// are checked per list: an inner scope may add a label that an outer one already holds.
void ProgramCache::noteUse(const ProgramLabel& label) const {
    for (const NoteUses* noting = uses_; noting != nullptr; noting = noting->outer_)
        if (std::find(noting->uses_.begin(), noting->uses_.end(), label) == noting->uses_.end())
            noting->uses_.push_back(label);
}

std::uint64_t ProgramCache::keyHash(const ProgramLabel& label) const {
    const auto it = bound_.find(label);
    return it != bound_.end() ? it->second->hash : 0;
}

std::uint64_t ProgramCache::contentHash(const ProgramLabel& label) const {
    const auto it = bound_.find(label);
    return it != bound_.end() ? it->second->contentHash : 0;
}

ProgramCache::Slot& ProgramCache::slot(const engine::ProgramKey& key) {
    engine::ProgramStore::Entry& entry = store_.entryFor(key);
    // The binding points into the store, so a program written through the returned reference is
    // seen by later lookups of the label without binding again.
    bound_[key.label()] = &entry;
    return entry.program;
}

std::optional<ProgramLabel> ProgramCache::labelAskingFor(const HM::Graphics::IShaderProgram* program) const {
    const auto it = askedBy_.find(program);
    if (it == askedBy_.end()) return std::nullopt;
    return it->second;
}

// The previous rebuild's programs are kept in previous_, as endRebuild needs them for its
// comparison.
void ProgramCache::beginRebuild() {
    bound_.clear();
    askedBy_.clear();
    store_.beginRebuild();
}

bool ProgramCache::endRebuild() {
    store_.releaseIdle();
    // Labels no longer bound, or bound to another program, are a change.
    bool changed = false;
    std::unordered_map<ProgramLabel, const HM::Graphics::IShaderProgram*, ProgramLabelHash> now;
    for (const auto& [label, entry] : bound_) {
        if (entry->program == nullptr) continue;
        now.emplace(label, entry->program);
        const auto it = previous_.find(label);
        changed = changed || it == previous_.end() || it->second != entry->program;
    }
    // The loop finds new and changed labels but not vanished ones. If A and B were bound before
    // and only an unchanged A is now, the sizes 1 and 2 reveal the loss.
    changed = changed || now.size() != previous_.size();
    previous_ = std::move(now);
    // This also drops a mark raised during the rebuild, so changes that need another one must be
    // marked afterwards.
    dirty = false;
    return changed;
}

void ProgramCache::evict(const ProgramLabel& label) {
    const auto it = bound_.find(label);
    if (it == bound_.end()) return;
    // The entry is copied out because the erasure invalidates the iterator. Bindings go before the
    // store entry, so none is left pointing at a deleted one.
    engine::ProgramStore::Entry* gone = it->second;
    // Another label bound to the same store entry loses its program too.
    std::erase_if(bound_, [gone](const auto& bound) { return bound.second == gone; });
    store_.erase(*gone);
    dirty = true;
}

void ProgramCache::initSizeSlot(shaders::Precision precision) {
    sizeSlot = SizeSlot{};
    this->precision = precision;
    dirty = true;
}

void ProgramCache::updateKernelSizes() {
    const float sx = sizeSlot.kernelScale.x;
    const float sy = sizeSlot.kernelScale.y;
    for (int i = 0; i < SizeSlot::kBaseSizeCount; ++i) {
        int base = 3 + 2 * i;
        sizeSlot.kernelSizes[i] = {scaledKernelSize(base, sx), scaledKernelSize(base, sy)};
    }
    // Kernel sizes scale separately per axis, but the steps follow the x scale alone.
    sizeSlot.step1 = scaledStep(1, sx);
    sizeSlot.step2 = scaledStep(2, sx);
    sizeSlot.step4 = scaledStep(4, sx);
    sizeSlot.step6 = scaledStep(6, sx);
    dirty = true;
}

// Ask this before updateSizeSlot, which makes the compared values equal. A change of sigmaScale or
// kernelScale alone does not count here.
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
    // The stored kernel scale is used, already updated above if the radius changed. A scale of 1.5
    // and a length of 5 give 7.5, rounded up to 8. The limits below turn NaN and negatives into 0
    // and keep the value within int.
    float length = std::ceil(sizeSlot.kernelScale.x * static_cast<float>(scale.lengthIn));
    if (!(length >= 0.0f)) length = 0.0f;
    if (length > 2.0e9f) length = 2.0e9f;
    sizeSlot.scaledLength = static_cast<int>(length);
    return kernelsChanged;
}
