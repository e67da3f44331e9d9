// The background warm-up, and a look's share of draws, in a process of its own: the hidden
// arguments that start one (what the program asks for and nothing more), what such a process says
// to the thread that started it (that it is armed, its counts, a look's draws), what it does when
// the executable starts with them (ProgramWarmer::runsWarmUpsApart), and a look's draws dealt out
// over such processes (ProgramWarmer::drawLookApart).
#include "styles/ProgramWarmer.h"
#include "styles/WarmUpProcesses.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "platform/process/Starts.h"
#include "styles/StyleRegistry.h"

using engine::MoxelGraphicsController;

namespace styles {

namespace detail {

// Whether this executable runs warm-ups in a process of their own (ProgramWarmer::runsWarmUpsApart).
std::atomic<bool> warmsApartHere{false};
std::atomic<bool> isWarmUpProcess{false};

bool writeFirstRoundsCode() {
    return !isWarmUpProcess || platform::GLContext::writeQueuedPrograms();
}

}  // namespace detail

using detail::drawsReadBackRound;
using detail::HeldProcesses;
using detail::kArmedLine;
using detail::lookProcessesHeldNow;
using detail::mostThreads;
using detail::parseTwoNumbers;
using detail::warmsApartHere;

namespace {

// What a warm-up of its own is asked for at most, as the program asks: sides no longer than the
// longest a photograph opens at (media::maximumHighResolutionImageSize with much memory), the
// sides a user meets (userPatternSizes) or fewer, and no more threads than the machine has. A
// warm-up past these would only take memory (at 16384x16384, 5 GB).
constexpr int kLongestSide = 5500;
std::size_t mostSizes() {
    return userPatternSizes().size();
}
// How far below the user's work the background warm-up's processes run (nice values).
constexpr int kSharedBackgroundNice = 10;

std::string decimal(int value) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc() ? std::string(digits, end) : std::string();
}

std::string sidesText(const WarmingSizes& sizes) {
    std::string text;
    for (const auto& [width, height] : sizes) {
        if (!text.empty()) text += ',';
        text += decimal(width) + "x" + decimal(height);
    }
    return text;
}

template <typename Number>
bool parseNumber(std::string_view text, Number least, Number most, Number& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && value >= least && value <= most;
}

}  // namespace

// "A<separator>B", both whole numbers of at least `least`: none for anything else.
std::optional<std::pair<long long, long long>> detail::parseTwoNumbers(std::string_view text, char separator,
                                                                       long long least) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    constexpr long long kMost = std::numeric_limits<long long>::max();
    std::pair<long long, long long> numbers;
    if (!parseNumber(text.substr(0, at), least, kMost, numbers.first) ||
        !parseNumber(text.substr(at + 1), least, kMost, numbers.second))
        return std::nullopt;
    return numbers;
}

namespace {

// "WxH,WxH...": none for anything else.
std::optional<WarmingSizes> parseSides(std::string_view text) {
    WarmingSizes sizes;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        const std::size_t cross = one.find('x');
        int width = 0;
        int height = 0;
        if (cross == std::string_view::npos || !parseNumber(one.substr(0, cross), 1, kLongestSide, width) ||
            !parseNumber(one.substr(cross + 1), 1, kLongestSide, height))
            return std::nullopt;
        sizes.emplace_back(width, height);
        if (sizes.size() > mostSizes()) return std::nullopt;
        if (comma == std::string_view::npos) return sizes;
        text.remove_prefix(comma + 1);
    }
}

// What a warm-up of its own says at its end, and what it said: "warmed=N failed=N skipped=N".
constexpr std::string_view kCountNames[3] = {"warmed=", "failed=", "skipped="};

std::string countsText(const std::array<int, 3>& counts) {
    std::string text;
    for (std::size_t i = 0; i < counts.size(); ++i)
        text += (i > 0 ? " " : "") + std::string(kCountNames[i]) + decimal(counts[i]);
    return text + "\n";
}

