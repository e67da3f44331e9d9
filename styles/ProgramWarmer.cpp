#include "styles/ProgramWarmer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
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

namespace {

// Whether this executable runs the warm-up's last round when asked (ProgramWarmer::runsReadBackRounds).
std::atomic<bool> runsReadBackRoundsHere{false};

// The longest side of a picture the last round draws.
constexpr int kLongestSide = 16384;

// Draws the look as the warm-ups draw it, on an engine of its own on the calling thread's context:
// an engine that drew another look before may keep settings the look does not name, and so other
// programs. False when a frame failed.
bool drawOnFreshEngine(const StylePreset& look, const std::string& animationTitle,
                       const WarmingSizes& sizes) {
    auto engine = std::make_unique<MoxelGraphicsController>();
    parameters::EngineAdjustmentTarget target(engine.get());
    const bool cacheFrames = applyWarmingAnimation(target, animationTitle);
    return drawWarmingFrames(*engine, target, look, cacheFrames, ProgramWarmer::kLayout, sizes);
}

std::string sidesText(const WarmingSizes& sizes) {
    std::string text;
    for (const auto& [width, height] : sizes) {
        if (!text.empty()) text += ',';
        text += std::to_string(width) + "x" + std::to_string(height);
    }
    return text;
}

bool parseSide(std::string_view text, int& side) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, side);
    return error == std::errc() && ptr == end && side >= 1 && side <= kLongestSide;
}

// "WxH,WxH...": none for anything else.
std::optional<WarmingSizes> parseSides(std::string_view text) {
    WarmingSizes sizes;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        const std::size_t cross = one.find('x');
        int width = 0, height = 0;
        if (cross == std::string_view::npos || !parseSide(one.substr(0, cross), width) ||
            !parseSide(one.substr(cross + 1), height))
            return std::nullopt;
        sizes.emplace_back(width, height);
        if (comma == std::string_view::npos) return sizes;
        text.remove_prefix(comma + 1);
    }
}

// Starts this executable on the arguments (after its name) with nothing to read or write but its
// error output; none when it could not be started.
std::optional<pid_t> startThisExecutable(const std::vector<std::string>& arguments) {
    static constexpr const char* kSelf = "/proc/self/exe";
    std::error_code error;
    std::string name = std::filesystem::read_symlink(kSelf, error).string();
    if (error || name.empty()) name = kSelf;
    std::vector<std::string> texts{name};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    // None of this process's files (the instance's socket, pictures being written) stays open in it.
    bool ready = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    // The calling thread may block signals: the process can always be ended.
    sigset_t none, ending;
    sigemptyset(&none);
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &ending) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t child = 0;
    ready = ready && posix_spawn(&child, kSelf, &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!ready) return std::nullopt;
    return child;
}

// Draws the round's looks on one context, one after another; false when one could not be drawn.
bool drawReadBackRound(const ProgramWarmer::ReadBackRound& round) {
    std::unique_ptr<HM::Graphics::IDevice> device =
        HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (device == nullptr || !device->makeCurrent()) return false;
    bool drawn = true;
    for (const std::string& className : round.looks) {
        const StylePreset* look = findLook(className);
        drawn = look != nullptr && drawOnFreshEngine(*look, round.animationTitle, round.sizes) && drawn;
    }
    device.reset();
    return drawn;
}

}  // namespace

std::vector<std::string> ProgramWarmer::readBackRoundArguments(const ReadBackRound& round) {
    std::vector<std::string> arguments{std::string(kReadBackRoundArgument), round.animationTitle,
                                       sidesText(round.sizes)};
    arguments.insert(arguments.end(), round.looks.begin(), round.looks.end());
    return arguments;
}

std::optional<ProgramWarmer::ReadBackRound> ProgramWarmer::parseReadBackRound(
    const std::vector<std::string_view>& arguments) {
    if (arguments.size() < 4 || arguments[0] != kReadBackRoundArgument) return std::nullopt;
    ReadBackRound round;
    round.animationTitle = std::string(arguments[1]);
    std::optional<WarmingSizes> sizes = parseSides(arguments[2]);
    if (!sizes) return std::nullopt;
    round.sizes = std::move(*sizes);
    for (std::size_t i = 3; i < arguments.size(); ++i) {
        if (findLook(arguments[i]) == nullptr) return std::nullopt;
        round.looks.emplace_back(arguments[i]);
    }
    return round;
}

bool ProgramWarmer::runsReadBackRounds(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != kReadBackRoundArgument) {
        runsReadBackRoundsHere = true;
        return false;
    }
    // A finishing touch: it ends with the warm-up that started it, and every thread it starts
    // takes the lowest priority from this one.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setpriority(PRIO_PROCESS, 0, 19);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (const std::optional<ReadBackRound> round = parseReadBackRound(arguments)) {
        try {
            drawReadBackRound(*round);
        } catch (const std::exception&) {
            // Out of memory: what was drawn is on disk, the rest is generated when used.
        }
    }
    return true;
}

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
    requestStop();
    wait();
}

