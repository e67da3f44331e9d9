// The engine's work textures: everything sized by the level chain, the textures of it that are made
// when a pass first asks for them, and the marks at which those of level 0 fall idle and are
// released. A pass gets a texture made on use only as a lease: while a lease is alive its texture is
// in use, and a mark or a release that would make a leased texture idle or free it is a fault the
// class reports loudly (by default it aborts), instead of leaving a pointer to a freed texture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/EngineModes.h"
#include "engine/ResultCache.h"
#include "graphics/Graphics.h"
#include "graphics/Owned.h"

namespace engine {

inline constexpr int kWorkLayerCount = 6;
inline constexpr int kWorkLevelCount = 4;

// What a layer's kept line-boil flow field was computed with: the flow of a cached layer picture
// stays valid while the cache, the structure-tensor settings and the programs stand.
struct LayerFlowKey {
    bool ownFlow = false;        // the picture's own merged tensor, or that of its level-1 reduction
    std::uint64_t identity = 0;  // keptFlowIdentity (ResultCache.h)
    bool operator==(const LayerFlowKey&) const = default;
};

// Everything here has the size of a level (most the level-0 size): the record owns it, and
// resetting the record as a whole (`WorkTextures::releaseAll`) releases all of it, so a new size
// chain starts from nothing and makes every piece again at its size.
struct SizeDependentTextures {
    std::array<HM::Graphics::OwnedTexture, kWorkLevelCount> levelInputTexture;
    std::array<HM::Graphics::OwnedTexture, kWorkLevelCount> flowFieldTexture;
    HM::Graphics::OwnedTexture basePictureTexture;
    std::vector<std::array<HM::Graphics::OwnedTexture, 2>> workPair;
    std::vector<std::array<HM::Graphics::OwnedTexture, 2>> floatWorkPair;
    HM::Graphics::OwnedTexture quantizedToneTexture;
    HM::Graphics::OwnedTexture layerColorTexture;
    std::array<HM::Graphics::OwnedTexture, 3> levelWorkTextures;  // [0] is the iteration texture
    // flowFieldTexture, workPair, floatWorkPair, basePictureTexture, quantizedToneTexture,
    // levelWorkTextures and singleChannelMaskTexture are made on first use (WorkTextures' leases).
    HM::Graphics::OwnedTexture bgraWorkTexture;
    HM::Graphics::OwnedTexture compositeTexture;          // the BGRA composite
    HM::Graphics::OwnedTexture singleChannelMaskTexture;  // the face-feature mask
    // Made on demand at the level-0 size: the colour-save slots and the layer caches.
    std::array<HM::Graphics::OwnedTexture, 2> colorSaveTextures;
    std::array<HM::Graphics::OwnedTexture, kWorkLayerCount> layerCacheTextures;
    // The level-1 flow field of each cached layer picture, made on demand by the line boil: a
    // cached frame displaces an unchanged picture, so the flow field of the picture is kept.
    std::array<HM::Graphics::OwnedTexture, kWorkLayerCount> layerFlowCacheTextures;
    std::array<std::optional<LayerFlowKey>, kWorkLayerCount> layerFlowKeys;
    // The programs each kept flow field was computed with (part of its key).
    std::array<std::vector<ProgramLabel>, kWorkLayerCount> layerFlowPrograms;
    // The identity of the layer pictures the layer caches hold (ResultCache.h) and the programs
    // they were drawn with: a boil frame whose layer pictures have this identity displaces them
    // instead of drawing them.
    std::optional<std::uint64_t> layerPicturesIdentity;
    std::vector<ProgramLabel> layerPicturePrograms;
    // The identity of the prepared picture the level textures hold (ResultCache.h): a frame whose
    // prepared picture has this identity draws none of it.
    std::optional<std::uint64_t> preparedIdentity;
    // The programs that preparation drew with (part of its identity).
    std::vector<ProgramLabel> preparedPrograms;
    // The line inputs the frame's sub-layers share (ResultCache.h).
    std::array<HeldLineInput, kHeldLineInputCount> heldLineInputs;
    // The whole-picture line boil ("Original"): the flow field of the prepared picture, which every
    // frame of a sequence displaces first, made on demand and kept with its identity
    // (keptFlowIdentity of the prepared picture) and the programs that computed it.
    HM::Graphics::OwnedTexture originalFlowTexture;
    std::optional<std::uint64_t> originalFlowIdentity;
    std::vector<ProgramLabel> originalFlowPrograms;
    std::vector<HM::Graphics::OwnedFramebuffer> levelFramebuffers;  // one per level
    // The level-0 work textures whose contents died with the last finished sub-layer and that no
    // pass has asked for since (see WorkTextures::finishSubLayer).
    std::vector<HM::Graphics::OwnedTexture*> idleLevelZero;
};

class WorkTextures;

// Whether the flow fields are made wide on a device: 32-bit floats holding exactly the half floats
// a half-float flow field would hold (the tensor's last smoothing pass cuts what it writes to
// them), which llvmpipe reads cheaper than half floats; the walks read them twice a step. Where
// the device renders and filters 32-bit floats and stores half floats toward zero, the one cut
// the passes reproduce.
bool flowFieldsWideOn(const HM::Graphics::CDeviceCapabilities& capabilities);
// The same for the device current on this thread (false without one).
bool flowFieldsWideOnCurrentDevice();

// A texture made on use, in use for as long as the lease lives. Move-only; the only way to the
// texture's pointer is `get()` on a held lease. Hold it for as long as the passes that draw with it,
// and no longer: a mark that makes its texture idle (finishSubLayer, retire) or a release of it
// while it lives is reported. A temporary lease gives no pointer (its `get()`, `->` and conversion
// do not compile), so no pass uses a texture that no lease holds.
class WorkTextureLease {
public:
    WorkTextureLease() = default;
    WorkTextureLease(const WorkTextureLease&) = delete;
    WorkTextureLease& operator=(const WorkTextureLease&) = delete;
    WorkTextureLease(WorkTextureLease&& other) noexcept;
    WorkTextureLease& operator=(WorkTextureLease&& other) noexcept;
    ~WorkTextureLease();

