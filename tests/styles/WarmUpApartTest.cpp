// The background warm-up in a process of its own: the hidden arguments that start it (what the
// program never asks for is refused, said and ends the process with a failure), and the process
// itself (it warms and marks the looks as the warm-up in the application's process does, leaves a
// user's first frame of each shape it warmed no code to make, is held
// still while a user's frame is drawn, ends and is reaped when the warm-up is cancelled or the
// application quits, and dies with an application killed while it is held). This program says its
// warm-ups run so, as the application does, and plays such an application for the last tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/FaceFeature.h"
#include "engine/MoxelGraphicsController.h"
#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "platform/process/ThisExecutable.h"
#include "styles/LookWarmUp.h"
#include "styles/StyleRegistry.h"
#include "styles/ProgramWarmer.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/ListedLooks.h"
#include "tests/styles/support/WarmUps.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProgramCacheWriters.h"
#include "tests/support/ThreadSanitizer.h"

namespace {

using Apart = styles::ProgramWarmer::Apart;

// One picture's sides more than the app ever passes (those of the frames a user meets).
const std::string& moreSizesThanTheAppPasses() {
    static const std::string sides = [] {
        std::string text = "96x72";
        for (std::size_t i = 0; i < styles::userPatternSizes().size(); ++i) text += ",96x72";
        return text;
    }();
    return sides;
}
constexpr std::string_view kApart = styles::ProgramWarmer::kApartArgument;

std::optional<Apart> parsed(const std::vector<std::string_view>& arguments) {
    return styles::ProgramWarmer::parseApart(arguments);
}

// The processes a test shares a warm-up over: three, or as many as the cores this process may run
// on where there are fewer (a warm-up is never asked for more, and its arguments refuse more).
int sharedProcesses() {
    return std::min(3, styles::ProgramWarmer::usableCores());
}

TEST(WarmUpApart, ItsArgumentsNameTheWarmUpAndNothingElseIsOne) {
    const Apart warmUps[] = {
        {4321, 1, "Noise", {{1280, 960}, {1280, 853}}, 0, 1, 2, ""},
        {1, 1, "", {{96, 72}}, 0, 1, 1, ""},
        {2147483647, 1, "A title with spaces", {{1, 5500}}, 0, 1, 2, ""},
        {99, 1, "Noise", {{96, 72}}, 0, 1, 1, "NewAltCartoonStyleB5"},
        {4321, 1, "Noise", styles::userPatternSizes(), 0, sharedProcesses(), 2, ""},  // the background warm-up's
    };
    for (const Apart& warmUp : warmUps) {
        const std::vector<std::string> arguments = styles::ProgramWarmer::apartArguments(warmUp);
        EXPECT_EQ(parsed({arguments.begin(), arguments.end()}), warmUp) << warmUp.animationTitle;
    }

    const struct {
        const char* why;
        std::vector<std::string_view> arguments;
    } rejected[] = {
        {"nothing", {}},
        {"the hidden argument alone", {kApart}},
        {"a photograph's name", {kApart, "photo.jpg"}},
        {"no look", {kApart, "7", "1", "Noise", "96x72", "0/1", "2"}},
        {"an argument more", {kApart, "7", "1", "Noise", "96x72", "0/1", "2", "", "96x64"}},
        {"the arguments of before", {kApart, "7", "1", "Noise", "96x72"}},
        {"no share", {kApart, "7", "1", "Noise", "96x72", "", "2", ""}},
        {"a share past the shares", {kApart, "7", "1", "Noise", "96x72", "1/1", "2", ""}},
        {"no shares", {kApart, "7", "1", "Noise", "96x72", "0/0", "2", ""}},
        {"more shares than cores", {kApart, "7", "1", "Noise", "96x72", "0/65536", "2", ""}},
        {"a negative share", {kApart, "7", "1", "Noise", "96x72", "-1/2", "2", ""}},
        {"a layout of 0", {kApart, "7", "1", "Noise", "96x72", "0/1", "0", ""}},
        {"a layout of 3", {kApart, "7", "1", "Noise", "96x72", "0/1", "3", ""}},
        {"a look that is none", {kApart, "7", "1", "Noise", "96x72", "0/1", "2", "NoSuchLook"}},
        {"another first argument", {"--warm-up", "7", "1", "Noise", "96x72", "0/1", "2", ""}},
        {"no parent", {kApart, "", "1", "Noise", "96x72", "0/1", "2", ""}},
        {"a parent of 0", {kApart, "0", "1", "Noise", "96x72", "0/1", "2", ""}},
        {"a negative parent", {kApart, "-7", "1", "Noise", "96x72", "0/1", "2", ""}},
        {"no threads", {kApart, "7", "", "Noise", "96x72", "0/1", "2", ""}},
        {"no thread", {kApart, "7", "0", "Noise", "96x72", "0/1", "2", ""}},
        {"negative threads", {kApart, "7", "-1", "Noise", "96x72", "0/1", "2", ""}},
        {"threads in words", {kApart, "7", "one", "Noise", "96x72", "0/1", "2", ""}},
        {"more threads than cores", {kApart, "7", "65536", "Noise", "96x72", "0/1", "2", ""}},
        {"two threads (the program passes one)", {kApart, "7", "2", "Noise", "96x72", "0/1", "2", ""}},
        {"empty sides", {kApart, "7", "1", "Noise", "", "0/1", "2", ""}},
        {"no height", {kApart, "7", "1", "Noise", "96x", "0/1", "2", ""}},
        {"no width", {kApart, "7", "1", "Noise", "x72", "0/1", "2", ""}},
        {"a side of 0", {kApart, "7", "1", "Noise", "0x72", "0/1", "2", ""}},
        {"a negative side", {kApart, "7", "1", "Noise", "96x-72", "0/1", "2", ""}},
        {"a signed side", {kApart, "7", "1", "Noise", "+96x72", "0/1", "2", ""}},
        {"a side longer than a photograph opens at", {kApart, "7", "1", "Noise", "5501x72", "0/1", "2", ""}},
        {"a huge picture", {kApart, "7", "1", "Noise", "16384x16384", "0/1", "2", ""}},
        {"a side past int", {kApart, "7", "1", "Noise", "99999999999x72", "0/1", "2", ""}},
        {"three sides", {kApart, "7", "1", "Noise", "96x72x3", "0/1", "2", ""}},
        {"a space", {kApart, "7", "1", "Noise", "96 x72", "0/1", "2", ""}},
        {"a trailing comma", {kApart, "7", "1", "Noise", "96x72,", "0/1", "2", ""}},
        {"an empty size", {kApart, "7", "1", "Noise", "96x72,,96x64", "0/1", "2", ""}},
        {"more sizes than the app passes", {kApart, "7", "1", "Noise", moreSizesThanTheAppPasses(), "0/1", "2", ""}},
    };
    for (const auto& [why, arguments] : rejected) EXPECT_EQ(parsed(arguments), std::nullopt) << why;
}

// This program started again on `arguments`, its standard output and error each on a pipe read by
// the caller (closed on exec), and those ends; none when it could not be started.
struct Started {
    pid_t process = 0;
    int output = -1;
    int error = -1;
};
std::optional<Started> startThisProgram(const std::vector<std::string>& arguments, bool readsErrors = true) {
    std::vector<std::string> texts{"/proc/self/exe"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    int output[2];
    int error[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(error, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (readsErrors) posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    Started started;
    const int result = posix_spawn(&started.process, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(error[1]);
    if (result != 0) {
        ::close(output[0]);
        ::close(error[0]);
        return std::nullopt;
    }
    started.output = output[0];
    started.error = error[0];
    if (!readsErrors) {
        ::close(error[0]);
        started.error = -1;
    }
    return started;
}

// Everything written on the descriptor until its writers close it; the descriptor is closed.
std::string readAll(int fd) {
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read > 0) {
            text.append(buffer, static_cast<std::size_t>(read));
        } else if (read == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

// The exit status of the child (reaped), or -1 when it did not exit (killed by a signal).
int exitStatus(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WarmUpApart, TheProcessRefusesWhatTheProgramNeverAsksForAndSaysSo) {
    const std::string parent = std::to_string(::getpid());
    const std::string k(kApart);
    const struct {
        const char* why;
        std::vector<std::string> arguments;
        int status;
    } refused[] = {
        {"a photograph's name", {k, "photo.jpg"}, 2},
        {"the hidden argument alone", {k}, 2},
        {"threads in words", {k, parent, "two", "Noise", "96x72", "0/1", "2", ""}, 2},
        {"negative threads", {k, parent, "-3", "Noise", "96x72", "0/1", "2", ""}, 2},
        {"more threads than cores", {k, parent, "65536", "Noise", "1280x960", "0/1", "2", ""}, 2},
        {"fifteen threads on a large picture", {k, parent, "15", "Noise", "5500x5500", "0/1", "2", ""}, 2},
        {"a negative side", {k, parent, "1", "Noise", "-96x72", "0/1", "2", ""}, 2},
        {"a huge picture", {k, parent, "1", "Noise", "16384x16384", "0/1", "2", ""}, 2},
        {"more sizes than the app passes", {k, parent, "1", "Noise", moreSizesThanTheAppPasses(), "0/1", "2", ""}, 2},
        {"a look that is none", {k, parent, "1", "Noise", "96x72", "0/2", "2", "NoSuchLook"}, 2},
        {"a parent it does not have", {k, "1", "1", "Noise", "96x72", "0/1", "2", ""}, 1},
    };
    for (const auto& [why, arguments, status] : refused) {
        const std::optional<Started> started = startThisProgram(arguments);
        ASSERT_TRUE(started) << why;
        const std::string said = readAll(started->output);
        const std::string complaint = readAll(started->error);
        EXPECT_EQ(exitStatus(started->process), status) << why;
        // One line, naming the hidden argument; nothing said on its output (no warm-up ran).
        EXPECT_NE(complaint.find(k), std::string::npos) << why << ": " << complaint;
        EXPECT_EQ(std::count(complaint.begin(), complaint.end(), '\n'), 1) << why << ": " << complaint;
        EXPECT_EQ(said, "") << why;
    }
}

// The state letter of a process in /proc (R, S, T for stopped...); none once it is gone.
std::optional<char> stateOf(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string text;
    std::getline(file, text);
    const std::size_t name = text.rfind(')');
    if (name == std::string::npos || name + 2 >= text.size()) return std::nullopt;
    return text[name + 2];
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds within = std::chrono::minutes(5)) {
    const auto limit = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(WarmUpApart, TheLooksAreWarmedAndMarkedInAProcessOfItsOwn) {
    styles_test::compileQuickly();
    styles_test::markWarmAllBut({"Original", "Marker"});
    {
        styles::ProgramWarmer warmer(1);
        std::optional<pid_t> child;
        ASSERT_TRUE(eventually([&] { return (child = warmer.process()).has_value(); }));
        EXPECT_NE(*child, ::getpid());
        warmer.wait();
        EXPECT_EQ(warmer.process(), std::nullopt);
        // The counts are the process's own.
        EXPECT_EQ(warmer.warmedCount(), 2);
        EXPECT_EQ(warmer.skippedCount(), styles_test::listedCount() - 2);
        EXPECT_EQ(warmer.failedCount(), 0);
    }
    // Its markers are this program's: a restart finds every look warm.
    styles::ProgramWarmer restart(1);
    restart.wait();
    EXPECT_EQ(restart.skippedCount(), styles_test::listedCount());
    EXPECT_EQ(restart.warmedCount(), 0);
    EXPECT_EQ(restart.failedCount(), 0);
}


// Ended and reaped: this process has no such child any more.
void expectReaped(pid_t child) {
    errno = 0;
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(WarmUpApart, AUserFrameHoldsTheProcessStillAndCancelEndsIt) {
    styles_test::compileQuickly();
    styles_test::markNoLookWarm();  // every look left to warm: the process runs for a while
    std::optional<pid_t> child;
    {
        ASSERT_EQ(styles::ProgramWarmer::backgroundProcessesHeld(), 0);
        styles::ProgramWarmer warmer(1);
        // Its process is held out of the budget a look's warm-up shares, from the start.
        EXPECT_EQ(styles::ProgramWarmer::backgroundProcessesHeld(), 1);
        EXPECT_EQ(styles::ProgramWarmer::thisMachine().backgroundProcesses, 1);
        ASSERT_TRUE(eventually([&] { return (child = warmer.process()).has_value(); }));
        EXPECT_FALSE(styles::ProgramWarmer::thisMachine().backgroundHeldStill);
        {
            const platform::DrawGate::UserFrame userFrame;
            EXPECT_TRUE(eventually([&] { return stateOf(*child) == 'T'; })) << "not held still";
            // Meanwhile a look's warm-up finds its cores free.
            EXPECT_TRUE(styles::ProgramWarmer::thisMachine().backgroundHeldStill);
        }
        EXPECT_TRUE(eventually([&] { return stateOf(*child) != 'T'; })) << "not let go";
        EXPECT_FALSE(styles::ProgramWarmer::thisMachine().backgroundHeldStill);
        warmer.cancel();
        EXPECT_EQ(warmer.process(), std::nullopt);
        EXPECT_TRUE(warmer.waitFor(std::chrono::milliseconds(0)));
        EXPECT_EQ(styles::ProgramWarmer::backgroundProcessesHeld(), 0);
    }
    expectReaped(*child);
}

TEST(WarmUpApart, AProcessStartedDuringAUserFrameIsHeldStillAndEndsWhenCancelled) {
    styles_test::compileQuickly();
    styles_test::markNoLookWarm();  // every look left to warm: the process runs for a while
    std::optional<pid_t> child;
    {
        const platform::DrawGate::UserFrame userFrame;
        styles::ProgramWarmer warmer(1);
        ASSERT_TRUE(eventually([&] { return (child = warmer.process()).has_value(); }));
        EXPECT_TRUE(eventually([&] { return stateOf(*child) == 'T'; })) << "not held still";
        // Held still, it still ends.
        warmer.cancel();
        EXPECT_EQ(warmer.process(), std::nullopt);
    }
    expectReaped(*child);
}

std::vector<pid_t> warmUpChildren();

// The scheduling class (SCHED_OTHER, SCHED_IDLE, ...) and nice value of each thread of a process,
// from /proc; none of a thread gone meanwhile, nothing once the process is gone.
struct ThreadPriority {
    std::string name;
    int policy = -1;
    int nice = 0;
};
std::vector<ThreadPriority> threadPriorities(pid_t process) {
    std::vector<ThreadPriority> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream file(task.path() / "stat");
        std::string text;
        std::getline(file, text);
        const std::size_t name = text.rfind(')');
        if (name == std::string::npos) continue;
        // After the name: the state (field 3) onwards; the nice value is field 19, the policy 41.
        std::vector<std::string> fields;
        std::string field;
        for (std::istringstream rest(text.substr(name + 1)); rest >> field;) fields.push_back(field);
        if (fields.size() < 39) continue;
        ThreadPriority priority;
        if (const std::size_t open = text.find('('); open != std::string::npos && open < name)
            priority.name = text.substr(open + 1, name - open - 1);
        if (std::from_chars(fields[16].data(), fields[16].data() + fields[16].size(), priority.nice).ec != std::errc() ||
            std::from_chars(fields[38].data(), fields[38].data() + fields[38].size(), priority.policy).ec != std::errc())
            continue;
        found.push_back(priority);
    }
    return found;
}

// Set in the process a case is run again in, alone (below).
constexpr const char* kCaseOfItsOwn = "QUILLORA_TEST_CASE_OF_ITS_OWN";

// Whether this is the process the current case runs alone in. Where it is not, the case is run there
// (this program started again on it alone, its output this one's) and its outcome is this case's:
// for a case that lowers its process's priority, which no later case of the process could undo.
bool inAProcessOfItsOwn() {
    if (std::getenv(kCaseOfItsOwn) != nullptr) return true;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    std::fflush(nullptr);
    ::setenv(kCaseOfItsOwn, "1", 1);
    const std::optional<pid_t> child =
        platform::startThisExecutable({"--gtest_filter=" + test}, STDOUT_FILENO);
    ::unsetenv(kCaseOfItsOwn);
    EXPECT_TRUE(child) << "the case's own process did not start";
    if (!child) return false;
    int status = 0;
    while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the case failed in its own process (status " << status << ")";
    return false;
}

// The background's processes run below the application, every thread of them (the driver's
// rasteriser threads too); a look's, which the user waits for, at the application's priority. (The
// driver's program-cache writer, where there is one, moves itself to the batch class at nice 19.)
TEST(WarmUpApart, TheBackgroundsProcessRunsBelowTheApplicationAndALooksAtItsPriority) {
    if (!inAProcessOfItsOwn()) return;  // run there
    styles_test::compileQuickly();
    // As the application runs it: the tests' programs keep their background at their own priority
    // (their warm-up's processes too, this program started again, where the name is unset), and
    // an empty name names nothing.
    ::setenv("QUILLORA_BACKGROUND_NICE", "", 1);
    // The application itself started below other work (as by nice(1), which lowers it by 10): its background still runs
    // below it. Raised before any thread of the warm-ups starts, so they all inherit it.
    const int started = ::getpriority(PRIO_PROCESS, 0);
    if (started < 19) {
        ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, std::min(19, started + 10)), 0);
    }
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (nice >= 19) GTEST_SKIP() << "started at the lowest priority: nothing is below it";
    ASSERT_EQ(::sched_getscheduler(0), SCHED_OTHER);
    {
        styles_test::markNoLookWarm();  // every look left to warm: the process runs for a while
        styles::ProgramWarmer warmer(1);
        std::optional<pid_t> child;
        ASSERT_TRUE(eventually([&] { return (child = warmer.process()).has_value(); }));
        // Once its warm-up has started a thread (its worker, then the driver's), every thread of it
        // was started after it lowered itself.
        std::vector<ThreadPriority> threads;
        ASSERT_TRUE(eventually([&] { return (threads = threadPriorities(*child)).size() >= 3; }));
        for (const ThreadPriority& thread : threads) {
            EXPECT_TRUE(thread.policy == SCHED_OTHER || thread.policy == SCHED_BATCH) << thread.policy;
            EXPECT_GT(thread.nice, nice) << thread.name;
        }
        warmer.cancel();
    }
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    std::atomic<bool> ended{false};
    std::thread warmUp([&] {
        styles::ProgramWarmer::drawLookApart(*look, "Noise", sharedProcesses(), 1, {{640, 480}});
        ended = true;
    });
    // Read once one has started a thread besides its first (its context's), as the background's above.
    std::vector<ThreadPriority> threads;
    eventually([&] {
        for (const pid_t child : warmUpChildren())
            if (std::vector<ThreadPriority> seen = threadPriorities(child); seen.size() >= 2) threads = seen;
        return !threads.empty() || ended;
    });
    warmUp.join();
    ASSERT_FALSE(threads.empty()) << "no process of the look's warm-up seen";
    for (const ThreadPriority& thread : threads) {
        // The driver's cache writer ("disk$0") lowers itself to nice 19 and the batch class as it
        // starts, and may be read before it has its name or its class.
        if (thread.policy == SCHED_BATCH || thread.name.rfind("disk$", 0) == 0 || (thread.nice == 19 && nice < 19))
            continue;
        EXPECT_EQ(thread.policy, SCHED_OTHER) << thread.name;
        EXPECT_EQ(thread.nice, nice) << thread.name;
    }
}

// The tests' programs name no distance below them (QUILLORA_BACKGROUND_NICE=0): a test that waits
// for the background's process is not starved by the tests beside it. A distance past what Linux
// gives, or none in numbers, is the application's own.
TEST(WarmUpApart, TheBackgroundsProcessRunsAsFarBelowAsNamed) {
    styles_test::compileQuickly();
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (nice >= 9) GTEST_SKIP() << "started too far below: the distances are not told apart";
    const struct {
        const char* named;
        int below;
    } rows[] = {{"0", 0}, {"3", 3}, {"20", 10}, {"-5", 10}, {"three", 10}, {"", 10}};
    for (const auto& [named, below] : rows) {
        SCOPED_TRACE(named);
        ::setenv("QUILLORA_BACKGROUND_NICE", named, 1);
        styles_test::markNoLookWarm();  // every look left to warm: the process runs for a while
        styles::ProgramWarmer warmer(1);
        std::optional<pid_t> child;
        ASSERT_TRUE(eventually([&] { return (child = warmer.process()).has_value(); }));
        std::vector<ThreadPriority> threads;
        ASSERT_TRUE(eventually([&] { return (threads = threadPriorities(*child)).size() >= 3; }));
        for (const ThreadPriority& thread : threads) {
            if (thread.policy == SCHED_BATCH || thread.name.find("disk$") != std::string::npos || thread.nice == 19)
                continue;  // the driver's cache writer, at nice 19 of its own
            EXPECT_EQ(thread.nice, nice + below) << thread.name;
        }
        warmer.cancel();
    }
    ::setenv("QUILLORA_BACKGROUND_NICE", "0", 1);
}

TEST(WarmUpApart, ALooksDrawsSharedOverProcessesAreEachMadeOnce) {
    styles_test::compileQuickly();
    const int processes = sharedProcesses();
    if (processes < 2) GTEST_SKIP() << "one core: nothing to share over";
    for (const char* title : {"Cartoon", "3-Tone"}) {
        SCOPED_TRACE(title);
        const styles::StylePreset* look = styles::findLookByTitleOrClass(title);
        ASSERT_NE(look, nullptr);
        const styles::WorkerDraws shared =
            styles::ProgramWarmer::drawLookApart(*look, "Noise", processes, 1, {{96, 72}});
        ASSERT_TRUE(shared.ok);
        ASSERT_EQ(shared.seen.size(), static_cast<std::size_t>(processes));
        // The programs are dealt out alike in every process.
        const styles::WorkerDraws whole = styles::ProgramWarmer::drawLookApart(*look, "Noise", 1, 1, {{96, 72}});
        ASSERT_TRUE(whole.ok);
        styles_test::expectEachDrawMadeOnce(shared, whole);
    }
}

// A look's warm-up holds its processes against the budget it shares with the background warm-up
// from their grant to their end, as a look's: the background warm-up started meanwhile leaves them
// out of its count.
TEST(WarmUpApart, ALooksWarmUpProcessesAreHeldAsALooksWhileTheyRun) {
    styles_test::compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    const int processes = sharedProcesses();
    ASSERT_EQ(styles::ProgramWarmer::lookProcessesHeld(), 0);
    std::atomic<bool> ok{false};
    std::atomic<bool> ended{false};
    std::thread warmUp([&] {
        ok = styles::ProgramWarmer::drawLookApart(*look, "Noise", processes, 1, {{96, 72}}).ok;
        ended = true;
    });
    // Looked at until they are held, or the warm-up has ended without that.
    bool held = false;
    eventually([&] { return (held = styles::ProgramWarmer::thisMachine().lookProcesses == processes) || ended; });
    const int background = styles::ProgramWarmer::backgroundProcessesHeld();
    warmUp.join();
    EXPECT_TRUE(held) << "the look's processes were not held as a look's";
    EXPECT_EQ(background, 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(styles::ProgramWarmer::lookProcessesHeld(), 0) << "still held after their end";
}

TEST(WarmUpApart, ALookWarmedInProcessesIsMarkedAndNotWarmedAgain) {
    styles_test::compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Retro");
    ASSERT_NE(look, nullptr);
    styles_test::markWarmAllBut({"Retro"});
    const auto inProcesses = [look](const styles::WarmingSizes& cold) {
        return styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, 1, cold).ok;
    };
    const styles::LookWarmUp first = styles::warmLook(*look, "Noise", 0, 1, {{96, 72}}, {}, inProcesses);
    EXPECT_TRUE(first.ran);
    EXPECT_TRUE(first.ok);
    const styles::LookWarmUp again = styles::warmLook(*look, "Noise", 0, 1, {{96, 72}}, {}, inProcesses);
    EXPECT_FALSE(again.cold);
    EXPECT_FALSE(again.ran);
}

// What a look's warm-up in processes leaves on disk is the code of its programs as every later
// engine of the user draws them, reading the programs back from the cache: Mesa makes other code
// for some programs read back than for the programs just compiled (for "Cartoon", the code of seven
// programs, 2 s of a first frame at 768 pixels). So a second warm-up, whose processes read every
// program back, as the user's engine does, makes no code the first did not leave.
TEST(WarmUpApart, ALooksWarmUpInProcessesLeavesTheCodeOfTheProgramsReadBack) {
    styles_test::compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    const styles::WarmingSizes sides{{96, 72}};
    ASSERT_TRUE(styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, styles::ProgramWarmer::kLayout, sides).ok);
    const long long warmed = styles::programCacheEntries();
    ASSERT_GT(warmed, 0);
    ASSERT_TRUE(styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, styles::ProgramWarmer::kLayout, sides).ok);
    EXPECT_EQ(styles::programCacheEntries(), warmed) << "code made for programs read back that the first warm-up left out";
}

// The first frames of the look on the warming picture of these sides with a face found in it as
// the face finder may hand one over: off the middle, one eye found of two and no mouth.
bool drawFramesWithAFace(styles_test::EngineTarget& target, const styles::StylePreset& look, bool cacheFrames,
                         int width, int height) {
    engine::MoxelGraphicsController& engine = target.engine();
    if (!styles::applyWarmingLook(engine, target, look, styles::warmingPicture(width, height), 1))
        return false;
    FaceFeature face;
    face.width = 0.2f * static_cast<float>(engine.viewport().width);
    face.height = 0.3f * static_cast<float>(engine.viewport().height);
    face.x = 0.6f * static_cast<float>(engine.viewport().width);
    face.y = 0.1f * static_cast<float>(engine.viewport().height);
    face.leftEye = {face.x + 0.3f * face.width, face.y + 0.6f * face.height};
    face.hasLeftEye = true;
    engine.setFaceFeatures({face});
    for (int frame = 0; frame < 2; ++frame) {
        if (cacheFrames) engine.setLineBoilCache(frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse);
        engine.setSquiggleFrameNumber(frame);
        if (!engine.drawCurrentImageToImage()) return false;
    }
    return true;
}

// A look warmed in processes on a frame's pattern pictures leaves no code for its frame at the
// frame's sides: "Cartoon" on a landscape frame and on one whose side is a power of two, a look
// that draws the sketch (whose blur's taps follow the picture's width), and "Messy", which draws
// two more layers and other programs where the picture has a face, with a face found; each frame
// drawn after one of the same look at other sides, so that what counts is not the code Mesa makes
// for programs read back in a new engine.
// Each look warmed in processes at its frame's sides, then its frame drawn in this process after
// one of the same look at other sides: the frame makes no code.
struct PatternFrame {
    const char* look;
    int width, height;
    bool face;
};
void expectWarmedFramesMakeNoCode(const std::vector<PatternFrame>& cases, int processes = 3) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.look) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.face ? " with a face" : ""));
        const styles::StylePreset* look = styles::findLookByTitleOrClass(c.look);
        ASSERT_NE(look, nullptr);
        const styles::WarmingSizes frame{{c.width, c.height}};
        ASSERT_TRUE(styles::ProgramWarmer::drawLookApart(*look, "Noise", processes, 1, frame).ok);
        styles_test::EngineTarget target;
        ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
        const bool cacheFrames = styles::applyWarmingAnimation(target, "Noise");
        ASSERT_GT(styles::programCacheEntries(), 0) << "no program cache";
        ASSERT_TRUE(styles::drawWarmingFrames(target.engine(), target, *look, cacheFrames, 1, {{96, 72}}));
        // Counted once the driver has written what these frames made.
        ASSERT_TRUE(quillora_test::waitForProgramCacheWriters()) << "the driver's writers never ended";
        const long long before = styles::programCacheEntries();
        if (c.face) {
            ASSERT_TRUE(drawFramesWithAFace(target, *look, cacheFrames, c.width, c.height));
        } else {
            ASSERT_TRUE(styles::drawWarmingFrames(target.engine(), target, *look, cacheFrames, 1, frame));
        }
        ASSERT_TRUE(quillora_test::waitForProgramCacheWriters()) << "the driver's writers never ended";
        EXPECT_EQ(styles::programCacheEntries(), before) << "the frame made code the warm-up left out";
    }
}

