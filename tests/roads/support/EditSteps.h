// Steps of the roads through the edit screen, each taken as a user takes it (a click on what the
// user sees, or keys alone), failing the test with what was on screen when a step cannot be taken.
// Wrap each in ASSERT_NO_FATAL_FAILURE.
#pragma once

#include "tests/roads/support/Road.h"

class QPushButton;

namespace roads {

// The library shown, then a click on the grid's tile `row`: the edit screen on top with the
// photograph drawn and still.
void openFromGrid(Road& road, int row = 0);
// The same with the keyboard alone: Tab to the grid, the arrows to tile `row`, Enter.
void openFromGridByKeys(Road& road, int row = 0);
// A click on the edit screen's Share once it takes clicks: the destination chooser shown, still.
void openShareChooser(Road& road);
// A click on a destination of the chooser ("Save", "Share"): for an animated picture the format
// chooser shown and its bounce over, answered; null for a still picture (which goes on at once).
QPushButton* chooseDestination(Road& road, const QString& destination);
// A click on the animation picker's tile `item` (0 is "Off"; the picker shown first with its
// button when it is closed): the picture drawn again and still.
void pickAnimation(Road& road, int item);
// Until a file ending with `suffix` is in `folder` (the picture folder when empty), and the screens
// still; answers the files there.
std::vector<std::filesystem::path> waitForFiles(Road& road, const std::string& suffix, std::size_t count = 1,
                                                std::filesystem::path folder = {});

}  // namespace roads
