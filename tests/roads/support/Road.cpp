/*
 * Runs the whole application window inside a test, in a temporary home, and acts on it with mouse,
 * wheel and key events. The constructor prepares folders, environment, photographs, launcher and
 * settings before it makes the window, and the destructor takes the window down first. Names are
 * turned into widgets by find(), widgets into window points, and the points are pressed through
 * the native window, so whatever covers a widget gets its press. The waits poll the live widgets,
 * so a step acts, waits until the screens are still, and only then measures the next point.
 */
#include "tests/roads/support/Road.h"

#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/ScreenStack.h"
#include "app/EditImageLoader.h"
#include "app/SingleInstance.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "media/ProgramLauncher.h"
#include "render_view/GraphicsView.h"
#include "render_view/LineBoilSequence.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "ui/AnimatedImageView.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/Screen.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace roads {

namespace fs = std::filesystem;

namespace {

// Records every program start instead of running it; every desktop address is openable.
class RecordingLauncher : public media::ProgramLauncher {
public:
    // Answers true each time, so the caller goes on as it does after a program has started.
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override {
        starts.push_back({program, arguments});
        return true;
    }
    std::vector<ProgramStart> starts;
};

// A small photograph: a sky, a hill and a sun, different for each seed.
QImage photograph(int width, int height, int seed) {
    // The remainders by 5, 4 and 3 pick the colours and the sun's place, so the pattern comes
    // round after 60 seeds. Seed 7 gives remainders 2, 3 and 1: a top sky green of 210, a bottom
    // blue of 180, a hill red of 90 and the sun at 0.68 of the width.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(150, 190 + 10 * (seed % 5), 240));
    sky.setColorAt(1, QColor(40, 70, 120 + 20 * (seed % 4)));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60 + 30 * (seed % 3), 90, 40));
    p.drawEllipse(QPointF(width * 0.4, height * 1.05), width * 0.7, height * 0.45);
    p.setBrush(QColor(250, 220, 90));
    p.drawEllipse(QPointF(width * (0.6 + 0.08 * (seed % 3)), height * 0.3), height * 0.12, height * 0.12);
    // Ended by hand, since the painter would otherwise still be active on the image when it is
    // returned.
    p.end();
    return image;
}

// Other kinds of widget give an empty text and are found by their accessible name, tooltip or
// object name.
QString visibleText(const QWidget* w) {
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    return {};
}

}  // namespace

