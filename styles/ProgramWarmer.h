// Compiling the listed looks' programs in the background after start-up. Each worker thread has its
// own GL context and engine and draws the looks in turn on a small picture; the compiler's output
// (and the rasteriser's machine code) goes into Mesa's on-disk program cache, kept in the
// application's cache folder, so that when the user picks a look later its programs are read back
// instead of compiled. The picture's size does not enter the program texts (kernel sizes follow the
// filter scale, not the picture), so a small picture warms the same programs a full one uses; its
// sides are not powers of two, as a photograph's rarely are, since the rasteriser's code differs
// for those. Once every look was drawn, the workers draw them again on fresh contexts, from
// programs read back from the disk cache as the user's engine reads them, and marks each look so
// drawn as warm with its programs' keys (styles::WarmLooks), so that its first use does not warm
// it again. Looks whose programs' keys are all marked warm are not drawn again. The workers run at
// the application's priority, so that a busy machine does not put the looks off for minutes, and
// their draws are background draws (platform::DrawGate): each waits while a frame the user waits
// for is being drawn.
// A look drawn alone makes code in three successive processes (llvmpipe generates code for
// read-back programs, and once more in the process after): so in an executable that says it can
// (runsReadBackRounds), a last round draws the looks of the second round once more in a process
// of its own, the executable run again with a hidden argument, on one thread at the lowest
// priority (the user's frames in this process cannot hold it back draw by draw, as they do the
// workers').
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "styles/LookWarmUp.h"

namespace styles {

class ProgramWarmer {
public:
    // The pixel layout of the picture the workers draw.
    static constexpr int kLayout = 2;

    // Starts `threads` workers (at least one) warming the twelve listed looks with the line-boil
    // animation of that title applied first (none when empty or unknown), on pictures of `sizes`
    // (level 0 of the frames to come: the opened photograph's; none: the typical sides).
    explicit ProgramWarmer(int threads = 2, std::string animationTitle = "Noise", WarmingSizes sizes = {});
    // Cancels (the application may quit while the looks are warming).
    ~ProgramWarmer();
    ProgramWarmer(const ProgramWarmer&) = delete;
    ProgramWarmer& operator=(const ProgramWarmer&) = delete;

    // Waits until every look was drawn (or the workers stopped), the last round's process included.
    void wait();
    // Asks the workers to stop after the look each is drawing, ends the last round's process, and
    // waits for them.
    void cancel();
    // Asks the workers to stop after the look each is drawing and ends the last round's process,
    // without waiting.
    void requestStop();
    // Whether every worker (and the last round's process) has ended within the limit (they are
    // then joined). A look being compiled on a busy machine can take minutes: a quitting
    // application need not wait for it.
    bool waitFor(std::chrono::milliseconds limit);
    // The looks drawn so far, and those that could not be drawn (no GL context, a failed frame).
    int warmedCount() const { return warmed_.load(); }
    int failedCount() const { return failed_.load(); }
    // The looks found marked warm when the workers started, which they left alone (known once a
    // worker has started; final after wait()).
    int skippedCount() const { return skipped_.load(); }
    // The process of the last round while it runs.
    std::optional<pid_t> readBackProcess() const;

    // The last round: what the process of its own draws.
    struct ReadBackRound {
        std::string animationTitle;  // none when empty
        WarmingSizes sizes;
        std::vector<std::string> looks;  // class names
        bool operator==(const ReadBackRound&) const = default;
    };
    // The first argument of the command line that runs the last round.
    static constexpr std::string_view kReadBackRoundArgument = "--quillora-read-back-round";
    // The arguments after the executable's name that run the round (the hidden one first), and
    // the round they name: none for arguments that are not such a round, or that name no look, an
    // unknown look or sides that are no picture's.
    static std::vector<std::string> readBackRoundArguments(const ReadBackRound& round);
    static std::optional<ReadBackRound> parseReadBackRound(const std::vector<std::string_view>& arguments);
    // Called at the start of main by an executable that runs the warm-up. With the hidden argument
    // it draws the round those arguments name (nothing for arguments that name none) and returns
    // true: the process is to end. Otherwise it notes that this executable can run the last round,
    // and returns false. Without the call (a test program) the last round is left out.
    static bool runsReadBackRounds(int argc, char** argv);

private:
    void work();
    void warmAll();
    // Draws the looks whose indices `next` hands out on a context of its own; `counted` says
    // whether they count as warmed (the first round's do; the second round's are marked). True on
    // the worker that finished the last of the second round's looks.
    bool warm(std::atomic<int>& next, bool counted);
    // Runs the last round in a process of its own for the looks the second round drew, and waits
    // for it to end.
    void drawReadBackRoundApart();
    // Reads the markers once (the first worker to ask) against the listed looks' program keys:
    // whether any listed look is not warm.
    bool unmarkedLooksFound();
    // The key hashes of each listed look's programs on each of the sizes (none for a look not
    // found), on a context of this thread's own.
    std::vector<std::vector<ProgramKeyHashes>> listedProgramKeys() const;

    std::string animationTitle_;
    WarmingSizes sizes_;
    std::atomic<int> next_{0};
    std::atomic<int> again_{0};      // the second round's looks
    std::atomic<int> againDone_{0};  // the second round's looks finished with
    std::atomic<int> warmed_{0};
    std::atomic<int> failed_{0};
    std::atomic<bool> stop_{false};
    std::once_flag unmarkedOnce_;
    std::vector<bool> alreadyWarm_;                    // by listed index, written once under unmarkedOnce_
    std::vector<std::vector<ProgramKeyHashes>> keys_;  // likewise, by listed index and size
    std::vector<WarmingSizes> coldSizes_;              // likewise: the sizes whose shape is not warm
    std::atomic<int> skipped_{0};
    std::mutex endedMutex_;
    std::condition_variable endedChanged_;
    int running_ = 0;  // workers not yet ended, under endedMutex_
    mutable std::mutex childMutex_;
    std::vector<int> drawnAgain_;  // the looks the second round drew, by listed index, under childMutex_
    std::optional<pid_t> child_;   // the last round's process until it ended, under childMutex_
    std::vector<std::thread> threads_;
};

}  // namespace styles
