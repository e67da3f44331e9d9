/*
 * Keeps an ordered stack of screens and changes it one step at a time. Requests go into a queue;
 * the next is run only when no transition is under way, and edits the entries before its
 * transition starts. The first half of the appearance hooks runs, the transition plays, and its
 * callback hides what left, runs the second half and starts the next waiting change. A transition
 * therefore has to call its callback in the end, or the queue stays halted.
 */
#include "app/ScreenStack.h"

#include <QApplication>

#include <algorithm>
#include <utility>

namespace app {

using ui::Screen;
using Phase = ui::Screen::Phase;

ScreenStack::ScreenStack(QWidget* parent) : QWidget(parent) {}

// The flag stops a transition callback that arrives during or after destruction. The child screens
// are deleted later, by the widget base, so their link to this host is cut first.
ScreenStack::~ScreenStack() {
    *alive_ = false;
    // Screens outside the stack now (dismissed, popped) may outlive it for a moment as well.
    for (Screen* screen : findChildren<Screen*>(Qt::FindDirectChildrenOnly)) screen->setHost(nullptr);
}

void ScreenStack::adopt(Screen* screen) {
    // Changing a widget's parent hides it in Qt, so it is done only when needed and callers show
    // the screen afterwards.
    if (screen->parentWidget() != this) screen->setParent(this);
    screen->setHost(this);
    // The app's screens draw their own bars: the animators lay them over the whole stack.
    ui::setNavigationBarHidden(screen, true);
    screen->setGeometry(rect());
}

void ScreenStack::prune() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.screen; }),
                   entries_.end());
}

void ScreenStack::setRoot(Screen* root) {
    prune();
    if (!root || !entries_.empty()) return;
    adopt(root);
    entries_.push_back(Entry{root, false});
    root->show();
    willAppear(root);
    didAppear(root);
}

void ScreenStack::push(Screen* screen, Transition transition) { request(Change{Op::Push, screen, std::move(transition)}); }

void ScreenStack::pop(Transition transition) { request(Change{Op::Pop, nullptr, std::move(transition)}); }

bool ScreenStack::navigateBack(Transition transition) {
    // Only a pushed screen on top, not the root, has a way back.
    if (entries_.size() < 2 || entries_.back().presented || !entries_.back().screen) return false;
    // The screen is asked at once, although the pop may wait behind a running transition, so true
    // means that the pop was requested, not necessarily that it has happened.
    if (!entries_.back().screen->navigationViewShouldDisappear()) return false;
    pop(std::move(transition));
    return true;
}

void ScreenStack::present(Screen* screen, Transition transition) {
    request(Change{Op::Present, screen, std::move(transition)});
}

void ScreenStack::dismiss(Screen* screen, Transition transition) {
    if (!screen) return;
    request(Change{Op::Dismiss, screen, std::move(transition)});
}

void ScreenStack::dismissPresented(Transition transition) {
    request(Change{Op::Dismiss, nullptr, std::move(transition)});
}

Screen* ScreenStack::top() const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->screen) return it->screen;
    return nullptr;
}

Screen* ScreenStack::topPushed() const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->screen && !it->presented) return it->screen;
    return nullptr;
}

bool ScreenStack::contains(const Screen* screen) const {
    return screen && std::any_of(entries_.begin(), entries_.end(), [screen](const Entry& e) { return e.screen == screen; });
}

void ScreenStack::request(Change change) {
    waiting_.push_back(std::move(change));
    if (!running_) runNext();
}

void ScreenStack::runNext() {
    // A refused change returns without starting a transition, so the loop goes on to the next. The
    // change is taken off the queue first, since hooks run by it may add more.
    while (!running_ && !waiting_.empty()) {
        Change change = std::move(waiting_.front());
        waiting_.pop_front();
        run(change);
    }
}

void ScreenStack::run(const Change& change) {
    prune();
    Screen* leaving = top();
    switch (change.op) {
        case Op::Push:
        case Op::Present: {
            Screen* screen = change.screen;
            if (!screen || contains(screen) || !leaving) return;
            adopt(screen);
            entries_.push_back(Entry{screen, change.op == Op::Present});
            screen->show();
            screen->raise();
            transit(leaving, screen, false, change.transition, {});
            return;
        }
        case Op::Pop: {
            if (entries_.size() < 2 || entries_.back().presented) return;
            std::vector<QPointer<Screen>> removed{entries_.back().screen};
            entries_.pop_back();
            Screen* arriving = top();
            // The arriving screen was hidden when it was covered, so it has to be shown again; it
            // goes beneath the leaving one, which stays visible for the transition.
            arriving->show();
            arriving->stackUnder(leaving);
            transit(leaving, arriving, true, change.transition, std::move(removed));
            return;
        }
        case Op::Dismiss: {
            // The named presented screen (or, with none named, the lowest one) goes, with every
            // screen above it.
            auto it = std::find_if(entries_.begin(), entries_.end(), [&change](const Entry& e) {
                return e.presented && (!change.screen || e.screen == change.screen);
            });
            if (it == entries_.end() || it == entries_.begin()) return;
            // With a root, then A presented, then B presented, dismissing A takes both: B is the
            // one that leaves and the root arrives. A only gets hidden, as it heard its hooks when
            // B covered it.
            std::vector<QPointer<Screen>> removed;
            for (auto e = it; e != entries_.end(); ++e) removed.push_back(e->screen);
            entries_.erase(it, entries_.end());
            Screen* arriving = top();
            arriving->show();
            arriving->stackUnder(leaving);
            transit(leaving, arriving, true, change.transition, std::move(removed));
            return;
        }
    }
}