// Members are destroyed in reverse order, so the folder is removed only after the launcher and the
// instance are gone.
struct Road::Home {
    QTemporaryDir dir;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::unique_ptr<app::SingleInstance> instance;
    fs::path path(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
};

Road::Road(RoadOptions options) : home_(std::make_unique<Home>()) {
    EXPECT_TRUE(home_->dir.isValid());
    const fs::path home = this->home();
    for (const char* folder : {"Pictures", "config", "data", "cache", "runtime"}) fs::create_directories(home / folder);
    // The XDG rules want the runtime folder open to its owner alone. Replacing the permissions
    // sets exactly that, whatever the umask left.
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The environment belongs to the whole process, so each Road overwrites the one before. It has
    // to be in place before the command line and the settings path are worked out below.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    // An inherited value could name a picture folder outside the temporary home.
    unsetenv("XDG_PICTURES_DIR");
    setenv("QUILLORA_CAMERA", "stand-in", 1);
    // Numbered from 1, and the number is the seed as well. waitForLibrary() expects at least as
    // many tiles as photos_ holds.
    for (int i = 1; i <= options.photos; ++i) {
        const fs::path photo = pictures() / ("photo-" + std::to_string(i) + ".jpg");
        EXPECT_TRUE(photograph(96, 72, i).save(QString::fromStdString(photo.string()), "JPEG", 90));
        photos_.push_back(photo);
    }
    // Set for the whole process and before the window exists, so that starts made while it opens
    // are recorded too.
    media::setProgramLauncher(home_->launcher);

    // As main() does once no other program took the start.
    std::vector<QByteArray> arguments;
    for (const std::string& argument : options.arguments) arguments.emplace_back(argument.c_str());
    const app::CommandLine commandLine = app::parseCommandLine(arguments, home);
    home_->instance = std::make_unique<app::SingleInstance>();
    EXPECT_TRUE(home_->instance->listen());
    // The settings this start finds in its own home: a program loads its settings once, and a road
    // before this one in the same test program had a home of its own.
    app::MoxelAppSettings& settings = app::MoxelAppSettings::sharedInstance();
    // Assigned into the shared object instead of replacing it, so references to it stay good and
    // see the new values.
    settings = app::MoxelAppSettings(app::MoxelAppSettings::defaultSettingsPath());
    settings.loadSettings();
    // The test's changes come after loading, which could otherwise overwrite them, and before the
    // window is made with these settings.
    if (options.settings) options.settings(settings);
    app::installDesktopServices(*qApp, settings, {});
    app_ = std::make_unique<app::ApplicationWindow>(settings, commandLine.requests, app::bootClockNanoseconds(),
                                                    home_->instance.get(), nullptr);
    QApplication::setActiveWindow(&window());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
}

// The window goes first because it was given a plain pointer to the instance. The recording
// launcher is withdrawn last, so a program start made while the window closes is still only
// recorded.
Road::~Road() {
    app_.reset();
    home_->instance.reset();
    media::setProgramLauncher(nullptr);
}

app::MoxelAppSettings& Road::settings() const { return app::MoxelAppSettings::sharedInstance(); }
fs::path Road::home() const { return fs::path(home_->dir.path().toStdString()); }
fs::path Road::pictures() const { return home() / "Pictures"; }
const std::vector<ProgramStart>& Road::programStarts() const { return home_->launcher->starts; }

// A plain name lands in the home itself, beside the picture folder. No format is passed, so the
// name's suffix decides it, and the fixed seed gives the same picture each time for the same size.
fs::path Road::makePhoto(const QString& name, int width, int height) const {
    const fs::path photo = home() / name.toStdString();
    EXPECT_TRUE(photograph(width, height, 7).save(QString::fromStdString(photo.string())));
    return photo;
}

// Prefers, in this order, the first button whose centre takes a press, the first other match that
// is uncovered, and the last visible match even if something lies over it. With a label and a
// button both called Share and both uncovered, the button wins wherever it stands in the list. The
// text must match one of the four names exactly, and null means that no visible widget does.
QWidget* Road::find(const QString& text) const {
    QWidget* found = nullptr;
    QWidget* uncovered = nullptr;
    auto& self = const_cast<Road&>(*this);
    for (QWidget* w : self.window().findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (visibleText(w) != text && w->accessibleName() != text && w->toolTip() != text && w->objectName() != text)
            continue;
        found = w;
        if (self.underCentreOf(w) != w) continue;
        // A button named after its caption beside it is what a press on that name means.
        if (qobject_cast<QAbstractButton*>(w)) return w;
        if (!uncovered) uncovered = w;
    }
    return uncovered ? uncovered : found;
}

namespace {
// A press at the widget's centre reaches it: it lies there itself, or a part of it does (which
// passes on what it does not take), or, for a picture that lets the mouse through, what holds it
// and takes its presses.
bool takesPressAtCentre(Road& road, QWidget* widget) {
    QWidget* hit = road.underCentreOf(widget);
    // For a widget that takes the mouse itself the climb ends at once and `taker` stays the
    // widget.
    QWidget* taker = widget;
    while (taker && taker->testAttribute(Qt::WA_TransparentForMouseEvents)) taker = taker->parentWidget();
    return hit && (hit == widget || widget->isAncestorOf(hit) || hit == taker);
}
}  // namespace

QWidget* Road::waitForShown(const QString& name, int timeoutMs) {
    QWidget* target = nullptr;
    waitFor([&] { return (target = find(name)) && takesPressAtCentre(*this, target); }, timeoutMs);
    // After a time-out `target` may still be a covered widget. Testing again turns that into null,
    // which click() answers with false.
    return target && takesPressAtCentre(*this, target) ? target : nullptr;
}

QString Road::shownTexts() const {
    QStringList lines;
    for (QWidget* w : const_cast<Road&>(*this).window().findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        QStringList texts;
        // A button whose text and accessible name are both Save is listed with one Save, not two.
        for (const QString& t : {visibleText(w), w->accessibleName(), w->toolTip()})
            if (!t.isEmpty() && !texts.contains(t)) texts << t;
        if (texts.isEmpty()) continue;
        lines << QStringLiteral("%1 '%2': %3").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                                  texts.join(QStringLiteral(" / ")));
    }
    return lines.join(QLatin1Char('\n'));
}

QPoint Road::centreOf(const QWidget* widget) { return widget->mapTo(&window(), widget->rect().center()); }

// childAt() answers the innermost visible child at the point, or null where only the window itself
// lies.
QWidget* Road::under(QPoint windowPoint) { return window().childAt(windowPoint); }

