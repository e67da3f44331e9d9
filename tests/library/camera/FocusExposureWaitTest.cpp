// The wait for focus and exposure that the live camera and the camera screen share, on a clock of
// its own: whatever order taps, snapshots, settling and time-outs come in, every completion runs
// exactly once with the right answer, and touch delivery is always given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/AppConstants.h"
#include "library/camera/FocusExposureWait.h"

using library::FocusExposureWait;

namespace {

// Time-outs run when the test moves the clock past them.
struct ManualClock {
    struct Entry {
        double at;
        std::function<void()> work;
    };
    double now = 0;
    std::vector<Entry> entries;

    // The delay becomes a due time at the moment of asking: 2 seconds asked for at 1 is stored as
    // 3. The function keeps a pointer to this clock, so the clock must outlive whatever may still
    // call it.
    FocusExposureWait::Scheduler scheduler() {
        return [this](double seconds, std::function<void()> work) { entries.push_back({now + seconds, std::move(work)}); };
    }
    // Runs the work due up to and including t, earliest first. The search starts over after each
    // piece, because work may schedule more, which can move the vector's storage and may itself be
    // due before t. Of equal times the one scheduled first runs first, as min_element picks the
    // first of equals and erase keeps the order.
    void advanceTo(double t) {
        for (;;) {
            auto due = std::min_element(entries.begin(), entries.end(),
                                        [](const Entry& a, const Entry& b) { return a.at < b.at; });
            if (due == entries.end() || due->at > t) break;
            // The work sees its own due time rather than t, so a delay it asks for counts from
            // there.
            now = due->at;
            // Moved out and erased before the call, since work that schedules something could
            // leave the iterator dangling.
            auto work = std::move(due->work);
            entries.erase(due);
            work();
        }
        now = t;
    }
};

// What each wait heard: "" while open, then "Y" (settled) or "N"; more than one letter is a fault.
struct Ends {
    std::string tap, tap2, snapshot, snapshot2;
    std::string text() const { return "tap=" + tap + " tap2=" + tap2 + " snapshot=" + snapshot + " snapshot2=" + snapshot2; }
};
// Appends instead of assigning, so a completion that ran twice shows as "YY" or "YN" and fails the
// comparison. The string is held by reference and must outlive the completion.
FocusExposureWait::Completion record(std::string& into) {
    return [&into](bool settled) { into += settled ? "Y" : "N"; };
}

// Both are watched and focus is already moving. In the cases, the first argument of
// adjustingChanged picks focus (true) or exposure (false), and the second says whether it still
// moves.
constexpr FocusExposureWait::Watch kMoving{.focus = true, .exposure = true, .focusAdjusting = true};

}  // namespace

