// Shared by the app tests: one QApplication for the program, a private temporary folder, and
// waiting for the event loop.
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace apptest {

// Runs the event loop until the condition holds or the time-out passes; answers the condition.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

}  // namespace apptest
