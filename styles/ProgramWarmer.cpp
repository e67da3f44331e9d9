#include "styles/ProgramWarmer.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "styles/LookWarmUp.h"
#include "styles/StyleRegistry.h"

namespace styles {

ProgramWarmer::ProgramWarmer(int threads, std::string animationTitle, WarmingSizes sizes)
    : animationTitle_(std::move(animationTitle)), sizes_(sizesOrTypical(sizes)) {
    // The tables are parsed once, here, rather than by the workers at the same time.
    for (const ListedLook& listed : listedLooks()) findLook(listed.className);
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (const auto& [width, height] : sizes_) warmingPicture(width, height);
    for (int i = 0; i < std::max(1, threads); ++i) {
        try {
            {
                const std::lock_guard<std::mutex> lock(endedMutex_);
                ++running_;
            }
            threads_.emplace_back([this] {
                work();
                const std::lock_guard<std::mutex> lock(endedMutex_);
                --running_;
                endedChanged_.notify_all();
            });
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> lock(endedMutex_);
            --running_;
            break;  // no thread to spare: the looks are compiled when used
        }
    }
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

bool ProgramWarmer::waitFor(std::chrono::milliseconds limit) {
    {
        std::unique_lock<std::mutex> lock(endedMutex_);
        if (!endedChanged_.wait_for(lock, limit, [this] { return running_ == 0; })) return false;
    }
    wait();
    return true;
}

void ProgramWarmer::work() {
    // The application's own priority (the machine's other work does not hold it back), but each of
    // this thread's draws waits while a frame the user waits for is being drawn.
    const platform::DrawGate::Background background;
    // A warm-up that runs out of memory stops; the looks it did not reach are compiled when used.
    try {
        warmAll();
    } catch (const std::exception&) {
        ++failed_;
    }
}

void ProgramWarmer::warmAll() {
    // Only the looks not yet marked warm are drawn; with every look warm no context is made.
    if (!unmarkedLooksFound()) return;
    warm(next_, true);
    // Mesa generates the rasteriser's code for some programs differently when the program itself
    // was read back from the disk cache than when it was just compiled, and the user's engine
    // reads every program back. A second round on a fresh context draws the looks from read-back
    // programs, so that code is on disk as well (without it, the next process's first frame of
    // "Cartoon" still generated the code of a few passes, its heaviest among them). Without a disk
    // cache there is nothing to read back.
    if (platform::GLContext::diskProgramCacheEnabled()) warm(again_, false);
}

std::vector<std::vector<ProgramKeyHashes>> ProgramWarmer::listedProgramKeys() const {
    // A fresh engine finds the programs of each look, as the workers will draw them.
    std::vector<std::vector<ProgramKeyHashes>> keys(listedLooks().size());
    std::unique_ptr<HM::Graphics::IDevice> device =
        HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (device == nullptr || !device->makeCurrent()) return keys;
    for (std::size_t i = 0; i < keys.size() && !stop_; ++i) {
        const StylePreset* look = findLook(listedLooks()[i].className);
        if (look == nullptr) continue;
        auto engine = std::make_unique<MoxelGraphicsController>();
        parameters::EngineAdjustmentTarget target(engine.get());
        applyWarmingAnimation(target, animationTitle_);
        if (std::optional<std::vector<ProgramKeyHashes>> found =
                lookProgramKeysPerSize(*engine, target, *look, kLayout, sizes_))
            keys[i] = std::move(*found);
    }
    device.reset();
    return keys;
}

bool ProgramWarmer::unmarkedLooksFound() {
    std::call_once(unmarkedOnce_, [this] {
        const std::optional<WarmLooks> markers = WarmLooks::forThisProcess();
        if (markers) keys_ = listedProgramKeys();
        keys_.resize(listedLooks().size());
        for (std::size_t i = 0; i < listedLooks().size(); ++i) {
            // A look is drawn on the sizes of the shapes it is not warm for (all without markers).
            WarmingSizes cold;
            for (std::size_t size = 0; size < sizes_.size(); ++size) {
                const bool known = size < keys_[i].size();
                if (!markers || !known || !markers->isWarm(listedLooks()[i].className, keys_[i][size], {sizes_[size]}))
                    cold.push_back(sizes_[size]);
            }
            const bool warm = cold.empty();
            alreadyWarm_.push_back(warm);
            coldSizes_.push_back(std::move(cold));
            if (warm) ++skipped_;
        }
    });
    return skipped_.load() < static_cast<int>(listedLooks().size());
}

void ProgramWarmer::warm(std::atomic<int>& next, bool counted) {
    std::unique_ptr<HM::Graphics::IDevice> device =
        HM::Graphics::createDevice(nullptr, true, false, false, false);
    const int count = static_cast<int>(listedLooks().size());
    if (device == nullptr || !device->makeCurrent()) {
        // Nothing can be warmed on this thread; the looks it would have taken count as failed.
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            if (counted) ++failed_;
        return;
    }
    // The second round leaves the looks' code on disk as the user's engine reads it: such a look is
    // marked warm, so that its first use does not warm it again.
    const std::optional<WarmLooks> markers = counted ? std::nullopt : WarmLooks::forThisProcess();
    for (int i = next.fetch_add(1); i < count && !stop_; i = next.fetch_add(1)) {
        if (alreadyWarm_[static_cast<std::size_t>(i)]) continue;
        const StylePreset* look = findLook(listedLooks()[static_cast<std::size_t>(i)].className);
        if (look == nullptr) {
            if (counted) ++failed_;
            continue;
        }
        // Each look is drawn by an engine of its own, as its keys were found: an engine that drew
        // another look before may keep settings the look does not name, and so other programs.
        auto engine = std::make_unique<MoxelGraphicsController>();
        parameters::EngineAdjustmentTarget target(engine.get());
        const bool cacheFrames = applyWarmingAnimation(target, animationTitle_);
        const WarmingSizes& cold = coldSizes_[static_cast<std::size_t>(i)];
        const bool drawn = drawWarmingFrames(*engine, target, *look, cacheFrames, kLayout, cold);
        if (counted) ++(drawn ? warmed_ : failed_);
        if (drawn && markers) {
            const std::vector<ProgramKeyHashes>& keys = keys_[static_cast<std::size_t>(i)];
            for (std::size_t size = 0; size < sizes_.size() && size < keys.size(); ++size)
                if (std::find(cold.begin(), cold.end(), sizes_[size]) != cold.end())
                    markers->markWarm(look->className(), keys[size], {sizes_[size]});
        }
    }
    device.reset();
}

}  // namespace styles
