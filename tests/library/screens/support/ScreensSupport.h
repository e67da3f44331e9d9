// What the screen tests share: a QApplication for the whole program and waiting on the event loop.
#pragma once

#include <filesystem>
#include <functional>

#include "tests/support/QtTestApp.h"

namespace library::test {

// Turns the event loop until the condition holds; false after the time-out.
using quillora_test::waitFor;

}  // namespace library::test
