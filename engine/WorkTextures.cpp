#include "engine/WorkTextures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/EngineConstants.h"

using namespace HM::Graphics;

namespace engine {

// ---- The lease ----

WorkTextureLease::WorkTextureLease(WorkTextures* owner, const OwnedTexture* slot)
    : owner_(owner), slot_(slot), texture_(slot->get()) {
    owner_->leased_.push_back(slot_);
}

WorkTextureLease::WorkTextureLease(WorkTextureLease&& other) noexcept
    : owner_(other.owner_), slot_(other.slot_), texture_(other.texture_) {
    other.owner_ = nullptr;
    other.slot_ = nullptr;
    other.texture_ = nullptr;
}

WorkTextureLease& WorkTextureLease::operator=(WorkTextureLease&& other) noexcept {
    if (this != &other) {
        reset();
        owner_ = other.owner_;
        slot_ = other.slot_;
        texture_ = other.texture_;
        other.owner_ = nullptr;
        other.slot_ = nullptr;
        other.texture_ = nullptr;
    }
    return *this;
}

WorkTextureLease::~WorkTextureLease() {
    reset();
}

void WorkTextureLease::reset() {
    if (owner_ != nullptr) owner_->endLease(slot_);
    owner_ = nullptr;
    slot_ = nullptr;
    texture_ = nullptr;
}

// ---- The work textures ----

WorkTextures::~WorkTextures() {
    if (!leased_.empty()) fault("the work textures are destroyed");
}

void WorkTextures::attach(const std::vector<int>* levelWidths, const std::vector<int>* levelHeights,
                          const LineBoilCache* lineBoilCache) {
    levelWidths_ = levelWidths;
    levelHeights_ = levelHeights;
    lineBoilCache_ = lineBoilCache;
}

void WorkTextures::endLease(const OwnedTexture* slot) {
    if (auto it = std::find(leased_.begin(), leased_.end(), slot); it != leased_.end()) leased_.erase(it);
}

bool WorkTextures::isLeased(const OwnedTexture& slot) const {
    return std::find(leased_.begin(), leased_.end(), &slot) != leased_.end();
}

void WorkTextures::fault(std::string_view at) {
    if (faultHandler_) {
        faultHandler_(at);
        return;
    }
    const std::string message = "a work texture is still leased when " + std::string(at);
    std::fprintf(stderr, "quillora engine: %s\n", message.c_str());
    std::abort();
}

void WorkTextures::release(OwnedTexture& slot, std::string_view at) {
    if (slot != nullptr && isLeased(slot)) fault(at);
    slot = nullptr;
}

void WorkTextures::markIdle(OwnedTexture& slot, std::string_view at) {
    if (isLeased(slot)) fault(at);
    if (std::find(sized.idleLevelZero.begin(), sized.idleLevelZero.end(), &slot) == sized.idleLevelZero.end())
        sized.idleLevelZero.push_back(&slot);
}

WorkTextureLease WorkTextures::madeOnUse(OwnedTexture& slot, std::size_t level,
                                         const CTextureTemplate& sampling, TextureFormat internal,
                                         PixelFormat format, PixelType type) {
    if (level == 0) {
        // Asked for: whatever it holds from here on is live.
        std::erase(sized.idleLevelZero, &slot);
    }
    if (slot == nullptr && levelWidths_ != nullptr && levelHeights_ != nullptr &&
        level < levelWidths_->size() && level < levelHeights_->size())
        if (IDevice* device = currentDevice()) {
            if (level == 0) releaseIdle();
            slot.reset(device->texture()->createTexture2D(sampling, (*levelWidths_)[level],
                                                          (*levelHeights_)[level], internal, format, type, 1,
                                                          false, false, nullptr));
        }
    if (slot == nullptr) return {};
    return WorkTextureLease(this, &slot);
}

namespace {

// The level-0 slots of the textures made on use that hold work of a sub-layer (not the feature
// mask, which is painted only when the faces change).
template <typename Visit>
void forEachLevelZeroWorkSlot(SizeDependentTextures& sized, Visit visit) {
    visit(sized.flowFieldTexture[0]);
    visit(sized.basePictureTexture);
    visit(sized.quantizedToneTexture);
    visit(sized.levelWorkTextures[0]);
    for (auto* pairs : {&sized.workPair, &sized.floatWorkPair})
        if (!pairs->empty())
            for (OwnedTexture& slot : pairs->front()) visit(slot);
}

}  // namespace

void WorkTextures::releaseIdle() {
    // In a line-boil sequence the cached frames displace each layer picture in turn with some of
    // the work textures: they are kept whole for them, so no cached frame makes a texture again.
    if (lineBoilCache_ != nullptr &&
        (*lineBoilCache_ == LineBoilCache::Refresh || *lineBoilCache_ == LineBoilCache::Reuse))
        return;
    for (OwnedTexture* idle : sized.idleLevelZero) release(*idle, "an idle work texture is released");
    sized.idleLevelZero.clear();
}

void WorkTextures::finishSubLayer(const WorkTextureLease* kept) {
    sized.idleLevelZero.clear();
    const OwnedTexture* keptSlot = kept != nullptr ? kept->slot_ : nullptr;
    forEachLevelZeroWorkSlot(sized, [&](OwnedTexture& slot) {
        if (slot != nullptr && &slot != keptSlot) markIdle(slot, "a sub-layer is finished");
    });
}

void WorkTextures::retireWorkTextures(std::initializer_list<ITexture2D*> dead) {
    forEachLevelZeroWorkSlot(sized, [&](OwnedTexture& slot) {
        if (slot == nullptr || std::find(dead.begin(), dead.end(), slot.get()) == dead.end()) return;
        markIdle(slot, "it is retired");
    });
}

void WorkTextures::retireFloatWorkPair() {
    if (!sized.floatWorkPair.empty())
        retireWorkTextures({sized.floatWorkPair[0][0].get(), sized.floatWorkPair[0][1].get()});
}

void WorkTextures::releaseTexturesMadeOnUse() {
    // The work a finished sub-layer left and no pass asked for since (the half-float pair of a
    // still, say); the work the frame's output stage drew with is not idle.
    releaseIdle();
    constexpr std::string_view at = "the textures made on use are released";
    release(sized.flowFieldTexture[0], at);
    release(sized.basePictureTexture, at);
    release(sized.quantizedToneTexture, at);
    release(sized.levelWorkTextures[0], at);
}

void WorkTextures::releaseAll() {
    if (!leased_.empty()) fault("the work textures are all released");
    currentOutput = nullptr;
    sized = {};
    otherSize_ = {};
}

namespace {

bool holdsSize(const SizeDependentTextures& textures, int width, int height) {
    const OwnedTexture& level0 = textures.levelInputTexture[0];
    return level0 != nullptr && level0->width() == width && level0->height() == height;
}

long long levelZeroPixels(const SizeDependentTextures& textures) {
    const OwnedTexture& level0 = textures.levelInputTexture[0];
    return level0 != nullptr ? static_cast<long long>(level0->width()) * level0->height() : 0;
}

}  // namespace

void WorkTextures::changeSize(int width, int height) {
    if (!leased_.empty()) fault("the work textures change size");
    currentOutput = nullptr;
    // The idle list points into `sized`'s slots: what it lists goes now, in any line-boil mode.
    for (OwnedTexture* idle : sized.idleLevelZero) release(*idle, "an idle work texture is released");
    sized.idleLevelZero.clear();
    SizeDependentTextures left = std::move(sized);
    sized = holdsSize(otherSize_, width, height) ? std::move(otherSize_) : SizeDependentTextures{};
    otherSize_ = levelZeroPixels(left) <= kKeptSizePixels ? std::move(left) : SizeDependentTextures{};
}

WorkTextureLease WorkTextures::flowField(std::size_t level) {
    if (level >= sized.flowFieldTexture.size()) return {};
    return keptFlowField(sized.flowFieldTexture[level], level, nullptr);
}

bool flowFieldsWideOn(const CDeviceCapabilities& capabilities) {
    return capabilities.floatRenderable && capabilities.floatFilterable && capabilities.halfFloatStoresTowardZero;
}

bool flowFieldsWideOnCurrentDevice() {
    const IDevice* device = currentDevice();
    return device != nullptr && flowFieldsWideOn(capabilitiesOf(*device));
}

bool WorkTextures::flowFieldWide(std::size_t level) const {
    return level < sized.flowFieldTexture.size() && flowFieldsWideOnCurrentDevice();
}

WorkTextureLease WorkTextures::keptFlowField(OwnedTexture& slot, std::size_t level, bool* made) {
    const bool empty = slot == nullptr;
    const bool wide = flowFieldWide(level);
    WorkTextureLease lease =
        madeOnUse(slot, level, linearClampTemplate(), wide ? TextureFormat::RGBA32F : TextureFormat::RGB16F,
                  wide ? PixelFormat::RGBA : PixelFormat::RGB, wide ? PixelType::FLOAT : PixelType::HALF_FLOAT);
    if (made != nullptr) *made = empty && lease;
    return lease;
}

WorkTextureLease WorkTextures::levelWorkTexture(std::size_t level) {
    if (level >= sized.levelWorkTextures.size()) return {};
    return madeOnUse(sized.levelWorkTextures[level], level, linearClampTemplate(), TextureFormat::RGBA8,
                     PixelFormat::RGBA, PixelType::UNSIGNED_BYTE);
}

WorkTextureLease WorkTextures::workPairTexture(std::size_t level, std::size_t index) {
    if (level >= sized.workPair.size() || index > 1) return {};
    return madeOnUse(sized.workPair[level][index], level, linearClampTemplate(), TextureFormat::RGBA,
                     PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE);
}

WorkTextureLease WorkTextures::floatWorkTexture(std::size_t level, std::size_t index) {
    if (level >= sized.floatWorkPair.size() || index > 1) return {};
    return madeOnUse(sized.floatWorkPair[level][index], level, linearClampTemplate(), TextureFormat::RGBA16F,
                     PixelFormat::RGBA, PixelType::HALF_FLOAT);
}

std::array<WorkTextureLease, 2> WorkTextures::workPairTextures(std::size_t level) {
    return {workPairTexture(level, 0), workPairTexture(level, 1)};
}

std::array<WorkTextureLease, 2> WorkTextures::floatWorkTextures(std::size_t level) {
    return {floatWorkTexture(level, 0), floatWorkTexture(level, 1)};
}

WorkTextureLease WorkTextures::basePicture() {
    return madeOnUse(sized.basePictureTexture, 0, nearestClampTemplate(), TextureFormat::RGBA,
                     PixelFormat::RGBA, PixelType::UNSIGNED_BYTE);
}

WorkTextureLease WorkTextures::heldPicture(OwnedTexture& slot, std::size_t level) {
    return madeOnUse(slot, level, linearClampTemplate(), TextureFormat::RGBA, PixelFormat::BGRA_EXT,
                     PixelType::UNSIGNED_BYTE);
}

WorkTextureLease WorkTextures::quantizedTones() {
    return madeOnUse(sized.quantizedToneTexture, 0, nearestClampTemplate(), TextureFormat::RG8,
                     PixelFormat::RG, PixelType::UNSIGNED_BYTE);
}

WorkTextureLease WorkTextures::featureMask() {
    return madeOnUse(sized.singleChannelMaskTexture, 0, nearestClampTemplate(), TextureFormat::R8,
                     PixelFormat::RED, PixelType::UNSIGNED_BYTE);
}

}  // namespace engine