TEST(WarmUpApart, AWarmUpOnAPatternsPicturesLeavesNoCodeForTheFrame) {
    styles_test::compileQuickly();
    expectWarmedFramesMakeNoCode({
        {"Cartoon", 640, 400, false},
        {"Cartoon", 640, 512, false},
        {"FizzwickBeautifyStyle", 640, 400, false},
        {"Messy", 640, 400, true},
    });
}

// The driver writes a round's code some time after the round's draws, a second or more on a busy
// machine: a warm-up whose processes' writers lag still leaves the user's frame nothing to make,
// its read-back round drawn on what the first round left on disk, not on programs compiled again
// for want of it (with those writers held back, 231 of 612 read-back lookups missed, and the
// user's frame of "Cartoon" made 4 programs). The writers of this process are held back too, so
// the counts wait for what they write.
TEST(WarmUpApart, AWarmUpWhoseDriverWritesLateLeavesNoCodeForTheFrame) {
    styles_test::compileQuickly();
    const quillora_test::SlowProgramCacheWriters slow;
    ASSERT_TRUE(slow.holding()) << "the driver's writes cannot be held here";
    // One process: the writers are let through only while everything else waits.
    expectWarmedFramesMakeNoCode({{"Cartoon", 640, 400, false}, {"Cartoon", 640, 512, false}}, 1);
    EXPECT_GT(slow.writesHeld(), 0U) << "no write was held back";
}