    HM::Graphics::ITexture2D* get() const& { return texture_; }
    HM::Graphics::ITexture2D* get() const&& = delete;
    HM::Graphics::ITexture2D* operator->() const& { return texture_; }
    HM::Graphics::ITexture2D* operator->() const&& = delete;
    // A held lease stands for its texture where a pass takes one.
    operator HM::Graphics::ITexture2D*() const& { return texture_; }
    operator HM::Graphics::ITexture2D*() const&& = delete;
    // Ends the lease before the end of its scope.
    void reset();

private:
    friend class WorkTextures;
    WorkTextureLease(WorkTextures* owner, const HM::Graphics::OwnedTexture* slot);
    WorkTextures* owner_ = nullptr;
    const HM::Graphics::OwnedTexture* slot_ = nullptr;
    HM::Graphics::ITexture2D* texture_ = nullptr;
};

// The textures of a held pair of leases, for the pass runners that take a pair (a temporary pair
// gives none).
inline std::array<HM::Graphics::ITexture2D*, 2> texturesOf(const std::array<WorkTextureLease, 2>& pair) {
    return {pair[0].get(), pair[1].get()};
}
std::array<HM::Graphics::ITexture2D*, 2> texturesOf(const std::array<WorkTextureLease, 2>&& pair) = delete;

// The work textures and the picture a frame's passes last wrote. The textures made on use are
// reached through the leases below, never through `sized`, whose slots may be empty.
class WorkTextures {
public:
    SizeDependentTextures sized;
    HM::Graphics::ITexture2D* currentOutput = nullptr;  // not owned: one of the textures above

    WorkTextures() = default;
    WorkTextures(const WorkTextures&) = delete;
    WorkTextures& operator=(const WorkTextures&) = delete;
    ~WorkTextures();

    // The level sizes the textures are made at and the line-boil cache state (idle textures are
    // kept whole in a line-boil sequence, whose cached frames draw with them). Set once by the
    // engine: both are its own records and live as long as this.
    void attach(const std::vector<int>* levelWidths, const std::vector<int>* levelHeights,
                const LineBoilCache* lineBoilCache);