// As the cases expect it, a tap gives exposure about 2 seconds and focus about 3. A snapshot still
// behind a tap hears "Y" even when the tap ends with "N", while one waiting on its own hears "N"
// at its time-out.
TEST(FocusExposureWaitTest, EveryWaitEndsOnceWithItsAnswerAndTouchesComeBack) {
    struct Case {
        const char* name;
        bool snapshotFirst;  // a snapshot already waits for moving focus
        std::function<void(FocusExposureWait&, ManualClock&, Ends&)> run;
        const char* expected;  // Ends::text()
    };
    const Case cases[] = {
        {"a tap settles: focus, then exposure", false,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
             clock.advanceTo(0.5);
             wait.adjustingChanged(true, false);
             EXPECT_EQ(ends.tap, "") << "exposure still moves";
             wait.adjustingChanged(false, false);
         },
         "tap=Y tap2= snapshot= snapshot2="},
        {"a snapshot during a tap's wait runs when the tap settles", false,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
             wait.waitForFocus(true, record(ends.snapshot));
             EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents()) << "no pause behind a tap";
             clock.advanceTo(0.5);
             wait.adjustingChanged(true, false);
             wait.adjustingChanged(false, false);
         },
         "tap=Y tap2= snapshot=Y snapshot2="},
        {"exposure that never settles ends the tap's wait after its time-out", false,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
             wait.waitForFocus(true, record(ends.snapshot));
             wait.adjustingChanged(true, false);
             clock.advanceTo(1.9);
             EXPECT_EQ(ends.tap, "");
             clock.advanceTo(2.1);
         },
         "tap=N tap2= snapshot=Y snapshot2="},
        {"focus that never settles ends the tap's wait after its time-out", false,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
             wait.waitForFocus(true, record(ends.snapshot));
             // Exposure settles and focus is left open, so the exposure time-out at about 2 must
             // not end the wait; the focus time-out at about 3 does.
             wait.adjustingChanged(false, false);
             clock.advanceTo(2.9);
             EXPECT_EQ(ends.tap, "");
             clock.advanceTo(3.1);
         },
         "tap=N tap2= snapshot=Y snapshot2="},
        {"a snapshot's focus that never settles ends with the time-out", true,
         [](auto& wait, auto& clock, auto&) {
             clock.advanceTo(2.9);
             EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
             clock.advanceTo(3.1);
             (void)wait;
         },
         "tap= tap2= snapshot=N snapshot2="},
        {"a tap during a snapshot's wait takes the snapshot behind it", true,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
             EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
             clock.advanceTo(1.5);
             EXPECT_EQ(ends.snapshot, "") << "it waits for the tap's wait now";
             wait.adjustingChanged(true, false);
             wait.adjustingChanged(false, false);
         },
         "tap=Y tap2= snapshot=Y snapshot2="},
        {"a second snapshot runs the first one now, unsettled", true,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForFocus(true, record(ends.snapshot2));
             EXPECT_EQ(ends.snapshot, "N");
             wait.adjustingChanged(true, false);
             // Passes the time-outs both snapshots left behind; one that still acted would add a
             // letter.
             clock.advanceTo(5);
         },
         "tap= tap2= snapshot=N snapshot2=Y"},
        {"a second tap cancels the first, whose time-outs leave the second alone", false,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
             clock.advanceTo(1);
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap2));
             EXPECT_EQ(ends.tap, "N");
             // The first tap's exposure time-out was due at about 2; the second's, started at 1,
             // is due at about 3. So 2.5 lies between them.
             clock.advanceTo(2.5);
             EXPECT_EQ(ends.tap2, "") << "the first tap's exposure time-out";
             // With focus settled, just the second tap's exposure is open, and its time-out at
             // about 3 gives the "N" before 3.1.
             wait.adjustingChanged(true, false);
             clock.advanceTo(3.1);
         },
         "tap=N tap2=N snapshot= snapshot2="},
        {"a snapshot replaced behind a tap hears NO at once", false,
         [](auto& wait, auto& clock, auto& ends) {
             wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
             wait.waitForFocus(true, record(ends.snapshot));
             wait.waitForFocus(true, record(ends.snapshot2));
             EXPECT_EQ(ends.snapshot, "N");
             // Cancelling answers the tap with "N", yet the snapshot still behind it is let
             // through with "Y".
             wait.cancelWaitForPendingFocusAndExposure();
             clock.advanceTo(5);
         },
         "tap=N tap2= snapshot=N snapshot2=Y"},
        {"the camera going away releases the waiting snapshots", true,
         [](auto& wait, auto& clock, auto& ends) {
             wait.releaseSnapshotWaits();
             EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
             clock.advanceTo(5);
             (void)ends;
         },
         "tap= tap2= snapshot=N snapshot2="},
        {"nothing to watch: the tap's wait and a snapshot behind it end at once", false,
         [](auto& wait, auto&, auto& ends) {
             // Neither the clock nor a settling report moves in this case, so both answers have to
             // come from the calls themselves.
             wait.waitForPendingFocusAndExposure({}, record(ends.tap));
             wait.waitForFocus(false, record(ends.snapshot2));
         },
         "tap=Y tap2= snapshot= snapshot2=Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock and the record stand outside the inner block because the wait schedules on one
        // and its completions write to the other.
        ManualClock clock;
        Ends ends;
        {
            FocusExposureWait wait(clock.scheduler());
            if (c.snapshotFirst) {
                wait.waitForFocus(true, record(ends.snapshot));
                EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
            }
            c.run(wait, clock, ends);
            EXPECT_FALSE(wait.pending());
            EXPECT_FALSE(wait.snapshotWaiting());
        }
        // Runs the time-outs left over from the case with the wait already destroyed. The latest,
        // the focus time-out of a tap made at 1, is due at about 4.
        clock.advanceTo(10);
        EXPECT_EQ(ends.text(), c.expected);
        EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    }
}

// Unlike a cancel or a release, destruction answers nobody: open completions are dropped without a
// letter, but the pause in touch delivery still has to be lifted.
TEST(FocusExposureWaitTest, GoingAwayWithWaitsOpenGivesTouchesBackAndRunsNothingLater) {
    ManualClock clock;
    Ends ends;
    {
        FocusExposureWait wait(clock.scheduler());
        wait.waitForFocus(true, record(ends.snapshot));
        EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
        // The pause carries over from the first snapshot to the second. Begun twice and ended
        // once, it would still hold after the block.
        wait.waitForFocus(true, record(ends.snapshot2));
        EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    }
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    clock.advanceTo(10);  // the time-outs of a wait that is gone do nothing
    EXPECT_EQ(ends.snapshot, "N");
    EXPECT_EQ(ends.snapshot2, "") << "dropped unrun with its wait";
    {
        // The clock stands at 10, so these time-outs fall at about 12 and 13, both passed by the
        // move to 20. Here tap2 records a snapshot, not a second tap.
        FocusExposureWait wait(clock.scheduler());
        wait.waitForPendingFocusAndExposure(kMoving, record(ends.tap));
        wait.waitForFocus(true, record(ends.tap2));
    }
    clock.advanceTo(20);
    EXPECT_EQ(ends.tap, "");
    EXPECT_EQ(ends.tap2, "");
}
