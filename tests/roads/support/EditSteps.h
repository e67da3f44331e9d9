// Steps of the roads through the edit screen, each taken as a user takes it (a click on what the
// user sees, or keys alone), failing the test with what was on screen when a step cannot be taken.
// Wrap each in ASSERT_NO_FATAL_FAILURE.
#pragma once

#include "tests/roads/support/Road.h"

#include <QString>

#include <string>

class QPushButton;
namespace app {
class ShareSheet;
}

namespace roads {

// The names the roads find the edit screen's controls by: Back's and Share's text; the picture,
// the shade under the choosers, the choosers, the progress and the sheet have no text of their own.
inline const QString kBack = QStringLiteral("‹ Back");
inline const QString kShare = QStringLiteral("Share");
inline const QString kPicture = QStringLiteral("editGraphicsView");
inline const QString kSharePopover = QStringLiteral("editSharePopover");
inline const QString kDestinationChooser = QStringLiteral("editShareChooser");
inline const QString kFormatChooser = QStringLiteral("editShareFormats");
inline const QString kShareProgress = QStringLiteral("editShareProgress");
inline const QString kShareSheet = QStringLiteral("editShareSheet");

// What no control shows, read from the edit screen's share flow: the shares ended (cancelled or
// done) and completed so far, and whether a result is still being made off the main thread.
int endedShares(Road& road);
int completedShares(Road& road);
bool resultBeingMade(Road& road);

// What the screen shows now, for a failure message.
std::string onScreen(Road& road);

// The library shown, then a click on the grid's tile `row`: the edit screen on top with the
// photograph drawn and still.
void openFromGrid(Road& road, int row = 0);
// The same with the keyboard alone: Tab to the grid, the arrows to tile `row`, Enter.
void openFromGridByKeys(Road& road, int row = 0);
// The edit screen's Share, once shown (null after the time-out, failing the test).
QPushButton* shareButton(Road& road);
// Until Share takes clicks (its drawing there); false when it stays greyed for a minute.
bool shareTakesClicks(Road& road);
// A click on the edit screen's Share once it takes clicks: the destination chooser shown, still.
void openShareChooser(Road& road);
// A click on a destination of the chooser ("Save", "Share"): for an animated picture the format
// chooser shown and its bounce over, answered; null for a still picture (which goes on at once).
QPushButton* chooseDestination(Road& road, const QString& destination);
// A click on the animation picker's tile `item` (0 is "Off"; the picker shown first with its
// button when it is closed): the picture drawn again and still.
void pickAnimation(Road& road, int item);
// The share sheet on top (null when none shows).
app::ShareSheet* shownSheet(Road& road);
// Until the sheet shows its result's entries (within `limitMs`) and the user has seen them (a
// click just after they came is taken as aimed at the progress they replaced): the sheet, or null
// failing the test.
app::ShareSheet* waitForSheetEntries(Road& road, int limitMs);
// A click on the sheet's entry with that title: the share ended and the screens still.
void useSheetEntry(Road& road, const QString& title);
// Until a file ending with `suffix` is in `folder` (the picture folder when empty), and the screens
// still; answers the files there.
std::vector<std::filesystem::path> waitForFiles(Road& road, const std::string& suffix, std::size_t count = 1,
                                                std::filesystem::path folder = {});

}  // namespace roads
