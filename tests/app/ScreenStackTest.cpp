// The screen stack calls each appearance hook once per change, in one order, for pushes, pops,
// presentations and dismissals, also when a dismissal is asked for while a transition runs, and
// carries child screens along with their parents.
#include "app/ScreenStack.h"
#include "tests/support/QtTestApp.h"
#include "ui/ScreenTransitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

using app::ScreenStack;
using Log = std::vector<std::string>;

// A screen that writes every hook it hears into the shared log ("B+" will appear, "B++" did
// appear, "B-" will disappear, "B--" did disappear; "!" marks a screen that leaves the stack).
class Recorder : public ui::Screen {
public:
    // Keeps a reference to the log, not a copy, so the log has to outlive each recorder writing to
    // it.
    Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    // The entry is written before the callback runs, so whatever the callback sets off is logged
    // behind it: "A+" comes ahead of the "P+" it causes.
    void viewWillAppear() override { log_.push_back(name_ + "+"); if (onWillAppear) onWillAppear(); }
    void viewDidAppear() override { log_.push_back(name_ + "++"); }
    // The leaving state is read at the moment of the hook. A screen that is only covered logs
    // "A-", one that is popped logs "B-!", so the stack has to settle the state before it calls
    // this.
    void viewWillDisappear() override { log_.push_back(name_ + "-" + (isLeaving() ? "!" : "")); }
    // Reads the leaving state again, so the mark must still hold at the end of the change: a pop
    // gives "B-!" and later "B--!".
    void viewDidDisappear() override {
        log_.push_back(name_ + "--" + (isLeaving() ? "!" : ""));
        if (onDidDisappear) onDidDisappear();
    }
    std::function<void()> onWillAppear, onDidDisappear;

private:
    std::string name_;
    Log& log_;
};

// A transition held open until the test ends it.
struct Held {
    std::function<void()> done;
    // The returned function captures this object and stores the finish callback in it, so the
    // object must stay where it is until the transition has started.
    ScreenStack::Transition transition() {
        return [this](std::function<void()> finish) { done = std::move(finish); };
    }
    void end() {
        // A fatal assertion leaves only this function; the calling case carries on and its
        // comparisons still run.
        ASSERT_TRUE(done) << "no transition was started";
        // The callback is taken out and the slot cleared before the call, because finishing may
        // start a waiting change at once, and that change may store its own callback here.
        // Clearing afterwards would lose it.
        auto finish = std::move(done);
        done = nullptr;
        finish();
    }
};

struct Stage {
    // Declared before the stack and so destroyed after it: hooks called while the stack goes down
    // still find a live log.
    Log log;
    ScreenStack stack;
    std::map<std::string, Recorder*> screens;
    Held held;

    Stage() {
        stack.resize(200, 300);
        // What the root logs on arrival is cleared below, so each case starts with "A" on top and
        // an empty log.
        stack.setRoot(screen("A"));
        log.clear();
    }
    Recorder* screen(const std::string& name) {
        // A reference to the map slot: a new name gives a null entry that the next line fills, and
        // later calls with that name return the same screen. The map never deletes what it holds.
        auto& s = screens[name];
        if (!s) s = new Recorder(name, log);
        return s;
    }
};

struct Case {
    const char* name;
    // May be null when the case starts from the bare root; the test checks before calling it.
    std::function<void(Stage&)> before;  // its hooks are not part of the expectation
    std::function<void(Stage&)> change;
    Log expected;
    const char* topAfter;
};

