// Fitting the main window into the screen with the window manager's frame counted; the window's
// desktop keys.
#pragma once

#include <QSize>

class QWidget;

namespace app {

// Until the window manager has framed `window` (its frame then differs from its client area),
// and once then, sizes the window so that its frame, not only its client area, fits the screen's
// available area (at most `preferred` as client size) and moves it inside that area if it sticks
// out. Gives up after a few seconds without a frame (no window manager: nothing to count).
void fitFrameToScreenOnceFramed(QWidget& window, QSize preferred);

// The desktop's keys of the main window: the platform's Quit (Ctrl+Q) ends the application and
// its Close (Ctrl+W) closes the window, from wherever the keyboard is in the application; Tab,
// Enter, Space and the arrows work its controls, with a focus ring (ui/KeyboardControls).
void installWindowKeys(QWidget& window);

// Brings the window to the front, as a later start of the program asks: shown, raised and given the
// keyboard; where a dialog of the window stands over it (an alert waiting for its answer), the
// newest such dialog is raised over it and takes the keyboard, since the window itself takes no key
// while the dialog is up.
void raiseWindow(QWidget& window);

}  // namespace app