// Climbs from the innermost child past parts that let the mouse through, but stops at `widget`, so
// that one which is itself transparent to the mouse can still be found there.
QWidget* Road::underCentreOf(const QWidget* widget) {
    QWidget* hit = under(centreOf(widget));
    // A press on a button's inner label or icon goes to the button.
    while (hit && hit != widget && hit->testAttribute(Qt::WA_TransparentForMouseEvents)) hit = hit->parentWidget();
    return hit;
}

library::PhotoCollectionView* Road::grid() const {
    return root().libraryScreen() ? root().libraryScreen()->photoCollectionView() : nullptr;
}

QListView* Road::gridList() const { return find<QListView>(QStringLiteral("photoCollection")); }

// No grid and an empty grid both count 0; gridList() tells them apart.
int Road::gridCount() const {
    const QListView* list = gridList();
    return list && list->model() ? list->model()->rowCount() : 0;
}

// Nothing is scrolled here: a row out of view gives a point outside the list's viewport, so ask
// tileShown() first when the row may be far down.
QPoint Road::tileCentre(int row) {
    QListView* list = gridList();
    EXPECT_TRUE(list) << "no grid shown";
    if (!list) return {};
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    return list->viewport()->mapTo(&window(), cell.center());
}

bool Road::tileShown(int row) const {
    const QListView* list = gridList();
    if (!list || row < 0 || row >= gridCount()) return false;
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    // A tile showing only an edge counts as shown, though its centre may lie outside the viewport.
    return cell.isValid() && cell.intersects(list->viewport()->rect());
}

std::vector<std::string> Road::gridFileNames() const {
    std::vector<std::string> names;
    const QListView* list = gridList();
    // Without a grid gridCount() is 0, so the loop never reaches through the null list.
    for (int row = 0; row < gridCount(); ++row)
        names.push_back(
            fs::path(list->model()->index(row, 0).data(Qt::DisplayRole).toString().toStdString()).filename().string());
    return names;
}

ui::Screen* Road::topScreen() const { return root().screenStack() ? root().screenStack()->top() : nullptr; }

QString Road::topScreenName() const {
    const ui::Screen* top = topScreen();
    return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
}

bool Road::editOnTop() const { return topScreen() == &edit(); }
// The first test keeps a missing top screen and a missing library from comparing as equal.
bool Road::libraryOnTop() const { return topScreen() && topScreen() == root().libraryScreen(); }
bool Road::screensMoving() const { return root().screenStack() && root().screenStack()->isTransitioning(); }
// A widget that is not a Screen cannot be on the stack, so the failed cast answers false.
bool Road::stacked(const QWidget* screen) const {
    const auto* asScreen = dynamic_cast<const ui::Screen*>(screen);
    return asScreen && root().screenStack() && root().screenStack()->contains(asScreen);
}
bool Road::launchScreenGone() const { return root().splashDidFinish(); }
bool Road::editPictureLoaded() const {
    return root().isEditScreenOnTop() && !edit().document().images().isLoadingImage();
}

media::ImageRef Road::editedPicture() const { return edit().document().images().fullSizeImage(); }

// Sent to the native window, so Qt itself finds the widget under the point. The move comes first,
// so the pointer is over the target before the press, and the release follows 40 ms later. The
// last line handles events already queued, but what the click sets off may take longer, hence the
// waits in the steps.
void Road::clickAt(QPoint windowPoint, Qt::MouseButton button) {
    QWindow* handle = window().windowHandle();
    QTest::mouseMove(handle, windowPoint);
    QTest::mousePress(handle, button, Qt::NoModifier, windowPoint);
    QTest::mouseRelease(handle, button, Qt::NoModifier, windowPoint, 40);
    QApplication::processEvents();
}

// True means only that a click was sent to the centre, not that this widget took it. Null or
// hidden widgets give false, which also covers a name that waitForShown() could not find.
bool Road::click(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    clickAt(centreOf(widget));
    return true;
}

bool Road::click(const QString& name, int timeoutMs) { return click(waitForShown(name, timeoutMs)); }

void Road::doubleClickAt(QPoint windowPoint) {
    QWindow* handle = window().windowHandle();
    QTest::mouseMove(handle, windowPoint);
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, windowPoint);
    QApplication::processEvents();
}

void Road::drag(QPoint from, QPoint to, int steps, int milliseconds) {
    QWindow* handle = window().windowHandle();
    QTest::mouseMove(handle, from);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    // At least one step, since the count divides both the way and the time below.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Measured from the start each time, so rounding does not add up and the last step lands
        // exactly on `to`. From x 0 to 100 in 4 steps the pointer passes 25, 50, 75 and 100; with
        // 200 milliseconds each move takes 50.
        const QPoint at = from + (to - from) * i / steps;
        QTest::mouseMove(handle, at, milliseconds / steps);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to, 16);
    QApplication::processEvents();
}

