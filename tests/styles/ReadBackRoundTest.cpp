// The warm-up's last round, in a process of its own: the hidden arguments that start it name the
// animation, the sides and the looks, and anything else is no round; a warmer cancelled while the
// round's process runs ends it and reaps it, and the looks stay marked. This program says it can
// run the round, as the application does; its round's process only waits to be ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "styles/ProgramWarmer.h"
#include "tests/styles/support/WarmUps.h"

namespace {

using Round = styles::ProgramWarmer::ReadBackRound;
constexpr std::string_view kRound = styles::ProgramWarmer::kReadBackRoundArgument;

std::optional<Round> parsed(const std::vector<std::string_view>& arguments) {
    return styles::ProgramWarmer::parseReadBackRound(arguments);
}

TEST(ReadBackRound, ItsArgumentsNameTheRoundAndNothingElseIsOne) {
    const Round rounds[] = {
        {"Noise", {{1280, 960}, {1280, 853}}, {"NewSmoothStyle", "ComicStyle0B"}},
        {"", {{96, 72}}, {"ThinHatchedLineStyle1h1xx"}},
        {"A title with spaces", {{1, 16384}}, {"GPU4ShockST3AStyle"}},
    };
    for (const Round& round : rounds) {
        const std::vector<std::string> arguments = styles::ProgramWarmer::readBackRoundArguments(round);
        EXPECT_EQ(parsed({arguments.begin(), arguments.end()}), round) << round.animationTitle;
    }

    const struct {
        const char* why;
        std::vector<std::string_view> arguments;
    } rejected[] = {
        {"nothing", {}},
        {"the hidden argument alone", {kRound}},
        {"no look", {kRound, "Noise", "96x72"}},
        {"another first argument", {"--round", "Noise", "96x72", "ComicStyle0B"}},
        {"an unknown look", {kRound, "Noise", "96x72", "ComicStyle0B", "NoSuchStyle"}},
        {"no sides", {kRound, "Noise", "", "ComicStyle0B"}},
        {"no height", {kRound, "Noise", "96x", "ComicStyle0B"}},
        {"no width", {kRound, "Noise", "x72", "ComicStyle0B"}},
        {"a side of 0", {kRound, "Noise", "0x72", "ComicStyle0B"}},
        {"a negative side", {kRound, "Noise", "96x-72", "ComicStyle0B"}},
        {"a signed side", {kRound, "Noise", "+96x72", "ComicStyle0B"}},
        {"a side too long", {kRound, "Noise", "16385x72", "ComicStyle0B"}},
        {"a side past int", {kRound, "Noise", "99999999999x72", "ComicStyle0B"}},
        {"three sides", {kRound, "Noise", "96x72x3", "ComicStyle0B"}},
        {"a space", {kRound, "Noise", "96 x72", "ComicStyle0B"}},
        {"a trailing comma", {kRound, "Noise", "96x72,", "ComicStyle0B"}},
        {"an empty size", {kRound, "Noise", "96x72,,96x64", "ComicStyle0B"}},
        {"no number", {kRound, "Noise", "wide", "ComicStyle0B"}},
    };
    for (const auto& [why, arguments] : rejected) EXPECT_EQ(parsed(arguments), std::nullopt) << why;
}

// The folder where the round's process of the case below notes that it is waiting, and that it
// was asked to end.
constexpr const char* kNotesVariable = "READ_BACK_ROUND_TEST_NOTES";
std::string endedNote;

void note(const std::string& path) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file >= 0) ::close(file);
}

void noteTheEnd(int) {
    note(endedNote);  // open and close only: safe in a signal handler
    ::_exit(0);
}

// The arguments of a process after its name.
std::vector<std::string> argumentsOf(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        arguments.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

TEST(ReadBackRound, CancelEndsTheRoundsProcessAndTheLooksStayMarked) {
    styles_test::compileQuickly();
    // One look left to warm: the rounds draw it, then the last round's process starts for it.
    styles_test::markWarmAllBut({"Marker"});
    const std::filesystem::path notes =
        std::filesystem::path(std::getenv("MESA_SHADER_CACHE_DIR")) / "round-notes";
    std::filesystem::remove_all(notes);
    std::filesystem::create_directories(notes);
    ::setenv(kNotesVariable, notes.c_str(), 1);
    std::optional<pid_t> child;
    {
        styles::ProgramWarmer warmer(1);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        bool ended = false;
        while (!child && !ended && std::chrono::steady_clock::now() < limit) {
            child = warmer.readBackProcess();
            if (!child) ended = warmer.waitFor(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(child) << (ended ? "the warm-up ended without a process of its own"
                                     : "no process in 10 min");
        const Round expected{"Noise", {{96, 72}, {96, 64}}, {"GPU4ShockST3AStyle"}};
        EXPECT_EQ(argumentsOf(*child), styles::ProgramWarmer::readBackRoundArguments(expected));
        // Once it is waiting (it would not note its end before).
        while (!std::filesystem::exists(notes / "waiting") && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(notes / "waiting"));
        warmer.cancel();
        EXPECT_TRUE(std::filesystem::exists(notes / "ended")) << "the process was not asked to end";
        EXPECT_EQ(warmer.readBackProcess(), std::nullopt);
        EXPECT_TRUE(warmer.waitFor(std::chrono::milliseconds(0)));
    }
    // Ended and reaped: this process has no such child any more.
    errno = 0;
    EXPECT_EQ(::waitpid(*child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The second round's marks stand: a restart finds every look warm.
    styles::ProgramWarmer restart(1);
    restart.wait();
    EXPECT_EQ(restart.skippedCount(), 12);
    EXPECT_EQ(restart.warmedCount(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == kRound) {
        // The round's process of the case above: it waits until it is asked to end, notes so and
        // ends (else it ends with the test, or after ten minutes without the note).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (const char* notes = std::getenv(kNotesVariable)) {
            endedNote = std::string(notes) + "/ended";
            ::signal(SIGTERM, noteTheEnd);
            note(std::string(notes) + "/waiting");
        }
        ::alarm(600);
        for (;;) ::pause();
    }
    styles::ProgramWarmer::runsReadBackRounds(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
