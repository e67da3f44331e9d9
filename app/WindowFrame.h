// Fitting the main window into the screen with the window manager's frame counted.
#pragma once

#include <QSize>

class QWidget;

namespace app {

// Until the window manager has framed `window` (its frame then differs from its client area),
// and once then, sizes the window so that its frame, not only its client area, fits the screen's
// available area (at most `preferred` as client size) and moves it inside that area if it sticks
// out. Gives up after a few seconds without a frame (no window manager: nothing to count).
void fitFrameToScreenOnceFramed(QWidget& window, QSize preferred);

}  // namespace app