std::optional<std::array<int, 3>> parseCounts(std::string_view said) {
    if (!said.empty() && said.back() == '\n') said.remove_suffix(1);
    std::array<int, 3> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (!said.starts_with(kCountNames[i])) return std::nullopt;
        said.remove_prefix(kCountNames[i].size());
        const std::size_t space = i + 1 < counts.size() ? said.find(' ') : said.size();
        if (space == std::string_view::npos || !parseNumber(said.substr(0, space), 0, 1 << 20, counts[i]))
            return std::nullopt;
        said.remove_prefix(std::min(said.size(), space + 1));
    }
    return counts;
}

// What a process drawing its share of a look's draws says before its counts: "draws=SEEN/MADE".
constexpr std::string_view kDrawsName = "draws=";

std::string drawsText(const WorkerDraws& draws) {
    const auto text = [](long long value) {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        return error == std::errc() ? std::string(digits, end) : std::string("0");
    };
    const long long seen = draws.seen.empty() ? 0 : draws.seen.front();
    const long long made = draws.made.empty() ? 0 : draws.made.front();
    return std::string(kDrawsName) + text(seen) + "/" + text(made) + "\n";
}

std::optional<std::pair<long long, long long>> parseDraws(std::string_view said) {
    const std::size_t at = said.rfind(kDrawsName);
    if (at == std::string_view::npos) return std::nullopt;
    said.remove_prefix(at + kDrawsName.size());
    said = said.substr(0, said.find('\n'));
    return parseTwoNumbers(said, '/', 0);
}

// The share `share` of `shares` of the look's draws made on a context of this thread's own (the
// programs dealt out in the order the frame meets them, as every other share deals them), in the
// rounds drawsReadBackRound() asks for.
WorkerDraws drawLookShare(const StylePreset& look, std::string_view animationTitle, int share, int shares,
                          int layout, const WarmingSizes& sizes) {
    WorkerDraws result;
    result.seen.assign(1, 0);
    result.made.assign(1, 0);
    engine::WarmUpDrawSplit::ProgramOwners owners(shares);
    const int rounds = drawsReadBackRound() ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        // The first round's context is gone: its code is written before the round that reads it.
        if (round > 0 && !detail::writeFirstRoundsCode()) {
            // Its read-back round would compile anew what the writers still held.
            result.ok = false;
            break;
        }
        // A cache that stopped taking entries (its disk full) keeps none of this share's code.
        if (!platform::GLContext::diskProgramCacheTakesEntries()) {
            result.ok = false;
            break;
        }
        std::unique_ptr<HM::Graphics::IDevice> device =
            HM::Graphics::createDevice(nullptr, true, false, false, false);
        if (device == nullptr || !device->makeCurrent()) {
            // Without its read-back round the share's code is not what the user's engine reads.
            result.ok = false;
            return result;
        }
        auto engine = std::make_unique<MoxelGraphicsController>();
        parameters::EngineAdjustmentTarget target(engine.get());
        const bool cacheFrames = applyWarmingAnimation(target, animationTitle);
        const engine::WarmUpDrawSplit mine(owners, share);
        const bool drawn = drawWarmingFrames(*engine, target, look, cacheFrames, layout, sizes);
        if (round > 0) continue;
        result.ok = drawn;
        result.seen[0] = mine.seen();
        result.made[0] = mine.made();
        if (!drawn) break;
    }
    return result;
}

}  // namespace

detail::ApartSaid detail::readApartSaid(std::string_view said) {
    ApartSaid read;
    const std::size_t last = said.rfind(kCountNames[0]);
    if (last == std::string_view::npos) return read;
    read.counts = parseCounts(said.substr(last));
    read.draws = parseDraws(said.substr(0, last));
    return read;
}