// A user's frames draw with programs that have found all their code so far, and on llvmpipe the
// code a draw finds on disk follows its program's history in the process: generating code for one
// state changes the form the program's later states are kept under. The background warm-up draws
// each shape as a user's first frame of it draws, so a shape warmed after another leaves that frame
// no code to make: "Retro"'s layer-1 edge shock streamline, drawn at 1280x1024's shape after it had
// generated code at 1280x960's on one engine, left such a frame 1 entry.
TEST(WarmUpApart, AShapeWarmedAfterAnotherLeavesNoCodeForItsFirstFrame) {
    styles_test::compileQuickly();
    // Two shapes of photographs, drawn on their pattern pictures (65x17, 17x1 and their rows).
    styles::useWarmingSizes({{1280, 960}, {1280, 1024}});
    styles_test::markWarmAllBut({"Retro"});
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Retro");
    ASSERT_NE(look, nullptr);
    {
        // Its process writes all its cache entries before it ends.
        styles::ProgramWarmer warmer(1);
        warmer.wait();
        ASSERT_EQ(warmer.warmedCount(), 1);
    }
    const long long before = styles::programCacheEntries();
    ASSERT_GT(before, 0) << "no program cache";
    {
        // The smallest picture of a 1280x1024 photograph's shape, drawn whole on fresh programs
        // and handed over as the warm-up's pictures are.
        styles_test::EngineTarget user;
        ASSERT_TRUE(user.start()) << "no OpenGL ES 3 context";
        const bool cacheFrames = styles::applyWarmingAnimation(user, "Noise");
        ASSERT_TRUE(styles::drawWarmingFrames(user.engine(), user, *look, cacheFrames, styles::ProgramWarmer::kLayout,
                                              {styles::patternPictures(1280, 1024).front()}));
    }
    // Mesa writes its cache's files on threads of its own; ending the displays (and starting them
    // again, for the cases after this one in the program) waits for them.
    ASSERT_TRUE(platform::GLContext::writeQueuedPrograms()) << "the driver's queued programs were not written";
    EXPECT_EQ(styles::programCacheEntries(), before) << "the frame made code the warm-up left out";
}

