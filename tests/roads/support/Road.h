// A road test's app: the program started as its main() starts it (app::ApplicationWindow: the
// root screen in its window, the real render view and engine, the photo library over a picture
// folder), in a home of its own: a temporary folder holding the picture folder with a few tiny
// photographs, the settings, the data, cache and runtime folders, with the stand-in camera.
// Programs the app would start (openers, the mail composer) are recorded, not started. The look
// warm-up is not started (it only fills the program cache, and would take the cores the road
// needs).
//
// The user's hands: every press and release goes to the window at a point, and Qt delivers it to
// the widget under it (what lies over a control takes the click, as it would for a user); every
// key goes to the window, and so to the widget with the focus. Animations run in real time.
#pragma once

#include "app/ApplicationWindow.h"
#include "app/MoxelAppSettings.h"
#include "media/Image.h"
#include "tests/support/QtTestApp.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {
class MoxelEditViewController;
class MoxelViewController;
}  // namespace app
namespace library {
class PhotoCollectionView;
}
class QListView;

namespace ui {
class AnimatedImageView;
class AnimatedSnapshot;
class Screen;
}

namespace roads {

// A program start the app asked for, recorded instead of run.
struct ProgramStart {
    std::string program;
    std::vector<std::string> arguments;
};

struct RoadOptions {
    // What the command line names after the program (photographs by path, "quillora:" URLs,
    // --shortcut=...), as the user typed it; a relative path is taken from the home folder.
    std::vector<std::string> arguments;
    // The tiny photographs put into the picture folder before the start (photo-1.jpg, ..., each
    // 96 x 72, each a picture of its own).
    int photos = 2;
    // Changes the stored settings before the start (as a user who set them earlier).
    std::function<void(app::MoxelAppSettings&)> settings;
};

class Road {
public:
    explicit Road(RoadOptions options = {});
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // ---- what the road drives ----
    QMainWindow& window() { return app_->window(); }
    // The root screen and the edit screen, for the harness's read-backs below (and the few a road
    // makes of what no control shows).
    app::MoxelViewController& root() const { return app_->root(); }
    app::MoxelEditViewController& edit() const { return app_->edit(); }
    app::MoxelAppSettings& settings() const;
    // The home folder, the picture folder and the photographs put there.
    std::filesystem::path home() const;
    std::filesystem::path pictures() const;
    const std::vector<std::filesystem::path>& photos() const { return photos_; }
    // A photograph made for the road outside the picture folder (to be opened as a file).
    std::filesystem::path makePhoto(const QString& name, int width = 96, int height = 72) const;
    // The programs the app asked to start, in order.
    const std::vector<ProgramStart>& programStarts() const;

    // ---- finding what the user sees ----
    // The shown widget whose text (a button's or a label's), accessible name, tool tip or object
    // name (for a control without text) is `name`; when several are, the one the pointer reaches
    // at its centre (a button before a label: a caption names the icon beside it), else the last
    // made. Null when none is shown.
    QWidget* find(const QString& name) const;
    template <class W>
    W* find(const QString& name) const {
        return dynamic_cast<W*>(find(name));
    }
    // The first widget of that kind in the window, shown or not, for a view with neither text nor
    // name (the edit screen's page banner, which pages while it is hidden).
    template <class W>
    W* findOfKind() const {
        for (QWidget* w : const_cast<Road&>(*this).window().findChildren<QWidget*>())
            if (auto* found = dynamic_cast<W*>(w)) return found;
        return nullptr;
    }
    // Whether a widget of that name is shown.
    bool shows(const QString& name) const { return find(name) != nullptr; }
    // Until a widget of that name is shown and takes a press at its centre (nothing lies over
    // it); null after the time-out.
    QWidget* waitForShown(const QString& name, int timeoutMs = 10000);
    // Every shown widget with a text, accessible name or tool tip, as "Class 'objectName': text"
    // lines (for a road's failure message).
    QString shownTexts() const;
    // What lies under the window point (the widget a press there goes to).
    QWidget* under(QPoint windowPoint);
    QWidget* underCentreOf(const QWidget* widget);
    QPoint centreOf(const QWidget* widget);
    // The library's grid as the user sees it (its tiles, in order), and the centre of its tile
    // `row` in window points (the row's rectangle must be on screen).
    QListView* gridList() const;
    int gridCount() const;
    QPoint tileCentre(int row);
    // Whether the tile `row` is laid out and at least partly on screen.
    bool tileShown(int row) const;
    // The file names the grid's tiles show, in the grid's order.
    std::vector<std::string> gridFileNames() const;
    // The library's grid itself, for what only its own parts know (what a tile's thumbnail is).
    library::PhotoCollectionView* grid() const;
    // The screen on top of the app's screen stack, and its class name ("" when none).
    ui::Screen* topScreen() const;
    QString topScreenName() const;
    bool editOnTop() const;
    bool libraryOnTop() const;
    // Whether the screen stack is moving a screen now.
    bool screensMoving() const;
    // Whether that screen is on the stack (on top or under it).
    bool stacked(const QWidget* screen) const;
    // The launch screen has gone.
    bool launchScreenGone() const;
    // The edit screen on top with the picture it was given loaded (not necessarily drawn yet).
    bool editPictureLoaded() const;
    // The picture the edit screen was given (null when none).
    media::ImageRef editedPicture() const;

