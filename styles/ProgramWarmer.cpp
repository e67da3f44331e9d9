#include "styles/ProgramWarmer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "platform/process/Starts.h"
#include "styles/LookWarmUp.h"
#include "styles/StyleRegistry.h"
#include "styles/WarmUpProcesses.h"

using engine::MoxelGraphicsController;

namespace styles {

// Whether a warm-up draws its looks a second time, on a fresh context and engine: Mesa generates
// the rasteriser's code for some programs differently when the program was read back from its disk
// cache than when it was just compiled, and the user's engine reads every program back, so the
// second round leaves that code on disk too (without it the user's first frame of "Cartoon" made
// the code of seven programs itself, 2 s of it at 768 pixels). Without a disk cache there is
// nothing to read back.
bool detail::drawsReadBackRound() {
    return platform::GLContext::diskProgramCacheEnabled();
}

using detail::backgroundProcessesHeldNow;
using detail::drawsReadBackRound;
using detail::mostThreads;
using detail::warmsApartHere;

ProgramWarmer::ProgramWarmer(int threads, std::string animationTitle, WarmingSizes sizes, Share share,
                             DrawFrames drawFrames)
    : animationTitle_(std::move(animationTitle)),
      drawFrames_(drawFrames),
      sizes_(sizesOrTypical(sizes)),
      share_(share),
      processes_(std::make_unique<detail::WarmUpProcesses>(true)) {
    // The tables are parsed once, here, rather than by the workers at the same time.
    for (const ListedLook& listed : listedLooks()) findLook(listed.className);
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (const auto& [frameWidth, frameHeight] : sizes_)
        for (const auto& [width, height] : patternPictures(frameWidth, frameHeight)) warmingPicture(width, height);
    if (warmsApartHere) {
        // A process of its own for each share of the looks (no more than there are looks), each
        // started and waited for by a thread; where one cannot be started the warm-up runs here,
        // once.
        const int shares = std::clamp(threads, 1, std::min(mostThreads(), static_cast<int>(listedLooks().size())));
        for (int i = 0; i < shares; ++i) {
            // Each share's process is held from here to its end: a look's warm-up counts it out of
            // the budget they share.
            ++backgroundProcessesHeldNow;
            if (!startWorker([this, i, shares] {
                    try {
                        if (!workApart(Share{i, shares})) std::call_once(hereOnce_, [this] { work(); });
                    } catch (const std::exception&) {
                        ++failed_;
                    }
                    --backgroundProcessesHeldNow;
                })) {
                --backgroundProcessesHeldNow;
                break;
            }
        }
        return;
    }
    for (int i = 0; i < std::max(1, threads); ++i)
        if (!startWorker([this] { work(); })) break;  // no thread to spare: the looks are compiled when used
}

bool ProgramWarmer::startWorker(std::function<void()> body) {
    {
        const std::lock_guard<std::mutex> lock(endedMutex_);
        ++running_;
    }
    std::thread thread = platform::startThread("the warm-up's threads", [this, body = std::move(body)] {
        {
            // The cache entries it writes meanwhile are the warm-up's, not a user's frame's.
            const WarmUpUnderWay underWay;
            body();
        }
        const std::lock_guard<std::mutex> lock(endedMutex_);
        --running_;
        endedChanged_.notify_all();
    });
    if (!thread.joinable()) {
        const std::lock_guard<std::mutex> lock(endedMutex_);
        --running_;
        endedChanged_.notify_all();
        return false;
    }
    threads_.push_back(std::move(thread));
    return true;
}

ProgramWarmer::~ProgramWarmer() {
    cancel();
}

void ProgramWarmer::cancel() {
    requestStop();
    wait();
}

void ProgramWarmer::requestStop() {
    stop_ = true;
    processes_->stop();
}

std::optional<pid_t> ProgramWarmer::process() const {
    const std::vector<pid_t> running = processes_->running();
    if (running.empty()) return std::nullopt;
    return running.front();
}

std::vector<pid_t> ProgramWarmer::processes() const {
    return processes_->running();
}

bool ProgramWarmer::workApart(Share share) {
    const Apart warmUp{static_cast<int>(::getpid()), 1, animationTitle_, sizes_, share.index, share.count, kLayout, {}};
    const std::vector<std::string> arguments = apartArguments(warmUp);
    // Sides past a photograph's (a bench's) are warmed in this process, as asked.
    if (!parseApart({arguments.begin(), arguments.end()})) return false;
    const std::optional<detail::WarmUpProcesses::Ended> ended = processes_->run(arguments);
    if (!ended) return processes_->stopping();
    if (ended->counts) {
        warmed_ += (*ended->counts)[0];
        failed_ += (*ended->counts)[1];
        skipped_ += (*ended->counts)[2];
    } else if (!stop_) {
        // It failed (the driver took it down): the looks it did not mark are warmed when used.
        ++failed_;
    }
    return true;
}

bool ProgramWarmer::stopWithin(std::chrono::milliseconds limit) {
    requestStop();
    if (waitFor(limit)) return true;
    // The threads that wait for the processes of their own have not seen their end yet: they
    // were killed, and are reaped here, so that none outlives the application.
    processes_->reapAll();
    return false;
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

bool ProgramWarmer::cacheStoppedTakingEntries() {
    // The disk filled: the looks still to come would be drawn for a cache that keeps nothing. Every
    // worker of this warmer stops (a process of its own then ends with its counts).
    if (platform::GLContext::diskProgramCacheTakesEntries()) return false;
    stop_ = true;
    return true;
}

void ProgramWarmer::warmAll() {
    // Only the looks not yet marked warm are drawn; with every look warm no context is made.
    if (!unmarkedLooksFound()) return;
    warm(next_, true);
    // Without the first round's code on disk the second would not read it back as the user's
    // engine does, and marks no look warm: it is left out.
    if (!drawsReadBackRound() || !detail::writeFirstRoundsCode()) return;
    warm(again_, false);
}

std::unique_ptr<engine::MoxelGraphicsController> ProgramWarmer::backgroundWarmUpEngine() {
    // The walks written out: slower to make code for than the loop a look's first use draws, but
    // quicker at every frame after. The background warm-up makes that code where nobody waits for
    // it, and a look's first use after it draws in that form (warmLook's writtenOutWhereWarm).
    auto engine = std::make_unique<MoxelGraphicsController>();
    engine->setWalkForm(shaders::WalkForm::WrittenOut);
    return engine;
}

std::vector<std::vector<ProgramKeyHashes>> ProgramWarmer::listedProgramKeys() const {
    // A fresh engine finds the programs of each look, as the workers will draw them.
    std::vector<std::vector<ProgramKeyHashes>> keys(listedLooks().size());
    std::unique_ptr<HM::Graphics::IDevice> device =
        HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (device == nullptr || !device->makeCurrent()) return keys;
    for (std::size_t i = 0; i < keys.size() && !stop_; ++i) {
        if (static_cast<int>(i) % share_.count != share_.index) continue;
        const StylePreset* look = findLook(listedLooks()[i].className);
        if (look == nullptr) continue;
        const std::unique_ptr<MoxelGraphicsController> engine = backgroundWarmUpEngine();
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
            // Another share's look is left alone (and not counted).
            if (static_cast<int>(i) % share_.count != share_.index) {
                alreadyWarm_.push_back(true);
                coldSizes_.emplace_back();
                continue;
            }
            ++inShare_;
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
    return skipped_.load() < inShare_;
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
        if (cacheStoppedTakingEntries()) break;
        const StylePreset* look = findLook(listedLooks()[static_cast<std::size_t>(i)].className);
        if (look == nullptr) {
            if (counted) ++failed_;
            continue;
        }
        const WarmingSizes& cold = coldSizes_[static_cast<std::size_t>(i)];
        // The sizes of one shape (its widths) together: they draw the same pattern picture first.
        std::vector<std::pair<std::uint64_t, WarmingSizes>> shapes;
        for (const auto& [width, height] : cold) {
            const std::uint64_t shape = warmingShape(width, height);
            auto group = std::find_if(shapes.begin(), shapes.end(), [shape](const auto& g) { return g.first == shape; });
            if (group == shapes.end()) group = shapes.insert(shapes.end(), {shape, {}});
            group->second.emplace_back(width, height);
        }
        bool drawn = true;
        for (std::size_t shape = 0; shape < shapes.size() && drawn; ++shape) {
            // Each look is drawn by an engine of its own, as its keys were found: an engine that
            // drew another look before may keep settings the look does not name, and so other
            // programs. And each shape by an engine of its own, as a user's frames draw with
            // programs that found all their code so far: llvmpipe keys the code of a draw on the
            // program's form as it stands, and the first code it generates for a program changes
            // that form in place, so a draw made after another shape's draws had generated code
            // was kept under another key than the user's frame looks up (docs/ENGINE.md, Warm-up).
            const std::unique_ptr<MoxelGraphicsController> engine = backgroundWarmUpEngine();
            parameters::EngineAdjustmentTarget target(engine.get());
            const bool cacheFrames = applyWarmingAnimation(target, animationTitle_);
            // Every draw is this thread's, made for its code alone (drawQuad colours one pixel of it).
            engine::WarmUpDrawSplit::ProgramOwners alone(1);
            const engine::WarmUpDrawSplit all(alone, 0);
            drawn = drawFrames_(*engine, target, *look, cacheFrames, kLayout, shapes[shape].second);
        }
        if (counted) ++(drawn ? warmed_ : failed_);
        if (drawn && markers && !cacheStoppedTakingEntries()) {
            const std::vector<ProgramKeyHashes>& keys = keys_[static_cast<std::size_t>(i)];
            for (std::size_t size = 0; size < sizes_.size() && size < keys.size(); ++size)
                if (std::find(cold.begin(), cold.end(), sizes_[size]) != cold.end())
                    markers->markWarm(look->className(), keys[size], {sizes_[size]});
        }
    }
    device.reset();
}

}  // namespace styles