    // ---- The textures made on use (an empty lease without a size chain or a device) ----
    WorkTextureLease flowField(std::size_t level);
    // A flow-field texture kept in a slot of its own (the line boil's kept fields), made like the
    // level's flow field when the slot is empty; `made` tells the caller its key no longer holds.
    WorkTextureLease keptFlowField(HM::Graphics::OwnedTexture& slot, std::size_t level, bool* made);
    // Whether the flow fields of a level are made wide (flowFieldsWideOn the current device).
    bool flowFieldWide(std::size_t level) const;
    WorkTextureLease levelWorkTexture(std::size_t level);  // level 0: the iteration texture
    // A level's pair of 8-bit work textures (the pair vector holds a slot pair for every level).
    WorkTextureLease workPairTexture(std::size_t level, std::size_t index);
    std::array<WorkTextureLease, 2> workPairTextures(std::size_t level);
    // A level's pair of half-float work textures.
    WorkTextureLease floatWorkTexture(std::size_t level, std::size_t index);
    std::array<WorkTextureLease, 2> floatWorkTextures(std::size_t level);
    WorkTextureLease basePicture();
    // A texture of a level in the format of the work pairs, kept in a slot of its own (a held result).
    WorkTextureLease heldPicture(HM::Graphics::OwnedTexture& slot, std::size_t level);
    // Frees a held result's texture.
    void releaseHeld(HM::Graphics::OwnedTexture& slot) { release(slot, "a held result is dropped"); }
    WorkTextureLease quantizedTones();
    WorkTextureLease featureMask();  // the face-feature mask

    // ---- The marks ----
    // Called when a sub-layer is drawn: nothing a later sub-layer reads is left in the level-0 work
    // textures made on use (the work pairs, the flow field, the base, tone and iteration pictures).
    // They stay made, so a next sub-layer that draws with them pays nothing; but when a pass must
    // make a level-0 texture, those no pass has asked for since are released first, so that the
    // largest textures of different sub-layers are not all held at once (except in a line-boil
    // sequence, whose cached frames draw with them). `kept` (one of them) is left out: it carries a
    // result to what follows, and its lease may live on.
    void finishSubLayer(const WorkTextureLease* kept = nullptr);
    // The same for the listed level-0 work textures alone, when a stage within a sub-layer leaves
    // nothing in them that a later stage reads.
    void retireWorkTextures(std::initializer_list<HM::Graphics::ITexture2D*> dead);
    // retireWorkTextures for the level-0 half-float work pair (whichever of it is made).
    void retireFloatWorkPair();
    // Releases the level-0 ones of them that hold nothing a later frame reads (all but the feature
    // mask, which is painted only when the faces change, and the work pairs, which hold the
    // picture), and the idle level-0 work textures.
    void releaseTexturesMadeOnUse();
    // Releases every work texture, those of the size left last as well (the resources given up).
    void releaseAll();
    // The size chain now has another level-0 size: the textures of the size left are kept (with the
    // results they hold and their identities) when that size is at most kKeptSizePixels, and those
    // of the new size are taken back when they were kept, else it starts from nothing. A still seen
    // on screen and drawn into its sequence at its own size switches between two sizes per change.
    void changeSize(int width, int height);
    static constexpr long long kKeptSizePixels = 2048LL * 2048LL;

    // ---- The check ----
    // Leases alive now.
    std::size_t outstandingLeases() const { return leased_.size(); }
    // Called with what was under way ("a sub-layer is finished", ...) when a mark or a release meets
    // a live lease of its texture; the default (an empty handler) writes it to stderr and aborts.
    void setFaultHandler(std::function<void(std::string_view)> handler) {
        faultHandler_ = std::move(handler);
    }

private:
    friend class WorkTextureLease;
    // The slot's texture, made at the level's size when there is none yet (a level-0 texture is made
    // after the idle ones are released).
    WorkTextureLease madeOnUse(HM::Graphics::OwnedTexture& slot, std::size_t level,
                               const HM::Graphics::CTextureTemplate& sampling,
                               HM::Graphics::TextureFormat internal, HM::Graphics::PixelFormat format,
                               HM::Graphics::PixelType type);
    // Releases the idle level-0 work textures (not in a line-boil sequence).
    void releaseIdle();
    // Frees the slot's texture, reporting a live lease of it.
    void release(HM::Graphics::OwnedTexture& slot, std::string_view at);
    // Marks the slot idle, reporting a live lease of it.
    void markIdle(HM::Graphics::OwnedTexture& slot, std::string_view at);
    bool isLeased(const HM::Graphics::OwnedTexture& slot) const;
    void fault(std::string_view at);
    void endLease(const HM::Graphics::OwnedTexture* slot);

    const std::vector<int>* levelWidths_ = nullptr;
    const std::vector<int>* levelHeights_ = nullptr;
    const LineBoilCache* lineBoilCache_ = nullptr;
    // One entry per live lease (a slot leased twice is listed twice).
    std::vector<const HM::Graphics::OwnedTexture*> leased_;
    // The textures of the size left last (its idle list is empty: it points into `sized`).
    SizeDependentTextures otherSize_;
    std::function<void(std::string_view)> faultHandler_;
};

}  // namespace engine
