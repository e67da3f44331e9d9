// The one stack of screens: the library at the bottom, screens pushed over it (the edit screen)
// and screens presented over those (the camera, the settings, the crop screen). It alone calls
// the screens' appearance hooks (ui/Screen.h), once per change, in one order:
//   leaving "will disappear", arriving "will appear", the transition,
//   leaving "did disappear", arriving "did appear";
// a shown child screen hears each hook right after its parent. A change asked for while a
// transition runs waits for it to end and then runs, so a dismissal during a presentation ends
// the presentation first.
#pragma once

#include "ui/Screen.h"
#include "ui/ScreenTransitions.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <vector>

namespace app {

class ScreenStack : public QWidget, public ui::ScreenHost {
    Q_OBJECT
public:
    explicit ScreenStack(QWidget* parent = nullptr);
    ~ScreenStack() override;

    // The bottom screen, once; it appears at once.
    void setRoot(ui::Screen* root);
    // Pushes `screen` over the top (a screen already in the stack is not pushed again).
    void push(ui::Screen* screen, Transition transition = {});
    // Pops the top screen when it was pushed and is not the root.
    void pop(Transition transition = {});
    // The user's way back from the top pushed screen: nothing moves when that screen vetoes it
    // (navigationViewShouldDisappear answers false); otherwise it is popped. Answers whether the
    // pop was asked for.
    bool navigateBack(Transition transition = {});
    void present(ui::Screen* screen, Transition transition = {}) override;
    void dismiss(ui::Screen* screen, Transition transition = {}) override;
    // Dismisses every presented screen (the lowest one with all above it).
    void dismissPresented(Transition transition = {});
    void childScreenShown(ui::Screen* parent, ui::Screen* child, bool shown) override;

    ui::Screen* top() const;
    bool contains(const ui::Screen* screen) const;
    // The topmost screen that was pushed (or the root): what is under the presented ones.
    ui::Screen* topPushed() const;
    bool isTransitioning() const { return running_; }
    // A transition that one of the toolkit's animators plays over this stack, from the screen
    // leaving to the one arriving; the arriving screen fills the stack when it ends.
    Transition animated(std::shared_ptr<ui::TransitionAnimationController> animator);

signals:
    // A screen's hook has run; `phase` is where it is now (appearing after "will appear", shown
    // after "did appear", disappearing, gone).
    void hookRan(ui::Screen* screen, ui::Screen::Phase phase);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    enum class Op { Push, Pop, Present, Dismiss };
    struct Entry {
        QPointer<ui::Screen> screen;
        bool presented = false;
    };
    struct Change {
        Op op;
        QPointer<ui::Screen> screen;
        Transition transition;
    };
    void request(Change change);
    void runNext();
    void run(const Change& change);
    void adopt(ui::Screen* screen);
    void prune();
    // Runs the hooks around `transition`; `removed` are hidden once it has ended.
    void transit(ui::Screen* leaving, ui::Screen* arriving, bool leaves, const Transition& transition,
                 std::vector<QPointer<ui::Screen>> removed);

    // Gives the keyboard to the screen now on top.
    void takeKeyboard(ui::Screen* screen);
    void willAppear(ui::Screen* screen);
    void didAppear(ui::Screen* screen);
    void willDisappear(ui::Screen* screen, bool leaves);
    void didDisappear(ui::Screen* screen);

    std::vector<Entry> entries_;
    std::deque<Change> waiting_;
    // The screens of the transition under way, for the animators.
    QPointer<ui::Screen> transitionFrom_, transitionTo_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
