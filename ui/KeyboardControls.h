// The desktop's keyboard stand-in for a tap: Tab reaches every control, with a visible focus mark
// while the keyboard is in use; Enter or Space presses the focused control; an item view's arrow
// keys move its current item and Enter or Space opens it, as a tap on it does.
//
// One object does it for the whole application (installKeyboardControls): it draws the focus ring
// over the window around the focused control, presses buttons with Enter as well as Space, and
// opens an item view's current item. Controls that paint themselves and take a tap get the same
// keys through makeKeyboardTappable; views that mark their focused part themselves (a grid's
// current cell) say so with setDrawsOwnFocusMark and draw it with drawFocusRing.
#pragma once

#include <QRectF>

#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QPainter;
class QWidget;

namespace ui {

// Enter, Return or Space without Ctrl, Alt or Meta: what presses a focused control.
bool isActivationKey(const QKeyEvent* event);
// Whether focus marks show: the keyboard, not the mouse, was used last.
bool keyboardFocusShown();
// The focus mark: a light ring with a dark edge (visible over dark bars and light pictures),
// drawn just inside `rect`.
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius = 6);

// A widget that only draws the focus ring over its whole rectangle, hidden at first and
// transparent for the mouse, named "focusMark": the mark a view moves over its focused part.
QWidget* makeFocusMark(QWidget* parent);

// Makes `widget` reachable with Tab and runs `tap` when Enter or Space is pressed on it.
void makeKeyboardTappable(QWidget* widget, std::function<void()> tap);
// Esc pressed within `scope` (and not taken by the control in focus) presses `button` while it is
// shown and enabled: a screen's Back, Cancel or Done.
void pressOnEscape(QWidget* scope, QAbstractButton* button);
// Tab within a group that keeps the keyboard (a sheet, a chooser): the focus goes from the widget
// in focus to the next of `stops` (the previous with `forward` false), round from the last to the
// first; from outside them to the first (the last); with no stops to `whenNone`.
void moveFocusAmong(const std::vector<QWidget*>& stops, QWidget* whenNone, bool forward);
// The ring is not drawn around `widget`: it marks its focused part itself.
void setDrawsOwnFocusMark(QWidget* widget);

// Installs the application's keyboard handling once (later calls only add the ring to `window`).
void installKeyboardControls(QWidget* window);
// The ring's widget over `window` (null before installKeyboardControls): where it is and whether
// it shows.
QWidget* focusRingOf(const QWidget* window);

}  // namespace ui
