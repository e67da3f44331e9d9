// The keyboard's stand-in for a tap: which keys press a focused button or a control that paints
// itself (Enter as well as Space; not with Ctrl, not while disabled), and the focus ring that
// shows around the focused control only while the keyboard is in use.
#include "ui/KeyboardControls.h"

#include "tests/ui/support/UiTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Window {
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Button"), &window);
    QWidget* painted = new QWidget(&window);
    int clicks = 0, taps = 0;
    Window() {
        window.resize(300, 200);
        button->setGeometry(10, 10, 100, 30);
        painted->setGeometry(10, 60, 100, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        ui::makeKeyboardTappable(painted, [this] { ++taps; });
        ui::installKeyboardControls(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(KeyboardControls, EnterOrSpacePressesTheFocusedControl) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        int presses;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, true, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, true, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, true, 0},
        {"Return, disabled", Qt::Key_Return, Qt::NoModifier, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.button->setEnabled(c.enabled);
        w.painted->setEnabled(c.enabled);
        w.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.button, c.key, c.modifiers);
        // A button's press shows for a moment before it clicks.
        QTest::qWait(c.presses ? 0 : 50);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.clicks == c.presses; }, 1000)) << w.clicks;
        w.painted->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.painted, c.key, c.modifiers);
        EXPECT_EQ(w.taps, c.presses);
    }
}

TEST(KeyboardControls, TheRingFollowsTheKeyboardsFocusAndGoesWithTheMouse) {
    Window w;
    QWidget* ring = ui::focusRingOf(&w.window);
    ASSERT_TRUE(ring);
    // Tab reaches the control that paints itself, and the ring goes around it.
    w.button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.button, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.painted);
    ASSERT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(w.painted->geometry()));
    // It moves with the control.
    w.painted->move(120, 120);
    EXPECT_TRUE(ring->geometry().contains(w.painted->geometry()));
    // A click puts it away; a key brings it back.
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_FALSE(ring->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(ring->isVisible());
    // A widget that takes the focus but is no Tab stop gets none.
    w.window.setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(ring->isVisible());
}

}  // namespace
