// What the screen tests share: a QApplication for the whole program, waiting on the event loop,
// and a short movie written through our movie writer.
#pragma once

#include <filesystem>
#include <functional>

namespace library::test {

// Turns the event loop until the condition holds; false after the time-out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
// A w x h movie of `frames` frames at `fps`, its colour moving from frame to frame.
bool makeMovie(const std::filesystem::path& path, int w, int h, int frames, int fps);

}  // namespace library::test