    // ---- the user's hands ----
    // Moves to the point, presses and releases there (as a user's click, delivered by the window).
    void clickAt(QPoint windowPoint, Qt::MouseButton button = Qt::LeftButton);
    // Clicks the centre of the widget (wherever it lies now). False when it is not shown.
    bool click(const QWidget* widget);
    // Clicks the centre of the shown widget of that name once it takes a press there
    // (waitForShown); false when none does within the time-out.
    bool click(const QString& name, int timeoutMs = 10000);
    void doubleClickAt(QPoint windowPoint);
    // A press at `from`, moves in `steps` along the line to `to` over `milliseconds`, a release.
    void drag(QPoint from, QPoint to, int steps = 12, int milliseconds = 240);
    // A wheel turn at the point (positive: away from the user), with modifiers (Ctrl zooms).
    void wheelAt(QPoint windowPoint, int degrees, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A key pressed and released, delivered to the window (the widget with the focus gets it); to
    // a modal dialog while one shows. With no menu or dialog over it, the window is made active
    // first, as the desktop's window manager makes it once they have gone.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types the text (Latin-1), key by key, as key() sends them.
    void type(const QString& text);
    // Runs `answer` with the next modal dialog once it shows (a dialog's own event loop holds the
    // road's click until it closes: the answer presses its keys and buttons meanwhile).
    void whenDialogShows(std::function<void(QWidget* dialog)> answer);
    // The widget with the keyboard's focus (null when none).
    QWidget* focus() const;
    // Where the focus is, and whether the window is the active one (for a failure message).
    std::string focusReport() const;
    // Tabs (Shift+Tab when `backwards`) until `target` has the focus; false after `limit` presses.
    bool tabTo(const QWidget* target, int limit = 40, bool backwards = false);

    // ---- waiting, in real time ----
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
    // Until no view animation runs and no animated picture stands in for a widget, twice in a row
    // 50 ms apart; false after the time-out.
    bool settle(int timeoutMs = 10000);
    // The animated pictures standing in for widgets now (shown or not).
    std::vector<ui::AnimatedSnapshot*> snapshots();
    // Until the screen stack moves no screen (animations within a screen may still run).
    bool waitForScreens(int timeoutMs = 10000) const;
    // The library shown (the launch screen gone) with its photographs in the grid.
    bool waitForLibrary(int timeoutMs = 30000);
    // The edit screen on top with its picture drawn as the animation picked shows it: the sequence
    // animating, or, for an animation that does not move (one frame, "Off"), as waitForStill.
    bool waitForDrawing(int timeoutMs = 60000);
    // The edit screen on top with the engine's frame shown still: a sequence installed, not
    // animating, and the frame on screen one of its frames (neither the picture as it is nor a
    // look's frames that were animating).
    bool waitForStill(int timeoutMs = 60000);

private:
    // The edit screen's output image view while its picture is loaded; null otherwise.
    ui::AnimatedImageView* editOutput();
    static bool stillShown(const ui::AnimatedImageView& output);
    // The window made active again when nothing stands over it (see key()).
    void giveBackActivation();
    struct Home;
    std::unique_ptr<Home> home_;
    std::vector<std::filesystem::path> photos_;
    std::unique_ptr<app::ApplicationWindow> app_;
};

// The files directly in a folder whose names end with `suffix` (".gif", ".mp4", ...), sorted.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, const std::string& suffix);
// Every file below a folder (its albums too), relative to it, sorted.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder);

}  // namespace roads