// The same with the driver's writers held back, in the background's process (whose read-back
// round follows its first at once where it warms one look) and in this one.
TEST(WarmUpApart, AShapeWarmedWhileTheDriverWritesLateLeavesNoCodeForItsFirstFrame) {
    styles_test::compileQuickly();
    styles::useWarmingSizes({{1280, 960}, {1280, 1024}});
    styles_test::markWarmAllBut({"Retro"});
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Retro");
    ASSERT_NE(look, nullptr);
    const quillora_test::SlowProgramCacheWriters slow;
    ASSERT_TRUE(slow.holding()) << "the driver's writes cannot be held here";
    {
        styles::ProgramWarmer warmer(1);
        warmer.wait();
        ASSERT_EQ(warmer.warmedCount(), 1);
    }
    EXPECT_GT(slow.writesHeld(), 0U) << "no write was held back";
    const long long before = styles::programCacheEntries();
    ASSERT_GT(before, 0) << "no program cache";
    {
        styles_test::EngineTarget user;
        ASSERT_TRUE(user.start()) << "no OpenGL ES 3 context";
        const bool cacheFrames = styles::applyWarmingAnimation(user, "Noise");
        ASSERT_TRUE(styles::drawWarmingFrames(user.engine(), user, *look, cacheFrames, styles::ProgramWarmer::kLayout,
                                              {styles::patternPictures(1280, 1024).front()}));
    }
    ASSERT_TRUE(quillora_test::waitForProgramCacheWriters()) << "the driver's writers never ended";
    EXPECT_EQ(styles::programCacheEntries(), before) << "the frame made code the warm-up left out";
}