void ScreenStack::transit(Screen* leavingScreen, Screen* arrivingScreen, bool leaves, const Transition& transition,
                          std::vector<QPointer<Screen>> removed) {
    // Set before the hooks, so that a change asked for inside one of them is queued and not run in
    // the middle of this one.
    running_ = true;
    QPointer<Screen> leaving(leavingScreen), arriving(arrivingScreen);
    transitionFrom_ = leaving;
    transitionTo_ = arriving;
    willDisappear(leaving, leaves);
    if (arriving) willAppear(arriving);
    // Copies of the callback share this flag, so a transition that calls it twice still ends once.
    auto ended = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive, ended, leaving, arriving, removed = std::move(removed)] {
        if (*ended || alive.expired() || !*alive.lock()) return;
        *ended = true;
        if (leaving) leaving->hide();
        for (const QPointer<Screen>& screen : removed)
            if (screen) screen->hide();
        if (leaving) didDisappear(leaving);
        if (arriving) didAppear(arriving);
        if (arriving && arriving == top()) takeKeyboard(arriving);
        // Cleared only after the last hooks, so what they ask for waits and is then started by the
        // next line.
        running_ = false;
        runNext();
    };
    if (transition) transition(done);
    else done();
}

ui::ScreenHost::Transition ScreenStack::animated(std::shared_ptr<ui::TransitionAnimationController> animator) {
    QPointer<ScreenStack> self(this);
    // The two screens are looked up through the stack when the animator asks, because the
    // transition object is built before the change runs and sets them.
    return ui::animatedTransition(std::move(animator), this, [self]() -> std::pair<QWidget*, QWidget*> {
        if (!self) return {};
        return {self->transitionFrom_, self->transitionTo_};
    });
}

void ScreenStack::childScreenShown(Screen* parent, Screen* child, bool shown) {
    if (!parent || !child) return;
    if (shown) {
        if (!parent->hasAppeared() || child->hasAppeared()) return;
        willAppear(child);
        // While the parent is still appearing the child hears only the first hook; the second
        // reaches it through the parent's own didAppear.
        if (parent->phase() == Phase::Shown) didAppear(child);
    } else if (child->hasAppeared()) {
        willDisappear(child, true);
        didDisappear(child);
    }
}

void ScreenStack::willAppear(Screen* screen) {
    // The phase test makes a second call do nothing, so a child that has already heard the hook
    // does not hear it again from its parent.
    if (!screen || screen->phase() != Phase::Gone) return;
    screen->setPhase(Phase::Appearing);
    screen->viewWillAppear();
    emit hookRan(screen, Phase::Appearing);
    for (Screen* child : screen->shownChildScreens()) willAppear(child);
}

void ScreenStack::didAppear(Screen* screen) {
    if (!screen || screen->phase() != Phase::Appearing) return;
    screen->setPhase(Phase::Shown);
    screen->viewDidAppear();
    emit hookRan(screen, Phase::Shown);
    for (Screen* child : screen->shownChildScreens()) didAppear(child);
}

void ScreenStack::willDisappear(Screen* screen, bool leaves) {
    if (!screen || !screen->hasAppeared()) return;
    // The children shown when the change began hear it, whatever the hook does to them.
    const std::vector<Screen*> children = screen->shownChildScreens();
    screen->setPhase(Phase::Disappearing);
    // Set before the hook so it can tell a screen being removed (true) from one that is only being
    // covered (false).
    screen->setLeaving(leaves);
    screen->viewWillDisappear();
    emit hookRan(screen, Phase::Disappearing);
    for (Screen* child : children) willDisappear(child, leaves);
}

void ScreenStack::didDisappear(Screen* screen) {
    if (!screen || screen->phase() != Phase::Disappearing) return;
    std::vector<QPointer<Screen>> children;
    // Children are picked by phase, not by whether they are shown, since the screen may be hidden
    // by now; they are held weakly in case the hook destroys one.
    for (Screen* child : screen->childScreens())
        if (child->phase() == Phase::Disappearing) children.emplace_back(child);
    screen->viewDidDisappear();
    emit hookRan(screen, Phase::Gone);
    for (const QPointer<Screen>& child : children) didDisappear(child);
    // The phase changes last here: a listener of hookRan is told gone while phase() still answers
    // disappearing.
    screen->setPhase(Phase::Gone);
    screen->setLeaving(false);
}

void ScreenStack::resizeEvent(QResizeEvent*) {
    for (Entry& entry : entries_)
        if (entry.screen) entry.screen->setGeometry(rect());
}

void ScreenStack::takeKeyboard(Screen* screen) {
    // The keys (Esc, Tab) go to the screen on top, unless its own screen already holds them (a
    // screen that gave the focus to one of its controls as it appeared). The window's own focus
    // is asked, not the application's: while an alert is up the application's focus is in the
    // alert, and the focus a screen took meanwhile is the one the window gives back after it.
    const QWidget* focus = screen->window()->focusWidget();
    if (focus && (focus == screen || screen->isAncestorOf(focus))) return;
    screen->setFocus(Qt::OtherFocusReason);
}

}  // namespace app