WorkerDraws ProgramWarmer::drawLookApart(const StylePreset& look, std::string_view animationTitle, int processes,
                                         int layout, const WarmingSizes& sizes) {
    WorkerDraws result;
    const int shares = std::clamp(processes, 1, mostThreads());
    const Apart first{static_cast<int>(::getpid()), 1, std::string(animationTitle), sizesOrTypical(sizes), 0, shares,
                      layout, std::string(look.className())};
    const std::vector<std::string> firstArguments = apartArguments(first);
    if (!warmsApartHere || !parseApart({firstArguments.begin(), firstArguments.end()})) return result;
    result.seen.assign(static_cast<std::size_t>(shares), 0);
    result.made.assign(static_cast<std::size_t>(shares), 0);
    // Held from now until every one has ended: the background warm-up counts them out of its budget.
    const HeldProcesses held(lookProcessesHeldNow, shares);
    detail::WarmUpProcesses running(false);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < shares; ++i) {
        Apart warmUp = first;
        warmUp.share = i;
        const auto draw = [&, i, arguments = apartArguments(warmUp)] {
            const std::optional<detail::WarmUpProcesses::Ended> ended = running.run(arguments);
            if (!ended || !ended->counts || (*ended->counts)[0] != 1 || !ended->draws) {
                ++failed;
                return;
            }
            result.seen[static_cast<std::size_t>(i)] = ended->draws->first;
            result.made[static_cast<std::size_t>(i)] = ended->draws->second;
        };
        std::thread thread = platform::startThread("a look's warm-up threads", draw);
        if (!thread.joinable()) {
            // The shares of the threads not started are drawn by no one: the warm-up is incomplete.
            ++failed;
            break;
        }
        threads.push_back(std::move(thread));
    }
    for (std::thread& thread : threads) thread.join();
    result.ok = failed.load() == 0;
    return result;
}

void ProgramWarmer::endLookWarmUps() {
    detail::WarmUpProcesses::endAllLooks();
}

std::vector<std::string> ProgramWarmer::apartArguments(const Apart& warmUp) {
    return {std::string(kApartArgument), decimal(warmUp.parent), decimal(warmUp.threads), warmUp.animationTitle,
            sidesText(warmUp.sizes), decimal(warmUp.share) + "/" + decimal(warmUp.shares), decimal(warmUp.layout),
            warmUp.look};
}

std::optional<ProgramWarmer::Apart> ProgramWarmer::parseApart(const std::vector<std::string_view>& arguments) {
    if (arguments.size() != 8 || arguments[0] != kApartArgument) return std::nullopt;
    Apart warmUp;
    if (!parseNumber(arguments[1], 1, std::numeric_limits<int>::max(), warmUp.parent)) return std::nullopt;
    // The program starts each on one thread (several would take memory only: 15 at 5500x5500, 3 GB).
    if (!parseNumber(arguments[2], 1, 1, warmUp.threads)) return std::nullopt;
    warmUp.animationTitle = std::string(arguments[3]);
    std::optional<WarmingSizes> sizes = parseSides(arguments[4]);
    if (!sizes) return std::nullopt;
    warmUp.sizes = std::move(*sizes);
    const std::size_t slash = arguments[5].find('/');
    if (slash == std::string_view::npos || !parseNumber(arguments[5].substr(slash + 1), 1, mostThreads(), warmUp.shares) ||
        !parseNumber(arguments[5].substr(0, slash), 0, warmUp.shares - 1, warmUp.share))
        return std::nullopt;
    if (!parseNumber(arguments[6], 1, 2, warmUp.layout)) return std::nullopt;
    warmUp.look = std::string(arguments[7]);
    if (!warmUp.look.empty() && findLook(warmUp.look) == nullptr) return std::nullopt;
    return warmUp;
}

