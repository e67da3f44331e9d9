#include "styles/ProgramWarmer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "styles/StyleRegistry.h"

namespace styles {

namespace {

// The rasteriser's machine code for a pass depends on whether the sides of the textures it reads are
// powers of two, so a picture whose sides (and those of its first halvings) are powers of two warms
// code a photograph never uses: at 32x24 the next look drawn on a 768-pixel photograph still had
// more than half its code to generate. 96x72 (halving to 48x36, 24x18, 12x9) warms what a
// photograph whose sides are not powers of two needs.
constexpr int kWidth = 96;
constexpr int kHeight = 72;

// A picture with some structure (a gradient and a bright square), so every pass has work to do.
std::vector<std::uint8_t> warmingPicture() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth * kHeight) * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
            const bool square = x > 24 && x < 60 && y > 18 && y < 48;
            p[0] = static_cast<std::uint8_t>(square ? 240 : (8 * x) / 3);
            p[1] = static_cast<std::uint8_t>(square ? 220 : (10 * y) / 3);
            p[2] = static_cast<std::uint8_t>(square ? 60 : 128);
            p[3] = 255;
        }
    }
    return rgba;
}

}  // namespace

ProgramWarmer::ProgramWarmer(int threads, std::string animationTitle) : animationTitle_(std::move(animationTitle)) {
    // The tables are parsed once, here, rather than by the workers at the same time.
    for (const ListedLook& listed : listedLooks()) findLook(listed.className);
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { work(); });
}

ProgramWarmer::~ProgramWarmer() {
    cancel();
}

void ProgramWarmer::cancel() {
    stop_ = true;
    wait();
}

void ProgramWarmer::wait() {
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ProgramWarmer::work() {
    warm(next_, true);
    // Mesa generates the rasteriser's code for some programs differently when the program itself
    // was read back from the disk cache than when it was just compiled, and the user's engine
    // reads every program back. A second round on a fresh context draws the looks from read-back
    // programs, so that code is on disk as well (without it, the next process's first frame of
    // "Cartoon" still generated the code of a few passes, its heaviest among them). Without a disk
    // cache there is nothing to read back.
    if (platform::GLContext::diskProgramCacheEnabled()) warm(again_, false);
}

void ProgramWarmer::warm(std::atomic<int>& next, bool counted) {
    std::unique_ptr<HM::Graphics::IDevice> device = HM::Graphics::createDevice(nullptr, true, false, false, false);
    const int count = static_cast<int>(listedLooks().size());
    if (device == nullptr || !device->makeCurrent()) {
        // Nothing can be warmed on this thread; the looks it would have taken count as failed.
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            if (counted) ++failed_;
        return;
    }
    auto engine = std::make_unique<MoxelGraphicsController>();
    parameters::EngineAdjustmentTarget target(engine.get());
    bool cacheFrames = false;
    for (const parameters::AdjustmentAnimation& animation :
         parameters::AdjustmentAnimationController::shared().animations()) {
        if (animation.title != animationTitle_) continue;
        cacheFrames = animation.cacheEnabled;
        for (const parameters::AdjustmentAnimation::Setting& setting : animation.settings()) {
            if (setting.isNumber) {
                target.setAdjustment(setting.key, setting.number);
            } else {
                target.setAdjustmentWithDescription(setting.key, setting.text);
            }
        }
    }
    static const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    const std::vector<std::uint8_t> picture = warmingPicture();
    for (int i = next.fetch_add(1); i < count && !stop_; i = next.fetch_add(1)) {
        const StylePreset* look = findLook(listedLooks()[static_cast<std::size_t>(i)].className);
        if (look == nullptr) {
            if (counted) ++failed_;
            continue;
        }
        target.setAdjustments(look->dictionary(), &excluded, false);
        bool drawn = engine->setInputPixels(MediaTime{0, 60, true}, kWidth, kHeight, kWidth, kHeight, 0, 0, kWidth,
                                            kHeight, 0, 2, picture.data());
        // The first frame of the line boil draws the layers; with an animation that caches its
        // frames, the second is drawn from the cache as the render view draws it.
        for (int frame = 0; frame < 2 && drawn; ++frame) {
            if (cacheFrames) engine->squiggleCacheState = frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse;
            engine->setSquiggleFrameNumber(frame);
            drawn = engine->drawCurrentImageToImage().has_value();
        }
        if (counted) ++(drawn ? warmed_ : failed_);
    }
    engine.reset();
    device.reset();
}

}  // namespace styles