// What the slowed writers rest on: a write held stays half-written (its ".tmp" file, which no
// lookup reads) until the display is ended, and then lands, since ending it drains the writers;
// and a process that exits with writes held still ends (its exit joins the writers).
long long entriesHalfWritten() {
    const char* folder = std::getenv("MESA_SHADER_CACHE_DIR");
    if (folder == nullptr || folder[0] == '\0') return 0;
    long long count = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().extension() == ".tmp") ++count;
    return count;
}
bool drawUntilAWriteIsHeld(const quillora_test::SlowProgramCacheWriters& slow) {
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    styles_test::EngineTarget target;
    if (look == nullptr || !target.start()) return false;
    const bool cacheFrames = styles::applyWarmingAnimation(target, "Noise");
    if (!styles::drawWarmingFrames(target.engine(), target, *look, cacheFrames, 1, {{96, 72}})) return false;
    return eventually([&] { return slow.writesHeld() > 0; }, std::chrono::minutes(2));
}

TEST(WarmUpApart, TheDriversHeldWritesLandWhenItsDisplayEnds) {
    styles_test::compileQuickly();
    const quillora_test::SlowProgramCacheWriters slow;
    ASSERT_TRUE(slow.holding()) << "the driver's writes cannot be held here";
    ASSERT_TRUE(drawUntilAWriteIsHeld(slow)) << "no write was held back";
    EXPECT_GT(entriesHalfWritten(), 0) << "a held write landed";
    platform::GLContext::endDisplays();
    EXPECT_EQ(entriesHalfWritten(), 0) << "the display ended with writes still held";
}