// Each row runs on a stage of its own, so rows don't depend on their order. A change without a
// transition finishes inside the call: a push logs "A-", "B+", "A--", "B++" before it returns.
const Case kCases[] = {
    {"push", nullptr, [](Stage& s) { s.stack.push(s.screen("B")); }, {"A-", "B+", "A--", "B++"}, "B"},
    {"pop",
     [](Stage& s) { s.stack.push(s.screen("B")); },
     [](Stage& s) { s.stack.pop(); },
     {"B-!", "A+", "B--!", "A++"},
     "A"},
    {"popping the root does nothing", nullptr, [](Stage& s) { s.stack.pop(); }, {}, "A"},
    {"pushing a screen already there does nothing",
     [](Stage& s) { s.stack.push(s.screen("B")); },
     [](Stage& s) { s.stack.push(s.screen("B")); },
     {},
     "B"},
    {"present", nullptr, [](Stage& s) { s.stack.present(s.screen("C")); }, {"A-", "C+", "A--", "C++"}, "C"},
    {"dismiss",
     [](Stage& s) { s.stack.present(s.screen("C")); },
     [](Stage& s) { s.stack.dismiss(s.screen("C")); },
     {"C-!", "A+", "C--!", "A++"},
     "A"},
    {"dismissing a presented screen takes what was pushed over it (only the visible one hears it)",
     [](Stage& s) {
         // C has already disappeared under D when the dismissal comes, so it must not hear a
         // second goodbye although it leaves too.
         s.stack.present(s.screen("C"));
         s.stack.push(s.screen("D"));
     },
     [](Stage& s) { s.stack.dismiss(s.screen("C")); },
     {"D-!", "A+", "D--!", "A++"},
     "A"},
    {"dismissing what is presented takes every presented screen",
     [](Stage& s) {
         // B was pushed and not presented, so it is where the dismissal stops: C and D both go,
         // and only D, the visible one, logs it.
         s.stack.push(s.screen("B"));
         s.stack.present(s.screen("C"));
         s.stack.present(s.screen("D"));
     },
     [](Stage& s) { s.stack.dismissPresented(); },
     {"D-!", "B+", "D--!", "B++"},
     "B"},
    {"dismissing a screen not presented does nothing",
     [](Stage& s) { s.stack.push(s.screen("B")); },
     [](Stage& s) { s.stack.dismiss(s.screen("B")); },
     {},
     "B"},
    {"a dismissal during the presentation waits for its end",
     nullptr,
     [](Stage& s) {
         // The presentation stays open after "A-" and "C+", so the dismissal has to wait. Ending
         // it logs "A--" and "C++" first, then the whole dismissal, which has no transition of its
         // own and completes within the same call.
         s.stack.present(s.screen("C"), s.held.transition());
         s.stack.dismiss(s.screen("C"));
         s.log.push_back("|");  // what ran before the presentation ended
         s.held.end();
     },
     {"A-", "C+", "|", "A--", "C++", "C-!", "A+", "C--!", "A++"},
     "A"},
    {"a dismissal during a push over the presented screen",
     [](Stage& s) { s.stack.present(s.screen("C")); },
     [](Stage& s) {
         // C logs "C--" without the mark even though its dismissal is already waiting: a waiting
         // change must not mark its screens as leaving before it starts. D still gets its "D++"
         // before it is told to go.
         s.stack.push(s.screen("D"), s.held.transition());
         s.stack.dismiss(s.screen("C"));
         s.log.push_back("|");
         s.held.end();
     },
     {"C-", "D+", "|", "C--", "D++", "D-!", "A+", "D--!", "A++"},
     "A"},
    {"a dismissal with its own transition",
     [](Stage& s) { s.stack.present(s.screen("C")); },
     [](Stage& s) {
         // The "will" hooks come before the transition and the "did" hooks only once it ends,
         // which the bar in the log separates.
         s.stack.dismiss(s.screen("C"), s.held.transition());
         s.log.push_back("|");
         s.held.end();
         s.held.done = nullptr;
     },
     {"C-!", "A+", "|", "C--!", "A++"},
     "A"},
    {"a child screen goes with its parent",
     [](Stage& s) {
         // The push and pop take the child through one full round first, so the measured push also
         // shows that its state was restored. P carries no mark because its parent is only
         // covered.
         s.screen("A")->addChildScreen(s.screen("P"));
         s.stack.push(s.screen("B"));
         s.stack.pop();
     },
     [](Stage& s) { s.stack.push(s.screen("B")); },
     {"A-", "P-", "B+", "A--", "P--", "B++"},
     "B"},
    {"a child shown and hidden while its parent is on screen",
     [](Stage& s) { s.screen("A")->addChildScreen(s.screen("P"), false); },
     [](Stage& s) {
         // No stack change is involved, so both hooks of each pair follow at once. Hiding counts
         // as leaving, hence "P-!".
         s.screen("A")->setChildScreenShown(s.screen("P"), true);
         s.screen("A")->setChildScreenShown(s.screen("P"), false);
     },
     {"P+", "P++", "P-!", "P--!"},
     "A"},
    {"a child shown while its parent is covered waits for the parent",
     [](Stage& s) {
         // Showing the child under a covered parent logs nothing by itself; its hooks come after
         // the parent's, "A+" then "P+", when the pop uncovers them.
         s.screen("A")->addChildScreen(s.screen("P"), false);
         s.stack.push(s.screen("B"));
     },
     [](Stage& s) {
         s.screen("A")->setChildScreenShown(s.screen("P"), true);
         s.stack.pop();
     },
     {"B-!", "A+", "P+", "B--!", "A++", "P++"},
     "A"},
    {"a parent hiding its child as it goes: the child hears each hook once",
     [](Stage& s) {
         s.screen("A")->addChildScreen(s.screen("P"));
         s.stack.push(s.screen("B"));
         s.stack.pop();
         // Set after the first round, so it fires only in the measured push. It hides P between
         // "A--" and P's own "P--", and that must neither repeat the hook nor drop it.
         s.screen("A")->onDidDisappear = [&s] { s.screen("A")->setChildScreenShown(s.screen("P"), false); };
     },
     [](Stage& s) { s.stack.push(s.screen("B")); },
     {"A-", "P-", "B+", "A--", "P--", "B++"},
     "B"},
    {"a parent showing its child as it appears: the child hears each hook once",
     [](Stage& s) {
         s.screen("A")->addChildScreen(s.screen("P"), false);
         s.stack.push(s.screen("B"));
         // P is shown from within its parent's "A+", so both the showing and the parent's own
         // appearance could announce it; one "P+" is allowed.
         s.screen("A")->onWillAppear = [&s] { s.screen("A")->setChildScreenShown(s.screen("P"), true); };
     },
     [](Stage& s) { s.stack.pop(); },
     {"B-!", "A+", "P+", "B--!", "A++", "P++"},
     "A"},
};

