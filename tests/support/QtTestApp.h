// What the widget tests share: one QApplication for the whole test program (made before the
// first test) and waiting on the event loop. A folder's support library compiles QtTestApp.cpp
// into itself (an object library, so the QApplication's set-up is always linked).
#pragma once

#include <functional>

namespace quillora_test {

// Turns the event loop until the condition holds; false after the time-out. The time-out is what
// the wait may take on a quiet machine: it is stretched for a busy one (four times the cores'
// worth of work beside the test) and for the sanitizer builds, whose code runs several times
// slower, and capped below ctest's limit so that the failure is reported as this wait's.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Turns the event loop for a fixed while, for the steps of a gesture; never stretched.
void pauseFor(int ms);

// From the start of the first test on, every Qt warning fails the test that runs (a screen test
// asks for it at namespace scope: `const bool kStrict = quillora_test::failOnQtWarnings();`).
// (tests/support/QtWarnings.h).
bool failOnQtWarnings();

}  // namespace quillora_test
