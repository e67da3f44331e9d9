// Compiling the listed looks' programs in the background after start-up. Each worker thread has its
// own GL context and engine and draws the looks in turn for the sides given (by the app: those of
// the frames a user meets, userPatternSizes); the compiler's output (and the rasteriser's machine
// code) goes into Mesa's on-disk program cache, kept in the application's cache folder, so that
// when the user picks a look later its programs are read back instead of compiled. Once every look
// was drawn, the workers draw them again on fresh contexts, from
// programs read back from the disk cache as the user's engine reads them, and marks each look so
// drawn as warm with its programs' keys (styles::WarmLooks), so that its first use does not warm
// it again. Its engines write the curvature-limited walks out step by step
// (backgroundWarmUpEngine), the form a look's frames draw in once it is marked so (warmLook's
// writtenOutWhereWarm); a look's first use before that is warmed and drawn with the walks looping,
// whose code comes sooner. Looks whose programs' keys are all marked warm are not drawn again. The workers run at
// the application's priority, so that a busy machine does not put the looks off for minutes, and
// their draws are background draws (platform::DrawGate): each waits while a frame the user waits
// for is being drawn.
// In an executable that says so at the start of its main (runsWarmUpsApart: the app and its
// benches), the warm-up runs in a process of its own instead, the executable started again with
// hidden arguments: a driver that fails while the warm-up draws on contexts beside the user's
// (llvmpipe of Mesa 22.3 can crash so) takes only that process down. It runs below the
// application's priority and, once it has said that it dies with the thread that started it, is held still while
// a frame the user waits for is being drawn (platform::DrawGate::addBackgroundProcess); the markers
// it leaves are the same.
//
// Its parts: the warmer's workers and rounds (styles/ProgramWarmer.cpp), how many processes the
// machine takes (WarmUpCount.cpp), the processes of their own (WarmUpProcesses.cpp), and what one
// is asked and says and a look's draws dealt out over them (WarmUpApart.cpp), sharing what they
// share through styles/WarmUpProcesses.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "styles/LookWarmUp.h"

namespace styles {

namespace detail {
class WarmUpProcesses;
}

// The listed looks a warmer takes: those whose index leaves `index` divided by `count`.
struct WarmingShare {
    int index = 0;
    int count = 1;
};

class ProgramWarmer {
public:
    // The pixel layout of the picture the workers draw.
    static constexpr int kLayout = 2;

    using Share = WarmingShare;
    // How the workers of this process draw a look's frames (a test gives one that fails).
    using DrawFrames = bool (*)(engine::MoxelGraphicsController&, parameters::EngineAdjustmentTarget&,
                                const StylePreset&, bool cacheFrames, int layout, const WarmingSizes&);
    // Starts `threads` workers (at least one) warming the twelve listed looks of `share` with the
    // line-boil animation of that title applied first (none when empty or unknown), on pictures of
    // `sizes` (level 0 of the frames to come: the opened photograph's; none: the typical sides).
    // Where warm-ups run in processes of their own, `threads` processes (no more than the looks
    // and the cores) each warm a share of the looks on one worker.
    explicit ProgramWarmer(int threads = 2, std::string animationTitle = "Noise", WarmingSizes sizes = {},
                           Share share = {}, DrawFrames drawFrames = drawWarmingFrames);
    // An engine as the warm-up draws with and finds the looks' keys on: its curvature-limited walks
    // written out (shaders::WalkForm::WrittenOut), the form its markers stand for.
    static std::unique_ptr<engine::MoxelGraphicsController> backgroundWarmUpEngine();
    // Cancels (the application may quit while the looks are warming).
    ~ProgramWarmer();
    ProgramWarmer(const ProgramWarmer&) = delete;
    ProgramWarmer& operator=(const ProgramWarmer&) = delete;

    // Waits until every look was drawn (or the workers stopped).
    void wait();
    // Asks the workers to stop after the look each is drawing, and waits for them.
    void cancel();
    // Asks the workers to stop after the look each is drawing (a warm-up's process of its own
    // ends at once), without waiting.
    void requestStop();
    // Whether every worker has ended within the limit (they are then joined). A look being
    // compiled at the lowest priority on a busy machine can take minutes: a quitting application
    // need not wait for it.
    bool waitFor(std::chrono::milliseconds limit);
    // What a quitting application does: asks to stop and waits for the workers within the limit
    // (whether they ended); a warm-up's process of its own is ended and reaped even when its
    // thread is not done by then.
    bool stopWithin(std::chrono::milliseconds limit);
    // The looks drawn so far, and those that could not be drawn (no GL context, a failed frame).
    // Of a warm-up in a process of its own: known once it has ended (a process that failed before
    // saying counts one look failed).
    int warmedCount() const { return warmed_.load(); }
    int failedCount() const { return failed_.load(); }
    // The looks found marked warm when the workers started, which they left alone (known once a
    // worker has started; final after wait()).
    int skippedCount() const { return skipped_.load(); }
    // The first of the warm-up's processes of their own while they run, and all of them.
    std::optional<pid_t> process() const;
    std::vector<pid_t> processes() const;

