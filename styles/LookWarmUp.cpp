#include "styles/LookWarmUp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "platform/process/Starts.h"
#include "styles/StyleRegistry.h"

using engine::MoxelGraphicsController;

namespace styles {

namespace {

// The workers a look's warm-up takes at most where draws go one at a time.
constexpr int kSerialisedWarmUpWorkers = 3;

// How many workers warm a look when the caller leaves it open: one per hardware thread, and no
// more than llvmpipe was given threads for its rasteriser (LP_NUM_THREADS) when it was limited.
int defaultWarmUpWorkers() {
    int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const char* limit = std::getenv("LP_NUM_THREADS"); limit != nullptr && limit[0] != '\0')
        workers = std::min(workers, std::max(1, std::atoi(limit)));
    return workers;
}

// The warm-ups of this process holding a WarmUpUnderWay now, and the times one was taken or let go.
std::atomic<int> warmUpsHeld{0};
std::atomic<std::uint64_t> warmUpChanges{0};

}  // namespace

WarmUpUnderWay::WarmUpUnderWay() {
    ++warmUpsHeld;
    ++warmUpChanges;
}

WarmUpUnderWay::~WarmUpUnderWay() {
    // Counted before it is let go: a reader that sees none held sees this change too.
    ++warmUpChanges;
    --warmUpsHeld;
}

bool WarmUpUnderWay::any() {
    return warmUpsHeld.load() > 0;
}

std::uint64_t WarmUpUnderWay::changes() {
    return warmUpChanges.load();
}

bool forgetIfItsFrameMadeCode(const StylePreset& look, const LookWarmUp& warmed) {
    if (warmed.cold || warmed.entriesWhenWarm < 0) return false;
    // The background warm-up runs beside the user's first picks: its entries would cost a look it
    // never touched its marker, and the next start would warm that look again for nothing.
    if (WarmUpUnderWay::any() || WarmUpUnderWay::changes() != warmed.warmUpChangesWhenWarm) return false;
    if (programCacheEntries() <= warmed.entriesWhenWarm) return false;
    const std::optional<WarmLooks> markers = WarmLooks::forThisProcess();
    if (!markers) return false;
    // Its marker went before, the look was warmed again, and its frame still made code: Mesa never
    // replaces an entry it has (a damaged one is read, refused and compiled anew each time), so the
    // cache is made again.
    if (markers->wentBefore(look.className()) && rebuildProgramCache()) return true;
    // Only for the shapes of the frame: the look's code for other shapes may still be there.
    markers->forget(look.className(), warmed.programsWhenWarm, warmed.sizesWhenWarm);
    markers->noteWent(look.className());
    return true;
}

WorkerDraws drawLookOnWorkers(const StylePreset& look, std::string_view animationTitle, int threads, bool share,
                              int layout, const WarmingSizes& sizes) {
    const int count = std::max(1, threads);
    // The tables are parsed here once rather than by the workers at the same time.
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    const WarmingSizes drawn = sizesOrTypical(sizes);
    for (const auto& [frameWidth, frameHeight] : drawn)
        for (const auto& [width, height] :
             share ? patternPictures(frameWidth, frameHeight) : WarmingSizes{{frameWidth, frameHeight}})
            warmingPicture(width, height);
    const std::string animation(animationTitle);
    WorkerDraws result;
    result.seen.assign(static_cast<std::size_t>(count), 0);
    result.made.assign(static_cast<std::size_t>(count), 0);
    std::atomic<int> failed{0};
    engine::WarmUpDrawSplit::ProgramOwners owners;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto work = [&, i] {
            std::unique_ptr<HM::Graphics::IDevice> device =
                HM::Graphics::createDevice(nullptr, true, false, false, false);
            if (device == nullptr || !device->makeCurrent()) {
                ++failed;
                return;
            }
            {
                auto engine = std::make_unique<MoxelGraphicsController>();
                parameters::EngineAdjustmentTarget target(engine.get());
                const bool cacheFrames = applyWarmingAnimation(target, animation);
                std::optional<engine::WarmUpDrawSplit> mine;
                if (share) mine.emplace(owners, i);
                if (!drawWarmingFrames(*engine, target, look, cacheFrames, layout, drawn)) ++failed;
                if (mine) {
                    result.seen[static_cast<std::size_t>(i)] = mine->seen();
                    result.made[static_cast<std::size_t>(i)] = mine->made();
                }
            }
            device.reset();
        };
        // A worker that runs out of memory has not drawn its share: the warm-up is incomplete,
        // never the end of the process.
        const auto guarded = [&failed, work] {
            try {
                work();
            } catch (const std::exception&) {
                ++failed;
            }
        };
        std::thread worker = platform::startThread("a look's warm-up threads", guarded);
        if (!worker.joinable()) {
            // No more threads: those started share every draw out among themselves.
            if (workers.empty()) ++failed;
            break;
        }
        workers.push_back(std::move(worker));
    }
    for (std::thread& worker : workers) worker.join();
    result.ok = failed.load() == 0;
    return result;
}

