// The edit screen's change throttle on its own, on a clock the test moves: each kind keeps only its
// latest change, a pick runs at once and holds its slot for an interval, a change given while a job
// runs waits rather than running inside it, and two throttles (two edit screens in one process)
// never take each other's changes.
#include "app/EditUpdateThrottle.h"
#include "tests/support/FakeTimerSource.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using app::EditUpdateThrottle;
using Kind = EditUpdateThrottle::Kind;
constexpr double kInterval = 0.1;

struct UpdateThrottle : ::testing::Test {
    std::shared_ptr<testing_support::FakeTimerSource> timers =
        std::make_shared<testing_support::FakeTimerSource>();
};

TEST_F(UpdateThrottle, EachKindRunsItsLatestChangeOnceAndAPickRunsAtOnce) {
    struct Case {
        Kind kind;
        bool pick;
    };
    for (const Case c : {Case{Kind::Style, true}, Case{Kind::Animation, true}, Case{Kind::Amplitude, false},
                         Case{Kind::Frequency, false}, Case{Kind::Tempo, false}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EditUpdateThrottle throttle(timers, kInterval);
        std::vector<int> ran;
        std::vector<double> at;
        const double start = timers->now();
        // A burst of thirty changes within one interval.
        for (int i = 0; i < 30; ++i) {
            throttle.submit(c.kind, [&, i] {
                ran.push_back(i);
                at.push_back(timers->now() - start);
            });
            timers->advance(kInterval / 40);
        }
        EXPECT_EQ(ran, c.pick ? std::vector<int>{0} : std::vector<int>{})
            << "only a pick runs before the interval";
        timers->advance(3 * kInterval);
        EXPECT_EQ(ran, c.pick ? (std::vector<int>{0, 29}) : std::vector<int>{29});
        EXPECT_NEAR(at.back(), kInterval, 1e-9) << "the burst's last change, one interval after its first";
        // After a quiet interval a pick runs at once again; any other change waits its interval.
        timers->advance(2 * kInterval);
        throttle.submit(c.kind, [&] { ran.push_back(100); });
        EXPECT_EQ(ran.back() == 100, c.pick);
        timers->advance(kInterval);
        EXPECT_EQ(ran.back(), 100);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), 100), 1);
    }
}

TEST_F(UpdateThrottle, AChangeGivenWhileAJobRunsWaitsForAnIntervalOfItsOwn) {
    for (const Kind kind : {Kind::Amplitude, Kind::Style}) {
        EditUpdateThrottle throttle(timers, kInterval);
        int running = 0, deepest = 0, runs = 0;
        std::function<void()> job = [&] {
            ++running;
            deepest = std::max(deepest, running);
            if (++runs < 3) throttle.submit(kind, job);  // each run gives the next change
            --running;
        };
        throttle.submit(kind, job);
        timers->advance(10 * kInterval);
        EXPECT_EQ(runs, 3);
        EXPECT_EQ(deepest, 1) << "a job ran inside another of its slot";
        EXPECT_EQ(timers->pending(), 0u);
    }
}

TEST_F(UpdateThrottle, TwoThrottlesNeverTakeEachOthersChanges) {
    std::vector<std::string> first, second;
    auto a = std::make_unique<EditUpdateThrottle>(timers, kInterval);
    auto b = std::make_unique<EditUpdateThrottle>(timers, kInterval);
    a->submit(Kind::Style, [&] { first.push_back("look 1"); });
    a->submit(Kind::Style, [&] { first.push_back("look 2"); });   // waits: the slot is held
    b->submit(Kind::Style, [&] { second.push_back("look 1"); });  // the other screen's slot is free
    b->submit(Kind::Amplitude, [&] { second.push_back("amplitude 1"); });
    a->submit(Kind::Amplitude, [&] { first.push_back("amplitude 1"); });
    EXPECT_EQ(first, std::vector<std::string>{"look 1"});
    EXPECT_EQ(second, std::vector<std::string>{"look 1"});
    timers->advance(kInterval);
    EXPECT_EQ(first, (std::vector<std::string>{"look 1", "look 2", "amplitude 1"}));
    EXPECT_EQ(second, (std::vector<std::string>{"look 1", "amplitude 1"}));

    // A screen that goes takes its waiting changes with it; the other keeps its own.
    timers->advance(3 * kInterval);
    b->submit(Kind::Tempo, [&] { second.push_back("tempo"); });
    a->submit(Kind::Tempo, [&] { first.push_back("tempo"); });
    b.reset();
    timers->advance(kInterval);
    EXPECT_EQ(first.back(), "tempo");
    EXPECT_EQ(second.back(), "amplitude 1");
    EXPECT_EQ(timers->pending(), 0u);
}

}  // namespace