namespace {

// How often a warm-up process asks whether the cache still takes its code.
constexpr std::chrono::milliseconds kCacheProbeInterval{1000};

// A cache disk that fills while this process draws keeps nothing it makes from then on, and a look
// or a round can take a minute: the process ends within a probe of that, its counts unsaid, so its
// parent takes its share as not drawn and marks nothing.
void endsWhenTheCacheStopsTakingEntries() {
    // The cache is set up here, before the watcher asks, so no two threads set it up.
    if (!platform::GLContext::diskProgramCacheEnabled()) return;
    std::thread watcher = platform::startThread("the warm-up's cache watcher", [] {
        for (;;) {
            std::this_thread::sleep_for(kCacheProbeInterval);
            if (platform::GLContext::diskProgramCacheTakesEntries()) continue;
            std::fputs("quillora: the program cache stopped taking entries; this warm-up ends\n", stderr);
            std::_Exit(3);
        }
    });
    // Where none could start (said), the probes before each look and round still stop it.
    if (watcher.joinable()) watcher.detach();
}

// How far below the user's work the background warm-up's processes run: kSharedBackgroundNice,
// or the whole number 0 to 19 QUILLORA_BACKGROUND_NICE names (the tests' programs name 0, so that
// a test waiting for a warm-up is not starved by the tests running beside it).
int backgroundNice() {
    const char* named = std::getenv("QUILLORA_BACKGROUND_NICE");
    int nice = 0;
    if (named != nullptr && parseNumber(std::string_view(named), 0, 19, nice)) return nice;
    return kSharedBackgroundNice;
}

}  // namespace

std::optional<int> ProgramWarmer::runsWarmUpsApart(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != kApartArgument) {
        warmsApartHere = true;
        return std::nullopt;
    }
    // It ends with the thread that started it (killed, since it may be held still then). Armed
    // first: a parent that died before finds it either armed or, below, not its child any more.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    detail::isWarmUpProcess = true;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const std::optional<Apart> warmUp = parseApart(arguments);
    if (!warmUp) {
        std::fprintf(
            stderr,
            "%s: %s takes PARENT THREADS TITLE WxH[,WxH] SHARE/SHARES LAYOUT LOOK (1 thread, 1 to %d "
            "shares, sides of 1 to %d, at most %zu sizes, layout 1 or 2, a look's class or none), as the "
            "program gives them\n",
            argv[0], argv[1], mostThreads(), kLongestSide, mostSizes());
        return 2;
    }
    if (::getppid() != static_cast<pid_t>(warmUp->parent)) {
        std::fprintf(stderr, "%s: %s: not started by process %d\n", argv[0], argv[1], warmUp->parent);
        return 1;
    }
    std::fputs(std::string(kArmedLine).c_str(), stdout);
    std::fflush(stdout);
    int warmed = 0;
    int failed = 0;
    int skipped = 0;
    try {
        if (!warmUp->look.empty()) {
            // Its share of one look's draws, on one context.
            endsWhenTheCacheStopsTakingEntries();
            const WorkerDraws draws = drawLookShare(*findLook(warmUp->look), warmUp->animationTitle, warmUp->share,
                                                    warmUp->shares, warmUp->layout, warmUp->sizes);
            std::fputs(drawsText(draws).c_str(), stdout);
            ++(draws.ok ? warmed : failed);
        } else {
            // Beside the user's work: below it, also where the application itself was started
            // below other work (the nice value is inherited; the most Linux gives is 19).
            errno = 0;
            const int inherited = ::getpriority(PRIO_PROCESS, 0);
            ::setpriority(PRIO_PROCESS, 0, std::min(19, (errno == 0 ? inherited : 0) + backgroundNice()));
            // Started below it too: a thread keeps the priority it was started with.
            endsWhenTheCacheStopsTakingEntries();
            // Here the warm-up runs in this process (nothing said it may start one).
            ProgramWarmer warmer(warmUp->threads, warmUp->animationTitle, warmUp->sizes,
                                 Share{warmUp->share, warmUp->shares});
            warmer.wait();
            warmed = warmer.warmedCount();
            failed = warmer.failedCount();
            skipped = warmer.skippedCount();
        }
    } catch (const std::exception&) {
        failed = std::max(failed, 1);
    }
    // What the driver still has queued for the program cache is the warm-up's work: written
    // before the process ends.
    platform::GLContext::endDisplays();
    std::fputs(countsText({warmed, failed, skipped}).c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace styles
