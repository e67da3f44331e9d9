// A screen: a widget with an appearance cycle. The one stack that shows screens (app/ScreenStack)
// calls the four hooks, each once per change and always in one order: the leaving screen's
// "will disappear", the arriving screen's "will appear", the transition, then the leaving
// screen's "did disappear" and the arriving screen's "did appear". A screen may hold child screens
// (a panel, the screen a navigation wraps); a child's hooks follow its parent's while it is shown.
//
// Screens never call their own hooks nor each other's: they ask their host to present or
// dismiss a screen, or to show or hide a child screen.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace ui {

class Screen;

// What shows screens and calls their hooks (the app's screen stack).
class ScreenHost {
public:
    // Runs a change's animation; `done` is called once when it has ended.
    using Transition = std::function<void(std::function<void()> done)>;

    virtual ~ScreenHost() = default;
    // Presents `screen` over the top screen.
    virtual void present(Screen* screen, Transition transition = {}) = 0;
    // Dismisses `screen` (a presented screen) with every screen above it.
    virtual void dismiss(Screen* screen, Transition transition = {}) = 0;
    // A child screen of `parent` was shown or hidden (Screen::setChildScreenShown).
    virtual void childScreenShown(Screen* parent, Screen* child, bool shown) = 0;
};

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);
    ~Screen() override;

    // ---- the appearance cycle (called by the host only) ----
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

    // Where the screen is in its cycle: gone (before "will appear" and after "did disappear"),
    // appearing, shown, disappearing.
    enum class Phase { Gone, Appearing, Shown, Disappearing };
    Phase phase() const { return phase_; }
    // From "will appear" to "will disappear".
    bool hasAppeared() const { return phase_ == Phase::Appearing || phase_ == Phase::Shown; }
    // During a disappearance: whether the screen leaves (is popped or dismissed) rather than being
    // covered by another.
    bool isLeaving() const { return leaving_; }
    // Asked when the user goes back from this screen (the bar's back action): a screen that
    // answers false stays where it is.
    virtual bool navigationViewShouldDisappear() const { return true; }

    // ---- child screens ----
    // Adds a child screen; it shows with this screen unless hidden through setChildScreenShown.
    void addChildScreen(Screen* child, bool shown = true);
    // Shows or hides a child screen (its widget too); the host calls its hooks when this screen
    // is on screen.
    void setChildScreenShown(Screen* child, bool shown);
    bool isChildScreenShown(const Screen* child) const;
    // The child screens shown now, in the order they were added; all of them.
    std::vector<Screen*> shownChildScreens() const;
    std::vector<Screen*> childScreens() const;

    // ---- the host ----
    // The host of this screen or, for a child screen, of its parent.
    ScreenHost* host() const;
    void setHost(ScreenHost* host) { host_ = host; }
    Screen* parentScreen() const { return parentScreen_; }

    // What only the host sets.
    void setPhase(Phase phase) { phase_ = phase; }
    void setLeaving(bool leaving) { leaving_ = leaving; }

private:
    struct Child {
        QPointer<Screen> screen;
        bool shown = true;
    };
    std::vector<Child> children_;
    ScreenHost* host_ = nullptr;
    QPointer<Screen> parentScreen_;
    Phase phase_ = Phase::Gone;
    bool leaving_ = false;
};

}  // namespace ui
