// The warm-ups' processes of their own, as the files of the background warm-up share them among
// themselves (styles/ProgramWarmer.cpp, WarmUpApart.cpp, WarmUpProcesses.cpp, WarmUpCount.cpp;
// nothing else includes this): the processes a warmer or a look's warm-up runs (started, listened
// to, held still while a user's frame is drawn, stopped, reaped), what such a process says to the
// thread that started it, and the processes this application's warm-ups hold against their
// budget. It stands below styles/ProgramWarmer.h and includes nothing of it.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace styles {

namespace detail {

// ---- what a process of its own is asked and says (styles/WarmUpApart.cpp) ----

// Whether this executable runs warm-ups in a process of their own (ProgramWarmer::runsWarmUpsApart).
extern std::atomic<bool> warmsApartHere;
// Whether this process is such a warm-up's process of its own (its warm-up draws on one thread).
extern std::atomic<bool> isWarmUpProcess;
// No more threads, or shares of a warm-up, than the cores this process may use
// (ProgramWarmer::usableCores, styles/WarmUpCount.cpp).
int mostThreads();
// What a warm-up of its own says on its output once it will die with the thread that started it:
// only then may that thread hold it still.
inline constexpr std::string_view kArmedLine = "armed\n";
// What a warm-up of its own said by its end: its counts (looks warmed, failed and skipped: its
// last line; anything the driver wrote on its output comes before) and, of a process drawing its
// share of a look's draws, the draws asked for and made. Each none when not said so.
struct ApartSaid {
    std::optional<std::array<int, 3>> counts;
    std::optional<std::pair<long long, long long>> draws;
};
ApartSaid readApartSaid(std::string_view said);
// "A<separator>B", both whole numbers of at least `least`: none for anything else.
std::optional<std::pair<long long, long long>> parseTwoNumbers(std::string_view text, char separator,
                                                               long long least);

// ---- the warmer's rounds (styles/ProgramWarmer.cpp) ----

// Whether a warm-up draws its looks a second time, on a fresh context and engine, as the user's
// engine reads the programs back from the disk cache.
bool drawsReadBackRound();
// Before a read-back round: the first round's code on disk, which the driver's writer threads
// write some time after the draws that made it (without the wait the round finds some programs
// missing, compiles them again and never makes the code the user's engine makes for them read
// back). Only in a warm-up's process of its own, where the round's thread draws alone: there the
// driver is made to write its queue and waited for; elsewhere (contexts of other threads alive)
// nothing is waited for. False where the driver's queue could not be written (said): the round
// would then not read back what the user's engine reads.
bool writeFirstRoundsCode();

// ---- the processes held (styles/WarmUpCount.cpp) ----

// The processes this application's warm-ups hold: granted and not yet ended.
extern std::atomic<int> lookProcessesHeldNow;
extern std::atomic<int> backgroundProcessesHeldNow;

// Holds `count` of the processes of one kind for its life.
class HeldProcesses {
public:
    HeldProcesses(std::atomic<int>& held, int count) : held_(held), count_(count) { held_ += count_; }
    ~HeldProcesses() { held_ -= count_; }
    HeldProcesses(const HeldProcesses&) = delete;
    HeldProcesses& operator=(const HeldProcesses&) = delete;

private:
    std::atomic<int>& held_;
    const int count_;
};

// ---- the processes themselves (styles/WarmUpProcesses.cpp) ----

// The warm-up processes of a warmer, or of a look's warm-up, while they run.
class WarmUpProcesses {
public:
    // `background`: held still while a user's frame is drawn (once each said it is armed). A look's
    // warm-up (not background) is listed, so that a quit can end it (endAllLooks).
    explicit WarmUpProcesses(bool background);
    ~WarmUpProcesses();
    // Kills the processes of every look's warm-up, and of those to come.
    static void endAllLooks();
    WarmUpProcesses(const WarmUpProcesses&) = delete;
    WarmUpProcesses& operator=(const WarmUpProcesses&) = delete;

    // What a process said, when it ended well; none of it otherwise.
    using Ended = ApartSaid;
    // Runs a warm-up process on `arguments` to its end on the calling thread (which it dies with);
    // none when none was started (none could be, or a stop was asked for first).
    std::optional<Ended> run(const std::vector<std::string>& arguments);
    // Kills every process running; none is started from now on.
    void stop();
    bool stopping() const;
    // Kills and reaps every process still running (those whose threads are not done).
    void reapAll();
    std::vector<pid_t> running() const;

private:
    struct Child {
        pid_t pid = 0;
        int fd = -1;
        bool held = false;  // in the gate's background processes
    };
    void hold(pid_t pid);

    static std::mutex& looksMutex();
    static std::vector<WarmUpProcesses*>& looks();  // under looksMutex()
    static bool& looksEnded();                // under looksMutex()

    const bool background_;
    mutable std::mutex mutex_;
    bool stop_ = false;            // under mutex_
    std::vector<Child> children_;  // under mutex_: started and not reaped
};

}  // namespace detail

}  // namespace styles