void ProgramWarmer::requestStop() {
    stop_ = true;
    // The worker that waits for the process reaps it only after taking it out of child_, so the
    // signal never reaches another process that got its number.
    const std::lock_guard<std::mutex> lock(childMutex_);
    if (child_) ::kill(*child_, SIGTERM);
}

std::optional<pid_t> ProgramWarmer::readBackProcess() const {
    const std::lock_guard<std::mutex> lock(childMutex_);
    return child_;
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
    if (!platform::GLContext::diskProgramCacheEnabled()) return;
    // A process that reads those programs back generates a little code of its own again: the
    // worker that finished the second round draws its looks once more in a process of its own.
    if (warm(again_, false) && runsReadBackRoundsHere) drawReadBackRoundApart();
}

void ProgramWarmer::drawReadBackRoundApart() {
    ReadBackRound round;
    round.animationTitle = animationTitle_;
    std::vector<int> drawn;
    {
        const std::lock_guard<std::mutex> lock(childMutex_);
        drawn = drawnAgain_;
    }
    std::sort(drawn.begin(), drawn.end());
    // The sides any of them was drawn on, in the warm-up's order.
    for (const std::pair<int, int>& size : sizes_)
        if (std::any_of(drawn.begin(), drawn.end(), [&](int i) {
                const WarmingSizes& cold = coldSizes_[static_cast<std::size_t>(i)];
                return std::find(cold.begin(), cold.end(), size) != cold.end();
            }))
            round.sizes.push_back(size);
    for (int i : drawn) round.looks.emplace_back(listedLooks()[static_cast<std::size_t>(i)].className);
    if (round.looks.empty() || round.sizes.empty()) return;
    const std::vector<std::string> arguments = readBackRoundArguments(round);
    pid_t child = 0;
    {
        // Started under the lock that requestStop() takes after asking to stop: a stop asked for
        // before finds the process started, or none is started.
        const std::lock_guard<std::mutex> lock(childMutex_);
        if (stop_) return;
        const std::optional<pid_t> started = startThisExecutable(arguments);
        if (!started) return;
        child = *started;
        child_ = child;
    }
    // Waits for its end without reaping it, so that its number stays its own while child_ holds it.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        const std::lock_guard<std::mutex> lock(childMutex_);
        child_.reset();
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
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
                if (!markers || !known ||
                    !markers->isWarm(listedLooks()[i].className, keys_[i][size], {sizes_[size]}))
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

bool ProgramWarmer::warm(std::atomic<int>& next, bool counted) {
    const int count = static_cast<int>(listedLooks().size());
    // Whether the look just finished with was the second round's last.
    const auto finished = [this, counted, count] { return !counted && againDone_.fetch_add(1) + 1 == count; };
    bool last = false;
    std::unique_ptr<HM::Graphics::IDevice> device =
        HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (device == nullptr || !device->makeCurrent()) {
        // Nothing can be warmed on this thread; the looks it would have taken count as failed.
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            if (counted) ++failed_;
            last = finished() || last;
        }
        return last;
    }
    // The second round leaves the looks' code on disk as the user's engine reads it: such a look is
    // marked warm, so that its first use does not warm it again.
    const std::optional<WarmLooks> markers = counted ? std::nullopt : WarmLooks::forThisProcess();
    for (int i = next.fetch_add(1); i < count && !stop_; i = next.fetch_add(1)) {
        const std::size_t index = static_cast<std::size_t>(i);
        const StylePreset* look = alreadyWarm_[index] ? nullptr : findLook(listedLooks()[index].className);
        if (look == nullptr) {
            if (counted && !alreadyWarm_[index]) ++failed_;
            last = finished() || last;
            continue;
        }
        const WarmingSizes& cold = coldSizes_[index];
        const bool drawn = drawOnFreshEngine(*look, animationTitle_, cold);
        if (counted) ++(drawn ? warmed_ : failed_);
        if (drawn && markers) {
            const std::vector<ProgramKeyHashes>& keys = keys_[index];
            for (std::size_t size = 0; size < sizes_.size() && size < keys.size(); ++size)
                if (std::find(cold.begin(), cold.end(), sizes_[size]) != cold.end())
                    markers->markWarm(look->className(), keys[size], {sizes_[size]});
            const std::lock_guard<std::mutex> lock(childMutex_);
            drawnAgain_.push_back(i);
        }
        last = finished() || last;
    }
    device.reset();
    return last;
}

}  // namespace styles