TEST(ScreenStack, CallsEachHookOncePerChangeInOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Stage s;
        if (c.before) c.before(s);
        s.log.clear();
        c.change(s);
        EXPECT_EQ(s.log, c.expected);
        EXPECT_EQ(s.stack.top(), s.screen(c.topAfter));
        // Also catches a held transition that a case forgot to end, or a waiting change that never
        // ran.
        EXPECT_FALSE(s.stack.isTransitioning());
        // Only the top screen (and its shown children) stays on screen.
        for (const auto& [name, screen] : s.screens) {
            // Screens that were popped or dismissed are looked at too, so they must still be alive
            // here, and must count as not appeared.
            const bool onTop = screen == s.stack.top() ||
                               (screen->parentScreen() == s.stack.top() &&
                                s.stack.top()->isChildScreenShown(screen));
            EXPECT_EQ(screen->hasAppeared(), onTop) << name;
        }
    }
}

TEST(ScreenStack, TransitionEndedTwiceOrAfterTheStackIsGoneChangesNothing) {
    Log log;
    std::function<void()> done;
    {
        ScreenStack stack;
        auto* a = new Recorder("A", log);
        stack.setRoot(a);
        // The callback is copied, not moved, so the test can call it a second time.
        stack.present(new Recorder("C", log), [&](std::function<void()> finish) { done = finish; });
        done();
        const Log once = log;
        done();
        EXPECT_EQ(log, once);
        // This presentation is left open on purpose: the stack is destroyed at the end of the
        // block while its finish callback lives on outside.
        stack.present(new Recorder("D", log), [&](std::function<void()> finish) { done = finish; });
    }
    // Taken after the stack is gone, so hooks heard during its destruction don't count against the
    // late call.
    const Log before = log;
    done();
    EXPECT_EQ(log, before);
}

// A pushed screen that may refuse the way back.
class Vetoing : public Recorder {
public:
    using Recorder::Recorder;
    // The answer can be switched during a test, so one screen can both refuse and allow the way
    // back.
    bool navigationViewShouldDisappear() const override { return mayLeave; }
    bool mayLeave = true;
};

TEST(ScreenStack, TheWayBackIsVetoedByTheTopScreenAndNeverLeavesTheRoot) {
    Log log;
    ScreenStack stack;
    auto* root = new Recorder("A", log);
    stack.setRoot(root);
    EXPECT_FALSE(stack.navigateBack()) << "the root has no way back";
    EXPECT_EQ(stack.top(), root);
    auto* edit = new Vetoing("B", log);
    stack.push(edit);
    edit->mayLeave = false;
    log.clear();
    EXPECT_FALSE(stack.navigateBack());
    EXPECT_EQ(stack.top(), edit) << "vetoed: nothing moves";
    EXPECT_TRUE(log.empty());
    // Under a presented screen the pushed one is not on top: no way back from there either.
    auto* presented = new Recorder("C", log);
    // The veto is lifted first, so the refusal below can only come from the presented screen on
    // top.
    edit->mayLeave = true;
    stack.present(presented);
    EXPECT_FALSE(stack.navigateBack());
    stack.dismiss(presented);
    log.clear();
    EXPECT_TRUE(stack.navigateBack());
    EXPECT_EQ(stack.top(), root);
    EXPECT_EQ(log, (Log{"B-!", "A+", "B--!", "A++"}));
}

// An animator runs as a change's transition: the hooks keep their order around it, both screens
// show while it runs (the arriving one over the leaving one), and the change ends when the
// animator completes, for the way there and the way back.
TEST(ScreenStack, AnAnimatorRunsAsTheChangesTransition) {
    Stage s;
    // Qt reports a child as visible only if its ancestors are shown, so without this the
    // visibility checks below would fail.
    s.stack.show();
    Recorder* a = s.screen("A");
    Recorder* b = s.screen("B");
    s.stack.present(b, s.stack.animated(std::make_shared<ui::FadeAnimationController>()));
    EXPECT_TRUE(s.stack.isTransitioning());
    EXPECT_EQ(s.log, (Log{"A-", "B+"}));
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    // The animator runs on real time here, so the test waits for the end of the change and gives
    // up after a bounded time.
    ASSERT_TRUE(quillora_test::waitFor([&] { return !s.stack.isTransitioning(); }, 5000));
    EXPECT_EQ(s.log, (Log{"A-", "B+", "A--", "B++"}));
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());

    s.log.clear();
    auto back = std::make_shared<ui::FadeAnimationController>();
    back->reverse = true;
    s.stack.dismiss(b, s.stack.animated(back));
    ASSERT_TRUE(quillora_test::waitFor([&] { return !s.stack.isTransitioning(); }, 5000));
    EXPECT_EQ(s.log, (Log{"B-!", "A+", "B--!", "A++"}));
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
}

}  // namespace
