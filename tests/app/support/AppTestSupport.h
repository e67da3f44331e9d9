// Shared by the app tests: one QApplication for the program, a private temporary folder, and
// waiting for the event loop.
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include "tests/support/QtTestApp.h"

namespace apptest {

// Runs the event loop until the condition holds or the time-out passes; answers the condition.
using quillora_test::waitFor;
using quillora_test::pauseFor;

}  // namespace apptest
