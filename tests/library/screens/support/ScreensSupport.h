// What the screen tests share: a QApplication for the whole program and waiting on the event loop.
#pragma once

#include <filesystem>
#include <functional>

namespace library::test {

// Turns the event loop until the condition holds; false after the time-out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

}  // namespace library::test