    // What bounds the number of warm-up processes: the cores this process may use, the machine's
    // load over the last minute and the memory free (none when unknown); and the processes this
    // application's warm-ups hold now (granted and not yet ended), of a look's warm-up and of the
    // background warm-up, which share one budget.
    // `backgroundHeldStill`: the background's processes are held still now (a user's frame, or a
    // look's warm-up before it, is being drawn), so they take memory but no core.
    struct Capacity {
        int cores = 1;
        double load = 0.0;
        std::optional<long long> freeBytes;
        int lookProcesses = 0;
        int backgroundProcesses = 0;
        bool backgroundHeldStill = false;
        // The tasks (threads) this process may still start under its task limits (none when
        // unbounded or unknown), and the tasks one warm-up process takes.
        std::optional<long long> freeTasks = std::nullopt;
        int processTasks = 1;
    };
    // The warm-up processes the machine takes at once, a look's and the background's together: one
    // per core the machine's other work leaves (the load less the processes held, which are part
    // of it), as far as half the memory free holds them at the most one was seen to take, and half
    // the tasks free at the tasks one takes (what the processes held take is counted back).
    static int processBudget(const Capacity& capacity);
    // The cores of this process's affinity mask, no more than its cgroup's CPU quota gives it
    // (at least one): the cgroup that the file `selfCgroup` (/proc/self/cgroup's form) names below
    // the hierarchy mounted at `cgroupRoot`.
    static int usableCores(const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup",
                           const std::filesystem::path& selfCgroup = "/proc/self/cgroup");
    // A cgroup's "cpu.max" as cores' worth of time (none for "max" or what is not one), and the
    // tightest such quota of the cgroup that /proc/self/cgroup's text `selfCgroup` names below
    // `root` and of its parents: of the unified hierarchy (at `root`/unified beside version 1
    // hierarchies, else at `root`) its cpu.max, of a version 1 cpu controller (at `root`/<its
    // controllers, as listed>) its cpu.cfs_quota_us over cpu.cfs_period_us.
    static std::optional<double> cpuQuota(std::string_view cpuMax);
    static std::optional<double> cgroupCpuQuota(const std::filesystem::path& root,
                                                std::string_view selfCgroup);
    // The tasks the pids controller lets the cgroup that /proc/self/cgroup's text `selfCgroup`
    // names below `root` start still: the fewest of pids.max less pids.current of it and its
    // parents, in the unified hierarchy and a version 1 pids hierarchy alike; none without a limit.
    static std::optional<long long> cgroupFreeTasks(const std::filesystem::path& root, std::string_view selfCgroup);
    // The tasks the user `uid` may still start under a limit of `limit` (RLIMIT_NPROC): the limit
    // less the threads of the user's processes found in `proc` (/proc's form).
    static long long userFreeTasks(const std::filesystem::path& proc, unsigned uid, long long limit);
    // This process's free tasks: the fewest of its cgroups' and its user's; none when unbounded.
    static std::optional<long long> freeTasks(const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup",
                                              const std::filesystem::path& selfCgroup = "/proc/self/cgroup");
    // The processes a look's warm-up takes on `capacity`: the budget less the processes held
    // (those of the background held still counted for their memory only); none when that comes
    // to fewer than three (a look's first frame then makes its own code).
    static int processCount(const Capacity& capacity);
    // The processes the background warm-up takes: the budget less the half of it (three at least)
    // kept for a look's warm-up the user waits for, and less the processes a look's warm-up holds;
    // at least one, but none with less memory free than one was seen to take.
    static int backgroundProcessCount(const Capacity& capacity);
    // The processes this application's warm-ups hold now: a look's (drawLookApart) and the
    // background's (a warmer whose warm-up runs in processes of their own), from when they are
    // granted to their end.
    static int lookProcessesHeld();
    static int backgroundProcessesHeld();
    // This machine's, as it is now, with the processes this application's warm-ups hold.
    static Capacity thisMachine();
    // How many processes of their own a look's warm-up takes where warm-ups run so
    // (runsWarmUpsApart) on this machine; none elsewhere and without a program cache.
    // `forANewPicture`: the warm-up before a new picture's first drawing, which takes the cores of
    // the background's processes held still meanwhile (that frame makes the code of the whole
    // chain at the picture's shape); a look picked on a picture already drawn keeps them counted,
    // where its frame made its fewer programs itself sooner than more processes did.
    static int warmUpProcesses(bool forANewPicture = false);
    // How many the background warm-up takes (backgroundProcessCount on this machine; where
    // warm-ups do not run in processes of their own, one: the workers it runs here); none without
    // a program cache.
    static int backgroundWarmUpProcesses();
    // What a quitting application does first: ends every look's warm-up process running
    // (drawLookApart then returns at once, not ok) and starts none from now on.
    static void endLookWarmUps();
    // The look drawn by `processes` warm-up processes, each making its share of the frame's draws
    // (engine::WarmUpDrawSplit, the programs dealt out in the order the frame meets them) at the
    // sides `sizes` in pixel layout `layout`, so that every pass's code is generated once, on
    // some core, into the disk cache; blocks until every one has ended. Not ok when one could not
    // be started or failed, or where warm-ups do not run in processes of their own.
    static WorkerDraws drawLookApart(const StylePreset& look, std::string_view animationTitle, int processes,
                                     int layout, const WarmingSizes& sizes);