TEST(WarmUpApart, AProcessThatExitsWithTheDriversWritesHeldEnds) {
    styles_test::compileQuickly();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const quillora_test::SlowProgramCacheWriters slow;
            if (!drawUntilAWriteIsHeld(slow)) std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WarmUpApart, ALookWhoseProcessesCannotStartIsLeftUnmarked) {
    styles_test::compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Retro");
    ASSERT_NE(look, nullptr);
    styles_test::markWarmAllBut({"Retro"});
    // Sides no photograph opens at: no process takes them, and nothing is drawn or marked.
    const styles::WorkerDraws refused = styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, 1, {{6000, 72}});
    EXPECT_FALSE(refused.ok);
    const auto inProcesses = [look](const styles::WarmingSizes&) {
        return styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, 1, {{6000, 72}}).ok;
    };
    const styles::LookWarmUp warmed = styles::warmLook(*look, "Noise", 0, 1, {{96, 72}}, {}, inProcesses);
    EXPECT_TRUE(warmed.ran);
    EXPECT_FALSE(warmed.ok);
    EXPECT_TRUE(styles::warmLook(*look, "Noise", -1, 1, {{96, 72}}).cold);
}

TEST(WarmUpApart, TheLooksAreSharedOverSeveralProcessesEachHeldStillByAUserFrame) {
    styles_test::compileQuickly();
    const int processes = sharedProcesses();
    if (processes < 2) GTEST_SKIP() << "one core: nothing to share over";
    styles_test::markNoLookWarm();  // every look left to warm: the process runs for a while
    {
        styles::ProgramWarmer warmer(processes);
        std::vector<pid_t> running;
        ASSERT_TRUE(eventually([&] {
            return (running = warmer.processes()).size() == static_cast<std::size_t>(processes);
        }));
        {
            const platform::DrawGate::UserFrame userFrame;
            for (const pid_t child : running)
                EXPECT_TRUE(eventually([&] { return stateOf(child) == 'T' || !stateOf(child); })) << "not held still";
        }
        warmer.cancel();
        EXPECT_TRUE(warmer.processes().empty());
        for (const pid_t child : running) expectReaped(child);
    }
    // To its end, the processes warm every look once between them, as one does.
    styles_test::markWarmAllBut({"Original", "Marker", "B/W"});
    styles::ProgramWarmer warmer(processes);
    warmer.wait();
    EXPECT_EQ(warmer.warmedCount(), 3);
    EXPECT_EQ(warmer.skippedCount(), styles_test::listedCount() - 3);
    EXPECT_EQ(warmer.failedCount(), 0);
    styles::ProgramWarmer restart(processes);
    restart.wait();
    EXPECT_EQ(restart.skippedCount(), styles_test::listedCount());
    EXPECT_EQ(restart.warmedCount(), 0);
}