void Road::wheelAt(QPoint windowPoint, int degrees, Qt::KeyboardModifiers modifiers) {
    QWindow* handle = window().windowHandle();
    QTest::mouseMove(handle, windowPoint);
    // Delivered as the window system's wheel turn is: to the widget under the pointer, then to each
    // parent in turn while the one before ignores it (Qt passes on only a turn that came from the
    // window system, so the road passes it on itself), at the point in each widget's own frame.
    const QPointF global = handle->mapToGlobal(QPointF(windowPoint));
    for (QWidget* target = under(windowPoint); target; target = target->parentWidget()) {
        // Qt counts wheel angles in eighths of a degree, so 15 degrees become 120, one notch of a
        // common mouse wheel.
        QWheelEvent event(QPointF(target->mapFrom(&window(), windowPoint)), global, QPoint(), QPoint(0, degrees * 8),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        if (event.isAccepted() || target->isWindow() || target->testAttribute(Qt::WA_NoMousePropagation)) break;
    }
    QApplication::processEvents();
}

namespace {
// An open modal dialog blocks input to the main window, so keys have to go to the dialog's own
// window.
QWindow* keyWindow(QMainWindow& main) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->windowHandle() ? modal->windowHandle() : main.windowHandle();
}
}  // namespace

// Made for failure messages: a list with the focus in an inactive window reads like "QListView
// 'photoCollection'; the window is not active (active: none)".
std::string Road::focusReport() const {
    const QWidget* focused = focus();
    std::string report = focused ? std::string(focused->metaObject()->className()) + " '" +
                                       focused->objectName().toStdString() + "'"
                                 : std::string("nothing");
    const QWidget* active = QApplication::activeWindow();
    if (active != &const_cast<Road&>(*this).window())
        report += std::string("; the window is not active (active: ") +
                  (active ? active->metaObject()->className() : "none") + ")";
    return report;
}

void Road::giveBackActivation() {
    // The desktop's window manager hands the activation back to the window once a menu or a dialog
    // over it has gone. The offscreen platform has none: when a menu chosen from by keys closes, it
    // can leave no window active (its late news of the menu's window going, on a loaded machine),
    // and then no widget has the focus and Tab goes nowhere.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
    if (QApplication::activeWindow() == &window()) return;
    QApplication::setActiveWindow(&window());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window())) << "the window never became active again";
}

void Road::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    giveBackActivation();
    QTest::keyClick(keyWindow(window()), key, modifiers);
    QApplication::processEvents();
}

// For Latin-1 text only, as toLatin1() gives 0 for any other character. The receiving window is
// looked up for each character, so a dialog opened by one of them gets the rest.
void Road::type(const QString& text) {
    giveBackActivation();
    for (const QChar c : text) QTest::keyClick(keyWindow(window()), c.toLatin1());
    QApplication::processEvents();
}

// Call this before the step that opens the dialog: a dialog run with exec() holds up its caller,
// while the timer goes on firing in the dialog's own event loop. It answers one dialog only. If
// none ever shows, the timer goes with the window that owns it.
void Road::whenDialogShows(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(&window());
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) return;
        // Stopped before answering, because the answer may run events itself and a further tick
        // would answer the same dialog twice. The timer is deleted later, not now, since this
        // function is stored in its connection.
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start();
}

QWidget* Road::focus() const { return QApplication::focusWidget(); }