    // What a warm-up in a process of its own is asked to do.
    struct Apart {
        int parent = 0;  // the process that starts it: it dies with it, and ends at once when not its child
        int threads = 1;
        std::string animationTitle;  // none when empty
        WarmingSizes sizes;
        int share = 0;  // the share it takes of `shares`: of the listed looks, or of `look`'s draws
        int shares = 1;
        int layout = kLayout;  // the pixel layout `look` is drawn in
        std::string look;      // a look's class name: only its share of that look's draws; none: the listed looks
        bool operator==(const Apart&) const = default;
    };
    // The first of the hidden arguments that start such a warm-up.
    static constexpr std::string_view kApartArgument = "--quillora-warm-up";
    // The arguments after the executable's name that start it (the hidden one first), and what
    // arguments ask for: none for arguments that are not such a warm-up, and for what the program
    // never asks for (no sides or more than two sizes, sides longer than a photograph opens at,
    // other than one thread, more shares than the cores this process may use).
    static std::vector<std::string> apartArguments(const Apart& warmUp);
    static std::optional<Apart> parseApart(const std::vector<std::string_view>& arguments);
    // Called at the start of main by an executable whose warm-ups are to run in a process of their
    // own. With the hidden arguments it runs the warm-up they ask for, says its counts on its
    // standard output and returns the status the process is to end with: 0, or for arguments it
    // refuses 2 (and a line on standard error), 1 when the parent they name is not its own.
    // Otherwise it notes that warm-ups may start this executable so, and returns none.
    static std::optional<int> runsWarmUpsApart(int argc, char** argv);

private:
    void work();
    // Starts a thread running `body` that counts as running until it ends; false without a thread.
    bool startWorker(std::function<void()> body);
    // Runs the warm-up of the share in a process of its own and waits for it; false when none could
    // be started.
    bool workApart(Share share);
    void warmAll();
    // Whether the program cache stopped taking entries (its disk full); then asks every worker to
    // stop.
    bool cacheStoppedTakingEntries();
    // Draws the looks whose indices `next` hands out on a context of its own; `counted` says
    // whether they count as warmed.
    void warm(std::atomic<int>& next, bool counted);
    // Reads the markers once (the first worker to ask) against the listed looks' program keys:
    // whether any listed look is not warm.
    bool unmarkedLooksFound();
    // The key hashes of each listed look's programs on each of the sizes (none for a look not
    // found), on a context of this thread's own.
    std::vector<std::vector<ProgramKeyHashes>> listedProgramKeys() const;

    std::string animationTitle_;
    DrawFrames drawFrames_;
    WarmingSizes sizes_;
    Share share_;
    int inShare_ = 0;  // the listed looks of share_, written once under unmarkedOnce_
    std::atomic<int> next_{0};
    std::atomic<int> again_{0};  // the second round's looks
    std::atomic<int> warmed_{0};
    std::atomic<int> failed_{0};
    std::atomic<bool> stop_{false};
    std::once_flag unmarkedOnce_;
    std::vector<bool> alreadyWarm_;  // by listed index, written once under unmarkedOnce_
    std::vector<std::vector<ProgramKeyHashes>> keys_;  // likewise, by listed index and size
    std::vector<WarmingSizes> coldSizes_;  // likewise: the sizes whose shape is not warm
    std::atomic<int> skipped_{0};
    std::mutex endedMutex_;
    std::condition_variable endedChanged_;
    int running_ = 0;  // workers not yet ended, under endedMutex_
    std::vector<std::thread> threads_;
    std::unique_ptr<detail::WarmUpProcesses> processes_;  // the processes of their own, until reaped
    std::once_flag hereOnce_;                 // the warm-up run here when a process cannot be started
};

}  // namespace styles