// What this program does when started as an application that holds its warm-up's process still.
constexpr std::string_view kAsApplication = "--as-application-holding-its-warm-up";

// As such an application: a user's frame is being drawn from the start, so its warm-up's process
// is held still as soon as it may be; once held, its number is said on the standard output. Then
// it waits to be killed ("killed"), or quits as the program does, at once ("quits").
int runAsApplication(std::string_view then) {
    styles_test::compileQuicklyInTheStartersCache();
    const platform::DrawGate::UserFrame userFrame;
    styles::ProgramWarmer warmer(1);
    std::optional<pid_t> child;
    if (!eventually([&] { return (child = warmer.process()) && stateOf(*child) == 'T'; })) return 3;
    std::printf("%d\n", static_cast<int>(*child));
    std::fflush(stdout);
    if (then == "quits") {
        warmer.stopWithin(std::chrono::milliseconds(0));
        std::fflush(nullptr);
        std::_Exit(0);
    }
    for (;;) ::pause();
}

// The first line written on the descriptor (without its end).
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Runs this program as an application that holds its warm-up (runAsApplication) and says the
// process it held; orphans come to this process from then on.
std::optional<std::pair<Started, pid_t>> startApplicationHoldingItsWarmUp(std::string_view then) {
    // The same private program cache as this process's.
    styles_test::compileQuickly();
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return std::nullopt;
    const std::optional<Started> application =
        startThisProgram({std::string(kAsApplication), std::string(then)}, false);
    if (!application) return std::nullopt;
    const std::string held = readLine(application->output);
    int warmUp = 0;
    const auto [end, error] = std::from_chars(held.data(), held.data() + held.size(), warmUp);
    if (error != std::errc() || end != held.data() + held.size() || warmUp <= 0) {
        ::kill(application->process, SIGKILL);
        exitStatus(application->process);
        return std::nullopt;
    }
    return std::pair{*application, static_cast<pid_t>(warmUp)};
}

// Whether the orphaned warm-up process ended (and was reaped here); ends it when it did not.
bool orphanEnded(pid_t warmUp, std::chrono::seconds within) {
    if (eventually([&] { return ::waitpid(warmUp, nullptr, WNOHANG) == warmUp; }, within)) return true;
    ::kill(warmUp, SIGKILL);
    ::waitpid(warmUp, nullptr, 0);
    return false;
}

TEST(WarmUpApart, AnApplicationKilledWhileItHoldsItsProcessLeavesNoneBehind) {
    const auto started = startApplicationHoldingItsWarmUp("killed");
    ASSERT_TRUE(started);
    const auto& [application, warmUp] = *started;
    ::kill(application.process, SIGKILL);
    EXPECT_EQ(exitStatus(application.process), -1);
    ::close(application.output);
    // Held still, it still dies with the application (it came to this process, which reaps it).
    const std::optional<char> state = stateOf(warmUp);
    EXPECT_TRUE(orphanEnded(warmUp, std::chrono::seconds(60))) << "left in state " << state.value_or('-');
}

TEST(WarmUpApart, AQuitWhileItsProcessIsHeldReapsIt) {
    const auto started = startApplicationHoldingItsWarmUp("quits");
    ASSERT_TRUE(started);
    const auto& [application, warmUp] = *started;
    EXPECT_EQ(exitStatus(application.process), 0);
    ::close(application.output);
    // Reaped by the application before it ended: nothing came to this process.
    errno = 0;
    const pid_t adopted = ::waitpid(-1, nullptr, WNOHANG);
    EXPECT_EQ(adopted, -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(stateOf(warmUp), std::nullopt);
    if (adopted == 0) orphanEnded(warmUp, std::chrono::seconds(60));
}

// This program's children that run a warm-up of their own.
std::vector<pid_t> warmUpChildren() {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
            const std::string text((std::istreambuf_iterator<char>(command)),
                                   std::istreambuf_iterator<char>());
            if (text.find(kApart) != std::string::npos) found.push_back(child);
        }
    }
    return found;
}