// Sends at most `limit` keys and none when the target has the focus already. The check after the
// loop counts the focus that the last key brought. Backwards uses Backtab with Shift, as a
// keyboard sends it.
bool Road::tabTo(const QWidget* target, int limit, bool backwards) {
    giveBackActivation();
    for (int i = 0; i < limit; ++i) {
        if (focus() == target) return true;
        key(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return focus() == target;
}

bool Road::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return quillora_test::waitFor(condition, timeoutMs);
}

std::vector<ui::AnimatedSnapshot*> Road::snapshots() {
    // The helper class has no meta-object of its own: found by its C++ type.
    std::vector<ui::AnimatedSnapshot*> found;
    for (QWidget* w : window().findChildren<QWidget*>())
        if (auto* snapshot = dynamic_cast<ui::AnimatedSnapshot*>(w)) found.push_back(snapshot);
    return found;
}

// Still means three things at once: no view animation running, no visible snapshot standing in for
// a widget, and no screen transition. The screens can only be measured or clicked reliably after
// that.
bool Road::settle(int timeoutMs) {
    auto still = [this] {
        for (ui::ViewAnimation* animation : window().findChildren<ui::ViewAnimation*>())
            if (animation->state() == QAbstractAnimation::Running) return false;
        // (One at opacity 0 shows nothing: it keeps a faded-out widget hidden.)
        for (ui::AnimatedSnapshot* snapshot : snapshots())
            if (snapshot->isVisible() && snapshot->opacity() > 0) return false;
        // A window without a screen stack has no transition to wait for.
        return !root().screenStack() || !root().screenStack()->isTransitioning();
    };
    // Still now and still a moment later.
    const bool settled = waitFor(
        [&] {
            if (!still()) return false;
            // One animation may start another as it ends, and a single look could fall in the gap
            // between them. The pause gives the next one time to start.
            QTest::qWait(50);
            return still();
        },
        timeoutMs);
    // A running animation or a snapshot left over fails the test right here, even when the caller
    // ignores the false answer.
    if (!settled) {
        // Say what kept moving.
        for (ui::ViewAnimation* animation : window().findChildren<ui::ViewAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                ADD_FAILURE() << "still running: an animation of " << animation->parent()->metaObject()->className()
                              << " '" << animation->parent()->objectName().toStdString() << "'";
        for (ui::AnimatedSnapshot* snapshot : snapshots())
            if (snapshot->isVisible() && snapshot->opacity() > 0)
                ADD_FAILURE() << "still standing in: the picture over " << snapshot->parentWidget()->metaObject()->className()
                              << " '" << snapshot->parentWidget()->objectName().toStdString() << "' opacity " << snapshot->opacity()
                              << " scale " << snapshot->scale().x() << "," << snapshot->scale().y() << " translation "
                              << snapshot->translation().x() << "," << snapshot->translation().y();
    }
    return settled;
}

// Looks at the screen stack alone, so widgets may still be moving when it answers, unlike after
// settle(). The stack must exist.
bool Road::waitForScreens(int timeoutMs) const {
    return waitFor([&] { return !root().screenStack()->isTransitioning(); }, timeoutMs);
}

// More tiles than photographs are accepted, as a test may add pictures of its own. A Road with no
// photographs is content with an empty grid.
bool Road::waitForLibrary(int timeoutMs) {
    return waitFor(
        [&] { return launchScreenGone() && gridList() && gridCount() >= static_cast<int>(photos_.size()); },
        timeoutMs);
}

// Null while the edit screen is not on top or its picture is loading. The waits below take that as
// not yet and ask again.
ui::AnimatedImageView* Road::editOutput() {
    if (!editPictureLoaded()) return nullptr;
    auto* picture = find<render_view::GraphicsContentView>(QStringLiteral("editGraphicsView"));
    return picture ? picture->graphicsView()->outputWidget() : nullptr;
}

// What counts as drawn depends on the sequence: one that animates must be running, any other must
// show one of its frames. Waiting for movement alone would time out on a still picture.
bool Road::waitForDrawing(int timeoutMs) {
    return waitFor(
        [&] {
            ui::AnimatedImageView* output = editOutput();
            if (!output) return false;
            // A sequence of one frame (or frozen) is shown still: it never animates.
            if (!edit().renderView().lineBoil().squiggleHasAnimation()) return stillShown(*output);
            return output->isAnimating();
        },
        timeoutMs);
}

// Unlike waitForDrawing(), this does not ask whether the sequence could animate: a picture with
// many frames passes only once it has stopped on one.
bool Road::waitForStill(int timeoutMs) {
    return waitFor(
        [&] {
            ui::AnimatedImageView* output = editOutput();
            return output && stillShown(*output);
        },
        timeoutMs);
}

// Not animating is not enough, since a view with nothing drawn yet does not animate either. The
// shown image must equal one of the frames, compared by content, so a copy counts too.
bool Road::stillShown(const ui::AnimatedImageView& output) {
    if (output.isAnimating() || output.animationImages().isEmpty()) return false;
    const QImage shown = output.shownImage();
    if (shown.isNull()) return false;
    for (const QImage& frame : output.animationImages())
        if (frame == shown) return true;
    return false;
}

// A folder that cannot be opened gives an empty list instead of an exception, so a wait can poll
// for one that is not there yet. An empty suffix matches every regular file.
std::vector<fs::path> filesIn(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length is tested first, because a name shorter than the suffix would make the
        // unsigned subtraction wrap. For a.gif and .gif the comparison starts at 1.
        if (entry.is_regular_file(error) && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting gives tests a list they can compare.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<fs::path> filesBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    // Paths are kept relative to `folder`, so the random name of the temporary home stays out of
    // what a test compares. Folders themselves are not listed, only the files in them.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file(error)) found.push_back(fs::relative(entry.path(), folder, error));
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace roads