std::optional<std::vector<ProgramKeyHashes>> lookProgramKeysPerSize(MoxelGraphicsController& engine,
                                                                    parameters::EngineAdjustmentTarget& target,
                                                                    const StylePreset& look, int layout,
                                                                    const WarmingSizes& sizes) {
    std::vector<ProgramKeyHashes> keys;
    for (const auto& [width, height] : sizesOrTypical(sizes)) {
        if (!applyWarmingLook(engine, target, look, warmingPicture(width, height), layout)) return std::nullopt;
        ProgramKeyHashes found = engine.programKeyHashes();
        // The programs of the frames with a face too, which the warm-ups draw as well.
        if (showStandInFace(engine)) {
            const ProgramKeyHashes withFace = engine.programKeyHashes();
            engine.setFaceFeatures({});
            found.insert(found.end(), withFace.begin(), withFace.end());
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
        keys.push_back(std::move(found));
    }
    return keys;
}

namespace {

ProgramKeyHashes unionOf(const std::vector<ProgramKeyHashes>& perSize) {
    ProgramKeyHashes keys;
    for (const ProgramKeyHashes& found : perSize) keys.insert(keys.end(), found.begin(), found.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// lookProgramKeysPerSize on an engine of a thread and context of its own, its walks in each of
// `forms` in turn (in that order; none where the keys could not be found).
std::vector<std::optional<std::vector<ProgramKeyHashes>>> findProgramKeysPerSizeInForms(
    const StylePreset& look, std::string_view animationTitle, int layout, const WarmingSizes& sizes,
    const std::vector<shaders::WalkForm>& forms) {
    // The tables are parsed on the calling thread, as drawLookOnWorkers does.
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (const auto& [width, height] : sizesOrTypical(sizes)) warmingPicture(width, height);
    std::vector<std::optional<std::vector<ProgramKeyHashes>>> keys(forms.size());
    const std::string animation(animationTitle);
    const auto find = [&] {
        std::unique_ptr<HM::Graphics::IDevice> device =
            HM::Graphics::createDevice(nullptr, true, false, false, false);
        if (device == nullptr || !device->makeCurrent()) return;
        {
            auto engine = std::make_unique<MoxelGraphicsController>();
            parameters::EngineAdjustmentTarget target(engine.get());
            applyWarmingAnimation(target, animation);
            for (std::size_t i = 0; i < forms.size(); ++i) {
                engine->setWalkForm(forms[i]);
                keys[i] = lookProgramKeysPerSize(*engine, target, look, layout, sizes);
            }
        }
        device.reset();
    };
    // On a thread of its own: the caller's context stays current on the caller's thread.
    std::thread finder = platform::startThread("the thread that finds a look's programs", [&find] {
        try {
            find();
        } catch (const std::exception&) {
        }
    });
    if (!finder.joinable()) return std::vector<std::optional<std::vector<ProgramKeyHashes>>>(forms.size());
    finder.join();
    return keys;
}

}  // namespace

std::optional<ProgramKeyHashes> lookProgramKeysOn(MoxelGraphicsController& engine,
                                                  parameters::EngineAdjustmentTarget& target,
                                                  const StylePreset& look, int layout, const WarmingSizes& sizes) {
    const std::optional<std::vector<ProgramKeyHashes>> perSize =
        lookProgramKeysPerSize(engine, target, look, layout, sizes);
    if (!perSize) return std::nullopt;
    return unionOf(*perSize);
}

std::optional<ProgramKeyHashes> lookProgramKeys(const StylePreset& look, std::string_view animationTitle,
                                                int layout, const WarmingSizes& sizes, shaders::WalkForm walk) {
    const std::optional<std::vector<ProgramKeyHashes>> perSize =
        findProgramKeysPerSizeInForms(look, animationTitle, layout, sizes, {walk}).front();
    if (!perSize) return std::nullopt;
    return unionOf(*perSize);
}

namespace {

// Takes out of `cold` (and `coldPrograms`) the sizes whose shape the look is warm for but for the
// programs whose keys follow the picture's width (the sketch's blur and high pass, whose kernels
// scale with it): those that its shape's smallest picture does not share. A portrait of a width
// no warm-up drew, or a level of detail's, is then left to make its two programs itself, rather
// than start warm-up processes that read every other program back to draw them (a 1000x1500
// portrait shown at 853x1280 after a background warm-up that drew 960x1280: every look's first
// frame 1.5 to 2.7x warm, for no new entry but the first frame's).
// The programs are those of the walk form `walk`.
void leaveTheWidthsProgramsToTheFrame(const WarmLooks& markers, const StylePreset& look,
                                      std::string_view animationTitle, int layout, WarmingSizes& cold,
                                      std::vector<ProgramKeyHashes>& coldPrograms,
                                      shaders::WalkForm walk = shaders::WalkForm::Loop) {
    WarmingSizes smallest;
    for (const auto& [width, height] : cold) smallest.push_back(patternPictures(width, height).front());
    if (smallest == cold) return;
    const std::optional<std::vector<ProgramKeyHashes>> shared =
        findProgramKeysPerSizeInForms(look, animationTitle, layout, smallest, {walk}).front();
    if (!shared || shared->size() != cold.size()) return;
    WarmingSizes stillCold;
    std::vector<ProgramKeyHashes> stillColdPrograms;
    for (std::size_t i = 0; i < cold.size(); ++i) {
        ProgramKeyHashes common;
        std::set_intersection(coldPrograms[i].begin(), coldPrograms[i].end(), (*shared)[i].begin(),
                              (*shared)[i].end(), std::back_inserter(common));
        const bool onlyTheWidths = common.size() < coldPrograms[i].size() &&
                                   markers.isWarm(look.className(), common, {cold[i]});
        if (onlyTheWidths) continue;
        stillCold.push_back(cold[i]);
        stillColdPrograms.push_back(std::move(coldPrograms[i]));
    }
    cold = std::move(stillCold);
    coldPrograms = std::move(stillColdPrograms);
}

}  // namespace

namespace {

// How the look's programs with their walks written out (`programs`, one list per size of `sizes`)
// stand: the background warm-up draws that form, the look's first use the loop, whose code comes
// sooner. Warm where they are marked warm for every size; WarmButTheWidths where some size is
// warm but for the programs whose keys follow its width (leaveTheWidthsProgramsToTheFrame), which
// the frame makes itself in either form. The programs with no walk are the same in both forms.
enum class WrittenOutWarmth { Cold, Warm, WarmButTheWidths };
WrittenOutWarmth writtenOutWarmth(const WarmLooks& markers, const StylePreset& look, std::string_view animationTitle,
                                  int layout, const std::vector<ProgramKeyHashes>& programs,
                                  const WarmingSizes& sizes) {
    if (programs.size() != sizes.size()) return WrittenOutWarmth::Cold;
    WarmingSizes cold;
    std::vector<ProgramKeyHashes> coldPrograms;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (!markers.isWarm(look.className(), programs[i], {sizes[i]})) {
            cold.push_back(sizes[i]);
            coldPrograms.push_back(programs[i]);
        }
    if (cold.empty()) return WrittenOutWarmth::Warm;
    leaveTheWidthsProgramsToTheFrame(markers, look, animationTitle, layout, cold, coldPrograms,
                                     shaders::WalkForm::WrittenOut);
    return cold.empty() ? WrittenOutWarmth::WarmButTheWidths : WrittenOutWarmth::Cold;
}

}  // namespace

bool lookWarmUpPays() {
    // At 160 pixels on llvmpipe of Mesa 22.3, "Hatched" took 31.7 s to its first frame making its
    // own code and 34.6 s after a warm-up on three workers; "Retro" 31.8 s and 39.1 s.
    return !platform::DrawGate::serialisedHere();
}

LookWarmUp warmLook(const StylePreset& look, std::string_view animationTitle, int threads, int layout,
                    const WarmingSizes& sizes, const std::function<void()>& whenCold,
                    const std::function<bool(const WarmingSizes&)>& draw, bool writtenOutWhereWarm) {
    LookWarmUp result;
    const auto start = std::chrono::steady_clock::now();
    const auto finish = [&result, start] {
        result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return result;
    };
    const std::optional<WarmLooks> markers = WarmLooks::forThisProcess();
    if (!markers) {
        result.ok = true;
        return result;
    }
    // Without the look's keys nothing says what a marker would stand for: the look is drawn
    // without a warm-up.
    const WarmingSizes& wanted = sizesOrTypical(sizes);
    std::vector<shaders::WalkForm> forms{shaders::WalkForm::Loop};
    if (writtenOutWhereWarm) forms.push_back(shaders::WalkForm::WrittenOut);
    const std::vector<std::optional<std::vector<ProgramKeyHashes>>> inForms =
        findProgramKeysPerSizeInForms(look, animationTitle, layout, wanted, forms);
    const std::optional<std::vector<ProgramKeyHashes>>& programs = inForms.front();
    if (!programs) return finish();
    const auto foundWarm = [&](shaders::WalkForm walk, const std::vector<ProgramKeyHashes>& found) {
        // The changes first: a warm-up that ends while the entries are counted is seen as a change.
        result.ok = true;
        result.walk = walk;
        result.warmUpChangesWhenWarm = WarmUpUnderWay::changes();
        result.entriesWhenWarm = programCacheEntries();
        result.programsWhenWarm = unionOf(found);
        result.sizesWhenWarm = wanted;
        return finish();
    };
    if (writtenOutWhereWarm && inForms.back()) {
        switch (writtenOutWarmth(*markers, look, animationTitle, layout, *inForms.back(), wanted)) {
            case WrittenOutWarmth::Warm:
                return foundWarm(shaders::WalkForm::WrittenOut, *inForms.back());
            case WrittenOutWarmth::WarmButTheWidths:
                // As in the loop below: no warm-up and no marker, the frame makes those programs.
                result.ok = true;
                result.cold = true;
                result.walk = shaders::WalkForm::WrittenOut;
                if (whenCold) whenCold();
                return finish();
            case WrittenOutWarmth::Cold:
                break;
        }
    }
    // Only the sizes of a shape not warm yet are drawn.
    WarmingSizes cold;
    std::vector<ProgramKeyHashes> coldPrograms;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (!markers->isWarm(look.className(), (*programs)[i], {wanted[i]})) {
            cold.push_back(wanted[i]);
            coldPrograms.push_back((*programs)[i]);
        }
    result.ok = true;
    if (cold.empty()) return foundWarm(shaders::WalkForm::Loop, *programs);
    result.cold = true;
    if (whenCold) whenCold();
    if (threads < 0) return finish();
    // A cache that keeps nothing now (its disk full) would keep none of the workers' code.
    if (!platform::GLContext::diskProgramCacheTakesEntries()) return finish();
    leaveTheWidthsProgramsToTheFrame(*markers, look, animationTitle, layout, cold, coldPrograms);
    // Nothing left but what the frame makes sooner itself: no warm-up, and no marker (the code is
    // not on disk until the frame has made it).
    if (cold.empty()) return finish();
    if (threads < 1) threads = defaultWarmUpWorkers();
    // Where the driver takes draws one at a time only compiling and linking run side by side, while
    // every worker walks the whole frame and makes its textures: more workers cost more (warming
    // "Cartoon": 44 s on one worker, 38 s on three, 94 s on eight).
    if (platform::DrawGate::serialisedHere()) threads = std::min(threads, kSerialisedWarmUpWorkers);
    result.ran = true;
    result.drawn = cold;
    const WarmUpUnderWay underWay;
    try {
        result.ok = draw ? draw(cold) : drawLookOnWorkers(look, animationTitle, threads, true, layout, cold).ok;
    } catch (const std::exception&) {
        // Not even the workers' tables could be made: the look is drawn without a warm-up.
        result.ok = false;
    }
    // Marked only while the cache takes entries: a disk that filled meanwhile kept some of the code
    // or none.
    if (result.ok && platform::GLContext::diskProgramCacheTakesEntries())
        for (std::size_t i = 0; i < cold.size(); ++i) markers->markWarm(look.className(), coldPrograms[i], {cold[i]});
    return finish();
}

}  // namespace styles
