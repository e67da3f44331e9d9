// The background warm-up in a process of its own: the hidden arguments that start it, and the
// process itself (it warms and marks the looks as the warm-up in the application's process does,
// is held still while a user's frame is drawn, and ends and is reaped when the warm-up is
// cancelled). This program says its warm-ups run so, as the application does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gl/DrawGate.h"
#include "styles/ProgramWarmer.h"
#include "tests/styles/support/WarmUps.h"

namespace {

using Apart = styles::ProgramWarmer::Apart;
constexpr std::string_view kApart = styles::ProgramWarmer::kApartArgument;

std::optional<Apart> parsed(const std::vector<std::string_view>& arguments) {
    return styles::ProgramWarmer::parseApart(arguments);
}

TEST(WarmUpApart, ItsArgumentsNameTheWarmUpAndNothingElseIsOne) {
    const Apart warmUps[] = {
        {1, "Noise", {{1280, 960}, {1280, 853}}},
        {3, "", {{96, 72}}},
        {64, "A title with spaces", {{1, 16384}}},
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
        {"no sides", {kApart, "1", "Noise"}},
        {"an argument more", {kApart, "1", "Noise", "96x72", "96x64"}},
        {"another first argument", {"--warm-up", "1", "Noise", "96x72"}},
        {"no threads", {kApart, "", "Noise", "96x72"}},
        {"no thread", {kApart, "0", "Noise", "96x72"}},
        {"too many threads", {kApart, "65", "Noise", "96x72"}},
        {"empty sides", {kApart, "1", "Noise", ""}},
        {"no height", {kApart, "1", "Noise", "96x"}},
        {"no width", {kApart, "1", "Noise", "x72"}},
        {"a side of 0", {kApart, "1", "Noise", "0x72"}},
        {"a negative side", {kApart, "1", "Noise", "96x-72"}},
        {"a signed side", {kApart, "1", "Noise", "+96x72"}},
        {"a side too long", {kApart, "1", "Noise", "16385x72"}},
        {"a side past int", {kApart, "1", "Noise", "99999999999x72"}},
        {"three sides", {kApart, "1", "Noise", "96x72x3"}},
        {"a space", {kApart, "1", "Noise", "96 x72"}},
        {"a trailing comma", {kApart, "1", "Noise", "96x72,"}},
        {"an empty size", {kApart, "1", "Noise", "96x72,,96x64"}},
    };
    for (const auto& [why, arguments] : rejected) EXPECT_EQ(parsed(arguments), std::nullopt) << why;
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

bool eventually(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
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
        EXPECT_EQ(warmer.skippedCount(), 10);
        EXPECT_EQ(warmer.failedCount(), 0);
    }
    // Its markers are this program's: a restart finds every look warm.
    styles::ProgramWarmer restart(1);
    restart.wait();
    EXPECT_EQ(restart.skippedCount(), 12);
    EXPECT_EQ(restart.warmedCount(), 0);
    EXPECT_EQ(restart.failedCount(), 0);
}

// Every look left to warm: the process runs for a while.
void markNoLookWarm() {
    styles_test::markWarmAllBut({"Original", "Smooth", "Cartoon", "Defined", "Comic", "Flat", "Retro", "Marker",
                                 "Messy", "Hatched", "3-Tone", "B/W"});
}

// Ended and reaped: this process has no such child any more.
void expectReaped(pid_t child) {
    errno = 0;
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(WarmUpApart, AUserFrameHoldsTheProcessStillAndCancelEndsIt) {
    styles_test::compileQuickly();
    markNoLookWarm();
    std::optional<pid_t> child;
    {
        styles::ProgramWarmer warmer(1);
        ASSERT_TRUE(eventually([&] { return (child = warmer.process()).has_value(); }));
        {
            const platform::DrawGate::UserFrame userFrame;
            EXPECT_TRUE(eventually([&] { return stateOf(*child) == 'T'; })) << "not held still";
        }
        EXPECT_TRUE(eventually([&] { return stateOf(*child) != 'T'; })) << "not let go";
        warmer.cancel();
        EXPECT_EQ(warmer.process(), std::nullopt);
        EXPECT_TRUE(warmer.waitFor(std::chrono::milliseconds(0)));
    }
    expectReaped(*child);
}

TEST(WarmUpApart, AProcessStartedDuringAUserFrameIsHeldStillAndEndsWhenCancelled) {
    styles_test::compileQuickly();
    markNoLookWarm();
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

}  // namespace

int main(int argc, char** argv) {
    if (styles::ProgramWarmer::runsWarmUpsApart(argc, argv)) return 0;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