TEST(WarmUpApart, AQuitEndsALooksWarmUpProcessesAndStartsNoMore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each a fault of its own.
    constexpr int kNoneStarted = 1;
    constexpr int kNotEnded = 2;
    constexpr int kCountedDrawn = 4;
    constexpr int kLeftRunning = 8;
    constexpr int kStartedAfter = 16;
    EXPECT_EXIT(
        {
            const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
            if (look == nullptr) std::_Exit(kNoneStarted);
            // A warm-up process draws only for a cache that takes its code, as the app's do: the
            // processes get one of their own (without it each ends at once, and may end before the
            // other is seen).
            std::string cache = (std::filesystem::temp_directory_path() / "quillora-warm-quit-XXXXXX").string();
            if (::mkdtemp(cache.data()) == nullptr) std::_Exit(kNoneStarted);
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
            ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
            const auto leave = [&cache](int faults) {
                std::error_code error;
                std::filesystem::remove_all(cache, error);
                std::_Exit(faults);
            };
            std::atomic<bool> done{false};
            styles::WorkerDraws drawn;
            std::thread drawing([&] {
                drawn = styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, 1, {{1600, 1000}});
                done = true;
            });
            // Held still once they run, so that none reaches its end before the quit does.
            std::vector<pid_t> running;
            const bool started = eventually(
                [&running] {
                    running = warmUpChildren();
                    return running.size() == 2;
                },
                std::chrono::seconds(60));
            for (const pid_t child : running) ::kill(child, SIGSTOP);
            styles::ProgramWarmer::endLookWarmUps();
            const bool ended = eventually([&done] { return done.load(); }, std::chrono::seconds(60));
            int faults = (started ? 0 : kNoneStarted) | (ended ? 0 : kNotEnded);
            if (!ended) {
                for (const pid_t child : running) ::kill(child, SIGKILL);
                leave(faults);
            }
            drawing.join();
            if (drawn.ok) faults |= kCountedDrawn;
            for (const pid_t child : running)
                if (stateOf(child)) faults |= kLeftRunning;
            // A look's warm-up asked for after the quit is not drawn (no process is started).
            if (styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, 1, {{1600, 1000}}).ok)
                faults |= kStartedAfter;
            leave(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WarmUpApart, ACacheThatStopsTakingEntriesMidWayEndsALooksWarmUpProcessesWithinSeconds) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kSanitized = true;
#else
    constexpr bool kSanitized = testing_support::kUnderThreadSanitizer;
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kNoneStarted = 1;
    constexpr int kRanOn = 2;
    constexpr int kCountedDrawn = 4;
    EXPECT_EXIT(
        {
            const styles::StylePreset* look = styles::findLookByTitleOrClass("Hatched");
            if (look == nullptr) std::_Exit(kNoneStarted);
            std::string cache = (std::filesystem::temp_directory_path() / "quillora-warm-full-XXXXXX").string();
            if (::mkdtemp(cache.data()) == nullptr) std::_Exit(kNoneStarted);
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
            ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
            const auto leave = [&cache](int faults) {
                std::error_code error;
                std::filesystem::remove_all(cache, error);
                std::_Exit(faults);
            };
            std::atomic<bool> done{false};
            styles::WorkerDraws drawn;
            // Two shapes: a share's round takes far longer than the limit below (13 s on the quiet
            // machine, against 1 s to the end of a process that probes the cache as it draws).
            std::thread drawing([&] {
                drawn = styles::ProgramWarmer::drawLookApart(*look, "Noise", 2, 1, {{4000, 3000}, {1280, 1024}});
                done = true;
            });
            std::vector<pid_t> running;
            const bool started = eventually(
                [&running] {
                    running = warmUpChildren();
                    return running.size() == 2;
                },
                std::chrono::seconds(60));
            int faults = started ? 0 : kNoneStarted;
            // The cache's disk stops taking files while they draw (their first entries are
            // written): its folder goes, a file in its place (whatever tries to write there fails,
            // as on a full disk).
            const std::filesystem::path folder = std::filesystem::path(cache) / "mesa_shader_cache";
            const bool writing = eventually(
                [&folder] {
                    std::error_code listing;
                    for (const auto& sub : std::filesystem::directory_iterator(folder, listing))
                        if (sub.path().filename().string().size() == 2) return true;
                    return false;
                },
                std::chrono::seconds(120));
            if (!writing) faults |= kNoneStarted;
            std::error_code error;
            std::filesystem::rename(folder, std::filesystem::path(cache) / "gone", error);
            std::ofstream(folder) << "full";
            const auto stopped = std::chrono::steady_clock::now();
            // Within a few seconds: the limit is what is tested (the sanitizers slow every step
            // several times over, the processes' ends and the round they cut short too).
            const bool ended = eventually([&done] { return done.load(); }, std::chrono::seconds(kSanitized ? 30 : 6));
            if (!ended) {
                faults |= kRanOn;
                for (const pid_t child : running) ::kill(child, SIGKILL);
                drawing.join();
                leave(faults);
            }
            drawing.join();
            if (drawn.ok) faults |= kCountedDrawn;
            std::fprintf(stderr, "ended %.1f s after the cache stopped\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
            leave(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WarmUpApart, ACacheFolderThatCannotTakeTheCacheStartsNoWarmUpProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("quillora-warm-count-" + std::to_string(::getpid()));
    EXPECT_EXIT(
        {
            std::filesystem::create_directories(cache);
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            ::unsetenv("MESA_SHADER_CACHE_DIR");
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::unsetenv("MESA_SHADER_CACHE_DISABLE");
            // Every write past 64 KiB fails, as on a full disk.
            const quillora_test::FileSizeLimit full(64 * 1024);
            const int look = styles::ProgramWarmer::warmUpProcesses();
            const int background = styles::ProgramWarmer::backgroundWarmUpProcesses();
            // Named by the child, which runs this test again from its start: removed by it too.
            std::error_code error;
            std::filesystem::remove_all(cache, error);
            std::_Exit((look == 0 ? 0 : 1) | (background == 0 ? 0 : 2));
        },
        ::testing::ExitedWithCode(0), "not kept on disk");
    std::error_code ec;
    std::filesystem::remove_all(cache, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = styles::ProgramWarmer::runsWarmUpsApart(argc, argv)) return *status;
    if (argc == 3 && argv[1] == kAsApplication) return runAsApplication(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
