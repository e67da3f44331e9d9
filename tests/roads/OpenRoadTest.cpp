// Road 1, opening: a photograph named on the command line, an example of the library's header, one
// a second start of the program hands over, and on the edit screen an animation and a look picked
// from their strips, a swipe over the wave (by mouse and by keys), swipes over the picture and a zoom.
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/Road.h"

#include "app/EditPickers.h"
#include "app/EditWaveBinding.h"
#include "app/LaunchRequests.h"
#include "app/SingleInstance.h"
#include "foundation/AppConstants.h"
#include "app/MoxelEditViewController.h"
#include "app/screens/StyleCollectionView.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "media/ImageFiles.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentTarget.h"
#include "render_view/GraphicsView.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "ui/ButtonView.h"
#include "ui/ContentView.h"
#include "ui/PageDisplayView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using roads::Road;

TEST(OpenRoad, APhotoNamedOnTheCommandLineOpensInTheEditScreenAfterTheLaunchScreen) {
    roads::RoadOptions options;
    options.arguments = {"Pictures/photo-1.jpg"};  // taken from the home folder, the start's folder
    Road road(options);
    ASSERT_TRUE(road.waitForDrawing()) << road.topScreenName().toStdString();
    EXPECT_TRUE(road.editOnTop());
    EXPECT_TRUE(road.launchScreenGone());
    ASSERT_TRUE(road.settle());
    // Back goes to the library, which holds the photograph.
    ASSERT_TRUE(road.click(roads::kBack));
    EXPECT_TRUE(road.waitForLibrary());
}

TEST(OpenRoad, AnExampleClickedInTheLibrarysHeaderOpensInTheEditScreen) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const QString first = library::PhotoCollectionViewHeader::exampleNames().front();
    ASSERT_TRUE(road.click(first)) << "the header shows no " << first.toStdString();
    // The example is a full photograph: its drawing is the render view's to prove; the road ends
    // with the picture loaded on the edit screen.
    ASSERT_TRUE(road.waitFor([&] { return road.editPictureLoaded(); }, 30000)) << road.topScreenName().toStdString();
    EXPECT_TRUE(road.editOnTop());
}

TEST(OpenRoad, ASecondStartHandsItsPhotoToTheRunningProgram) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path outside = road.makePhoto(QStringLiteral("outside.png"));
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(road.home().string()));
    second.start(QStringLiteral(QUILLORA_PROGRAM), {QString::fromStdString(outside.string())});
    ASSERT_TRUE(road.waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(road.waitForDrawing()) << road.topScreenName().toStdString();
    EXPECT_TRUE(road.editOnTop());
}

// Whether a start of the program has passed its entry, where it took the moment it was made: the
// launcher, which reads it first thing, has replaced itself by the application, or it has ended.
bool pastItsEntry(const QProcess& start) {
    if (start.state() == QProcess::NotRunning) return true;
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(start.processId()));
    return executable.isEmpty() || executable.endsWith(QStringLiteral("/quillora-app"));
}

// A second start of the program, from the home folder, with `arguments`; `before` comes first on
// its command line (a program that starts it).
std::unique_ptr<QProcess> secondStart(const Road& road, const QStringList& arguments, QStringList before = {}) {
    auto start = std::make_unique<QProcess>();
    start->setWorkingDirectory(QString::fromStdString(road.home().string()));
    start->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    before << QStringLiteral(QUILLORA_PROGRAM) << arguments;
    start->start(before.takeFirst(), before);
    return start;
}

bool ended(Road& road, QProcess& start, int timeoutMs = 60000) {
    return road.waitFor([&] { return start.state() == QProcess::NotRunning; }, timeoutMs);
}

// Until the picture on the edit screen is `width` wide, and still is once the screens are still.
bool shownAndKept(Road& road, int width) {
    auto shown = [&] {
        const media::ImageRef picture = road.editedPicture();
        return picture && picture->pixelWidth() == width;
    };
    return road.waitFor(shown, 60000) && road.settle() && shown() && road.editOnTop();
}

// A burst of second starts, one right after another, reach the running program in whatever order
// they come up in; the photo that opens, and stays, is that of the start made last.
TEST(OpenRoad, ABurstOfSecondStartsOpensThePhotoOfTheStartMadeLast) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    std::vector<fs::path> earlier;
    for (int i = 0; i < 4; ++i) earlier.push_back(road.makePhoto(QStringLiteral("early-%1.png").arg(i), 96, 72));
    const fs::path last = road.makePhoto(QStringLiteral("last.png"), 144, 72);
    std::vector<std::unique_ptr<QProcess>> starts;
    auto launch = [&](const fs::path& photo) {
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->setWorkingDirectory(QString::fromStdString(road.home().string()));
        starts.back()->start(QStringLiteral(QUILLORA_PROGRAM), {QString::fromStdString(photo.string())});
        return starts.back()->waitForStarted(30000);
    };
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(launch(earlier[static_cast<std::size_t>(i % 4)]));
    // The last is made once the others have taken their moments (most of them are still on their
    // way to the running program then).
    for (const auto& start : starts) ASSERT_TRUE(road.waitFor([&] { return pastItsEntry(*start); }, 60000));
    ASSERT_TRUE(launch(last));
    for (const auto& start : starts) {
        ASSERT_TRUE(road.waitFor([&] { return start->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(start->exitCode(), 0) << start->readAllStandardError().toStdString();
    }
    ASSERT_TRUE(road.waitForDrawing()) << road.topScreenName().toStdString();
    auto lastShown = [&] {
        const media::ImageRef picture = road.editedPicture();
        return picture && picture->pixelWidth() == 144;
    };
    ASSERT_TRUE(road.waitFor(lastShown, 30000));
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(lastShown());
    EXPECT_TRUE(road.editOnTop());
}

// A user's shell runs two starts two seconds apart; its last command replaces the shell by an exec,
// so that start's process began before the first start's did. The photo of the start made last opens.
TEST(OpenRoad, TwoStartsOfAShellOpenThePhotoOfTheStartMadeLast) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path first = road.makePhoto(QStringLiteral("storm.png"), 96, 72);
    const fs::path last = road.makePhoto(QStringLiteral("ladybird.png"), 144, 72);
    QProcess shell;
    shell.setWorkingDirectory(QString::fromStdString(road.home().string()));
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString program = QStringLiteral("'" QUILLORA_PROGRAM "'");
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("%1 '%2'; sleep 2; %1 '%3'")
                                           .arg(program, QString::fromStdString(first.string()),
                                                QString::fromStdString(last.string()))});
    ASSERT_TRUE(ended(road, shell));
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shownAndKept(road, 144)) << road.topScreenName().toStdString();
}

// A start that names nothing (it raises the window) is made after a start naming a photo and
// reaches the running program first: the photo opens all the same.
TEST(OpenRoad, ARaiseMadeLaterAndArrivingFirstLeavesTheEarlierPhotoToOpen) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path photo = road.makePhoto(QStringLiteral("meadow.png"), 144, 72);
    const std::unique_ptr<QProcess> withPhoto = secondStart(road, {QString::fromStdString(photo.string())});
    ASSERT_TRUE(withPhoto->waitForStarted(30000));
    // Held once it has taken its moment, before it reaches the running program (it loads the
    // platform before it connects); the raise is made and delivered meanwhile.
    ASSERT_TRUE(road.waitFor([&] { return pastItsEntry(*withPhoto); }, 60000));
    ASSERT_EQ(::kill(static_cast<pid_t>(withPhoto->processId()), SIGSTOP), 0);
    // The launch over: the library up behind the alert and the program taking input.
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(
        road.waitFor([] { return !foundation::ApplicationUtility::isIgnoringInteractionEvents(); }, 30000));
    const std::unique_ptr<QProcess> raise = secondStart(road, {});
    const bool raised = ended(road, *raise);
    ::kill(static_cast<pid_t>(withPhoto->processId()), SIGCONT);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raise->exitCode(), 0);
    ASSERT_TRUE(ended(road, *withPhoto));
    EXPECT_EQ(withPhoto->exitCode(), 0);
    EXPECT_TRUE(shownAndKept(road, 144)) << road.topScreenName().toStdString();
}

// A start held between its entry and its hand-over (a slow start-up, a start stopped in its
// terminal) keeps the moment it entered at: a start made after it that hands over first is the one
// whose photo opens, and stays.
TEST(OpenRoad, AStartHeldBeforeItsHandOverGivesWayToOneMadeAfterIt) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path early = road.makePhoto(QStringLiteral("early.png"), 96, 72);
    const fs::path later = road.makePhoto(QStringLiteral("later.png"), 144, 72);
    // The slow start-up: Qt's start reads its logging rules from a pipe that gives them only when
    // the road lets it (its open waits for the road's end, its read for the end's close).
    const fs::path rules = road.home() / "slow-rules";
    ASSERT_EQ(::mkfifo(rules.c_str(), 0600), 0);
    auto first = std::make_unique<QProcess>();
    first->setWorkingDirectory(QString::fromStdString(road.home().string()));
    first->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_CONF"), QString::fromStdString(rules.string()));
    first->setProcessEnvironment(environment);
    first->start(QStringLiteral(QUILLORA_PROGRAM), {QString::fromStdString(early.string())});
    ASSERT_TRUE(first->waitForStarted(30000));
    int writer = -1;
    ASSERT_TRUE(road.waitFor(
        [&] { return (writer = ::open(rules.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, 60000))
        << "the start never reached its logging rules";
    // Held past its entry; the later start is made and handed over meanwhile.
    const std::unique_ptr<QProcess> after = secondStart(road, {QString::fromStdString(later.string())});
    const bool handed = ended(road, *after);
    const bool shown = handed && shownAndKept(road, 144);
    ::close(writer);
    ASSERT_TRUE(handed);
    EXPECT_EQ(after->exitCode(), 0);
    EXPECT_TRUE(shown) << road.topScreenName().toStdString();
    ASSERT_TRUE(ended(road, *first));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(
        road.waitFor([&] { return road.editedPicture() && road.editedPicture()->pixelWidth() == 96; }, 3000))
        << "the start held before its hand-over opened over the one made after it";
    EXPECT_TRUE(shownAndKept(road, 144));
}

// A start made long before it reaches the running program (stopped for minutes, a suspend between)
// keeps its place too: it gives way to the start made after it.
TEST(OpenRoad, AStartMadeLongBeforeItsHandOverGivesWayToOneMadeAfterIt) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path early = road.makePhoto(QStringLiteral("early.png"), 96, 72);
    const fs::path later = road.makePhoto(QStringLiteral("later.png"), 144, 72);
    // The moment the held start entered at: two minutes before now.
    app::StartMoment made = app::StartMoment::now();
    ASSERT_GT(made.nanoseconds, 120'000'000'000ull) << "the machine has been up for too short";
    made.nanoseconds -= 120'000'000'000ull;
    const std::unique_ptr<QProcess> after = secondStart(road, {QString::fromStdString(later.string())});
    ASSERT_TRUE(ended(road, *after));
    ASSERT_TRUE(shownAndKept(road, 144));
    QLocalSocket held;
    held.connectToServer(app::SingleInstance::defaultServerName());
    ASSERT_TRUE(held.waitForConnected(10000));
    held.write("quillora-requests 2\n" + made.toLine() + "\nfile\t" +
               QByteArray::fromStdString(early.string()) + "\nend\n");
    ASSERT_TRUE(road.waitFor([&] { return held.canReadLine(); }, 30000));
    EXPECT_EQ(held.readLine().trimmed(), QByteArray("ok"));
    EXPECT_FALSE(
        road.waitFor([&] { return road.editedPicture() && road.editedPicture()->pixelWidth() == 96; }, 3000))
        << "the start made long before opened over the one made after it";
    EXPECT_TRUE(shownAndKept(road, 144));
}

// How a start is run in a time namespace of its own whose clocks are set `seconds` apart from
// ours (as root, else in a user namespace of its own); empty where the machine allows neither.
QStringList inTimeNamespace(int seconds) {
    const QString offset = QStringLiteral("--boottime=%1").arg(seconds);
    for (const QStringList& way : {QStringList{QStringLiteral("-T"), offset},
                                   QStringList{QStringLiteral("-U"), QStringLiteral("-r"), QStringLiteral("-T"), offset}}) {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), way + QStringList{QStringLiteral("true")});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return QStringList{QStringLiteral("unshare")} + way;
    }
    return {};
}

// What a sender says of its moment cannot make a later start give way: one that says a moment past
// any clock, a start from a time namespace set forward, and a start made last from one set back.
TEST(OpenRoad, WhatAStartSaysOfItsMomentMakesNoLaterStartGiveWay) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path lime = road.makePhoto(QStringLiteral("lime.png"), 120, 60);
    const fs::path later = road.makePhoto(QStringLiteral("later.png"), 144, 72);
    const fs::path back = road.makePhoto(QStringLiteral("back.png"), 80, 100);
    const app::StartMoment here = app::StartMoment::now();
    // The running program takes it like a start's: its "ok" once read.
    QLocalSocket liar;
    liar.connectToServer(app::SingleInstance::defaultServerName());
    ASSERT_TRUE(liar.waitForConnected(10000));
    liar.write("quillora-requests 2\nstarted\t18446744073709551615\nmade\t18446744073709551615\t" + here.boot + '\t' +
               here.timeNamespace + "\nfile\t" + QByteArray::fromStdString(lime.string()) + "\nend\n");
    ASSERT_TRUE(road.waitFor([&] { return liar.canReadLine(); }, 30000));
    EXPECT_EQ(liar.readLine().trimmed(), QByteArray("ok"));
    ASSERT_TRUE(shownAndKept(road, 120)) << "the lying start's own photo opens, in its turn";
    const std::unique_ptr<QProcess> after = secondStart(road, {QString::fromStdString(later.string())});
    ASSERT_TRUE(ended(road, *after));
    EXPECT_EQ(after->exitCode(), 0);
    EXPECT_TRUE(shownAndKept(road, 144)) << "the start after a lie gave way";

    const QStringList forward = inTimeNamespace(100000);
    const QStringList backward = inTimeNamespace(-30);
    if (forward.isEmpty() || backward.isEmpty()) {
        std::fprintf(stderr, "no time namespaces on this machine: the starts from them are not run\n");
        return;
    }
    const std::unique_ptr<QProcess> ahead = secondStart(road, {QString::fromStdString(lime.string())}, forward);
    ASSERT_TRUE(ended(road, *ahead));
    EXPECT_EQ(ahead->exitCode(), 0);
    ASSERT_TRUE(shownAndKept(road, 120));
    const std::unique_ptr<QProcess> next = secondStart(road, {QString::fromStdString(later.string())});
    ASSERT_TRUE(ended(road, *next));
    EXPECT_TRUE(shownAndKept(road, 144)) << "the start after one from a namespace set forward gave way";
    const std::unique_ptr<QProcess> behind = secondStart(road, {QString::fromStdString(back.string())}, backward);
    ASSERT_TRUE(ended(road, *behind));
    EXPECT_EQ(behind->exitCode(), 0);
    EXPECT_TRUE(shownAndKept(road, 80)) << "the start made last, from a namespace set back, gave way";
}

// Ctrl+Q pressed right after a burst of second starts, while the program is busy with the photos
// they brought (its input held back meanwhile): the program quits.
TEST(OpenRoad, CtrlQRightAfterABurstOfSecondStartsQuits) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    auto* quit = road.window().findChild<QAction*>(QStringLiteral("quit"));
    ASSERT_TRUE(quit);
    QSignalSpy quitting(quit, &QAction::triggered);
    std::vector<fs::path> photos;
    for (int i = 0; i < 4; ++i) photos.push_back(road.makePhoto(QStringLiteral("burst-%1.png").arg(i), 96 + 8 * i, 72));
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 20; ++i)
        starts.push_back(secondStart(road, {QString::fromStdString(photos[static_cast<std::size_t>(i % 4)].string())}));
    for (const auto& start : starts) {
        ASSERT_TRUE(ended(road, *start));
        EXPECT_EQ(start->exitCode(), 0);
    }
    // The start made last brings a photo that opens, so the program is busy once more.
    const fs::path last = road.makePhoto(QStringLiteral("last.png"), 144, 72);
    const std::unique_ptr<QProcess> lastStart = secondStart(road, {QString::fromStdString(last.string())});
    ASSERT_TRUE(road.waitFor([] { return foundation::ApplicationUtility::isIgnoringInteractionEvents(); }, 60000))
        << "the program was never busy with the starts' photos";
    road.key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 1) << "Ctrl+Q was lost";
    ASSERT_TRUE(ended(road, *lastStart));
    EXPECT_EQ(lastStart->exitCode(), 0);
}

// The shown alerts (each a dialog of its own, over the window).
std::vector<QMessageBox*> shownAlerts() {
    std::vector<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out.push_back(box);
    return out;
}

// A JFIF header and then bytes that are no JPEG.
void writeDamagedJpeg(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out.write("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919 + 13) & 0xFF));
}

// The alert's one button pressed (the alert is a window of its own).
void dismiss(QMessageBox* alert) {
    QAbstractButton* button = alert->buttons().value(0);
    ASSERT_TRUE(button);
    button->click();
}

bool cameraOnTop(const Road& road) {
    return road.topScreen() && road.topScreen() == road.find(QStringLiteral("photoCameraNavigation")) &&
           !road.screensMoving();
}

// The alert that says the damaged photo cannot be opened and why, the only one; the camera the
// shortcut before it asked for is up. Dismissed.
void damagedPhotoSaidAndCameraUp(Road& road) {
    std::vector<QMessageBox*> alerts;
    ASSERT_TRUE(road.waitFor([&] { return !(alerts = shownAlerts()).empty(); }, 30000)) << "nothing said the photo";
    ASSERT_EQ(alerts.size(), 1u);
    const QString text = alerts[0]->text();
    EXPECT_NE(text.indexOf(QStringLiteral("broken.jpg is not a picture Quillora can open: damaged JPEG")), -1)
        << text.toStdString();
    EXPECT_EQ(text.indexOf(QStringLiteral("not carried out")), -1) << text.toStdString();
    EXPECT_TRUE(road.waitFor([&] { return cameraOnTop(road); })) << road.topScreenName().toStdString();
    EXPECT_FALSE(road.editOnTop());
    road.key(Qt::Key_Return);  // the alert's Dismiss, as a user answers it
    EXPECT_TRUE(road.waitFor([&] { return shownAlerts().empty(); }));
}

// A key pressed where the keyboard is: to the window of the widget with the focus, as the
// desktop delivers it (a window an alert stands over takes none of it).
void keyWhereTheKeyboardIs(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QWindow* to = focus && focus->window()->windowHandle() ? focus->window()->windowHandle()
                                                           : QGuiApplication::focusWindow();
    ASSERT_TRUE(to) << "the keyboard is nowhere";
    QTest::keyClick(to, key, modifiers);
    QApplication::processEvents();
}

// The widget with the focus, named for a failure message.
std::string focusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? std::string(focus->metaObject()->className()) + " in " +
                       focus->window()->metaObject()->className()
                 : std::string("nothing");
}

// An "Open Photo" alert is up when a later start that only raises the window comes: the keyboard
// goes to the alert, not to the window it stands over, so Ctrl+Q quits and Enter answers it.
TEST(OpenRoad, ARaiseWhileAnAlertIsUpGivesTheKeyboardToTheAlert) {
    roads::RoadOptions options;
    options.arguments = {"broken.jpg"};
    options.settings = [](app::MoxelAppSettings&) {
        writeDamagedJpeg(fs::path(std::getenv("HOME")) / "broken.jpg");
    };
    Road road(options);
    auto* quit = road.window().findChild<QAction*>(QStringLiteral("quit"));
    ASSERT_TRUE(quit);
    QSignalSpy quitting(quit, &QAction::triggered);
    std::vector<QMessageBox*> alerts;
    ASSERT_TRUE(road.waitFor([&] { return !(alerts = shownAlerts()).empty(); }, 30000))
        << "nothing said the photo";
    ASSERT_EQ(alerts.size(), 1u);
    QMessageBox* alert = alerts[0];
    ASSERT_TRUE(road.waitFor([&] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == alert;
    })) << "the keyboard is at "
        << focusName();
    // The launch over: the library up behind the alert and the program taking input.
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(
        road.waitFor([] { return !foundation::ApplicationUtility::isIgnoringInteractionEvents(); }, 30000));
    const std::unique_ptr<QProcess> raise = secondStart(road, {});
    ASSERT_TRUE(ended(road, *raise));
    EXPECT_EQ(raise->exitCode(), 0);
    ASSERT_TRUE(road.waitFor([&] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == alert;
    })) << "the keyboard is at "
        << focusName();
    ASSERT_NO_FATAL_FAILURE(keyWhereTheKeyboardIs(Qt::Key_Q, Qt::ControlModifier));
    EXPECT_EQ(quitting.count(), 1) << "Ctrl+Q was lost; the keyboard is at " << focusName();
    ASSERT_NO_FATAL_FAILURE(keyWhereTheKeyboardIs(Qt::Key_Return));
    EXPECT_TRUE(road.waitFor([&] { return shownAlerts().empty(); })) << "Enter did not answer the alert";
}

TEST(OpenRoad, ADamagedPhotoNamedAfterTakePhotoIsSaidAndTheCameraOpens) {
    // quillora --shortcut="Take Photo" broken.jpg: the photo that cannot be opened changes
    // nothing, so the shortcut is carried out, and the photo is said with its cause.
    roads::RoadOptions options;
    options.arguments = {"--shortcut=Take Photo", "broken.jpg"};
    options.settings = [](app::MoxelAppSettings&) { writeDamagedJpeg(fs::path(std::getenv("HOME")) / "broken.jpg"); };
    Road road(options);
    ASSERT_NO_FATAL_FAILURE(damagedPhotoSaidAndCameraUp(road));
    // The camera came up behind the alert: once the alert is gone the keys are the camera's, so
    // Esc closes it (the focus the camera took while the alert was up is not taken from it).
    road.key(Qt::Key_Escape);
    EXPECT_TRUE(road.waitFor([&] { return !road.screensMoving() && !cameraOnTop(road); }))
        << road.topScreenName().toStdString() << "; " << road.focusReport();
}

TEST(OpenRoad, ADamagedPhotoASecondStartHandsOverIsSaidAndItsShortcutCarriedOut) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path broken = road.home() / "broken.jpg";
    writeDamagedJpeg(broken);
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(road.home().string()));
    second.start(QStringLiteral(QUILLORA_PROGRAM),
                 {QStringLiteral("--shortcut=Take Photo"), QString::fromStdString(broken.string())});
    ASSERT_TRUE(road.waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_NO_FATAL_FAILURE(damagedPhotoSaidAndCameraUp(road));
}

// Drops the files on the window at its centre, as the desktop delivers a drop: to the widget
// there that takes drops, or the first above it that does.
void dropOnWindow(Road& road, const std::vector<fs::path>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    data.setUrls(urls);
    const QPoint centre = road.window().rect().center();
    QWidget* target = road.under(centre);
    while (target && !target->acceptDrops()) target = target->parentWidget();
    ASSERT_TRUE(target) << "nothing takes a drop there";
    const QPoint at = target->mapFrom(&road.window(), centre);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the drop is refused";
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

TEST(OpenRoad, EveryFileOfADropIsOpenedOrSaid) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    // A video, then a photo: the photo opens, and the video is said.
    const fs::path clip = road.home() / "clip.mp4";
    {
        std::ofstream out(clip, std::ios::binary);
        out.write("\0\0\0\x18" "ftypisom\0\0\0\0isommp42", 24);
    }
    const fs::path wide = road.makePhoto(QStringLiteral("wide.png"), 120, 60);
    ASSERT_NO_FATAL_FAILURE(dropOnWindow(road, {clip, wide}));
    std::vector<QMessageBox*> alerts;
    ASSERT_TRUE(road.waitFor([&] { return !(alerts = shownAlerts()).empty(); })) << "nothing said the video";
    EXPECT_NE(alerts[0]->text().indexOf(QStringLiteral("clip.mp4 is a video")), -1) << alerts[0]->text().toStdString();
    dismiss(alerts[0]);
    ASSERT_TRUE(road.waitForDrawing()) << road.topScreenName().toStdString();
    ASSERT_TRUE(road.editedPicture());
    EXPECT_EQ(road.editedPicture()->pixelWidth(), 120);
    ASSERT_TRUE(road.settle());

    // Twenty photos dropped on the edit screen: the first replaces the picture there, and the
    // other nineteen are said.
    std::vector<fs::path> photos{road.makePhoto(QStringLiteral("first.png"), 80, 100)};
    for (int i = 1; i < 20; ++i) photos.push_back(road.makePhoto(QStringLiteral("more-%1.png").arg(i)));
    ASSERT_NO_FATAL_FAILURE(dropOnWindow(road, photos));
    ASSERT_TRUE(road.waitFor([&] { return !(alerts = shownAlerts()).empty(); })) << "nothing said the other photos";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0]->text().indexOf(QStringLiteral("19 other files were not opened (more-1.png")), -1)
        << alerts[0]->text().toStdString();
    dismiss(alerts[0]);
    ASSERT_TRUE(road.waitFor([&] { return road.editedPicture() && road.editedPicture()->pixelWidth() == 80; }));
    EXPECT_TRUE(road.editOnTop());
}

TEST(OpenRoad, AnAnimationPickedFromItsStripIsDrawn) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // The animation strip shows first; the third animation.
    ASSERT_NO_FATAL_FAILURE(roads::pickAnimation(road, 2));
    EXPECT_TRUE(roads::shareTakesClicks(road));
}

TEST(OpenRoad, ALookPickedFromItsStripIsDrawn) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // The style button opens the looks' strip; the third look.
    ASSERT_TRUE(road.click(QStringLiteral("editStyleButton")));
    ASSERT_TRUE(road.settle());
    auto* looks = road.find<app::EditPicker>(QStringLiteral("editStylePicker"));
    ASSERT_TRUE(looks) << roads::onScreen(road);
    auto* strip = dynamic_cast<screens::StyleCollectionView*>(looks->collectionView());
    ASSERT_TRUE(strip);
    QWidget* tile = nullptr;
    ASSERT_TRUE(road.waitFor([&] { return (tile = strip->cellForItem(2)) && tile->isVisible(); }));
    ASSERT_TRUE(road.click(tile));
    ASSERT_TRUE(road.waitFor([&] { return looks->selectedIndex() == 2; }));
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(road.waitForDrawing());
    // Share takes clicks again once the new drawing is there.
    EXPECT_TRUE(roads::shareTakesClicks(road));
}

// The animation strip turned by the wheel far from the chosen tile, the focus elsewhere, then a
// tile clicked twice at one place: both clicks pick that tile, and the strip is not taken back to
// its start by the focus the first click brings.
TEST(OpenRoad, TwoClicksAtOnePlaceOfAScrolledStripPickOneTile) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    const QString pickerName = QStringLiteral("editAnimationPicker");
    if (!road.shows(pickerName)) {
        ASSERT_TRUE(road.click(QStringLiteral("editAnimationButton"))) << roads::onScreen(road);
        ASSERT_TRUE(road.settle());
    }
    auto* picker = road.find<app::EditPicker>(pickerName);
    ASSERT_TRUE(picker) << roads::onScreen(road);
    auto* strip = dynamic_cast<screens::StyleCollectionView*>(picker->collectionView());
    ASSERT_TRUE(strip);
    const int chosen = picker->selectedIndex();
    const QPoint middle = strip->mapTo(&road.window(), strip->rect().center());
    for (int turn = 0; turn < 40 && strip->cellForItem(chosen); ++turn) road.wheelAt(middle, -30);
    ASSERT_FALSE(strip->cellForItem(chosen)) << "the wheel did not scroll the chosen tile away";
    // The keyboard's focus elsewhere (the user tabbed on, or clicked another control): the click
    // brings it to the strip.
    for (int tab = 0; tab < 40 && road.focus() == strip; ++tab) road.key(Qt::Key_Tab);
    ASSERT_NE(road.focus(), strip) << "Tab never leaves the strip";
    ASSERT_TRUE(road.settle());
    // The tile under the strip's middle, and the middle of that tile in the window.
    const int aimed = strip->itemAt(QPointF(strip->rect().center()));
    ASSERT_GE(aimed, 0) << "no tile under the strip's middle";
    const QPoint at = strip->mapTo(&road.window(), strip->cellForItem(aimed)->tileFrame().center().toPoint());
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(testing::Message() << "click " << click + 1);
        road.clickAt(at);
        ASSERT_TRUE(road.waitFor([&] { return picker->selectedIndex() == aimed; }))
            << "picked " << picker->selectedIndex() << " for " << aimed;
        ASSERT_TRUE(road.settle());
        EXPECT_EQ(strip->itemAt(QPointF(strip->mapFrom(&road.window(), at))), aimed)
            << "the strip moved under the pointer to " << strip->contentOffset().x();
    }
    ASSERT_TRUE(road.waitForDrawing()) << roads::onScreen(road);
}

// The wave screen opened with its button, the amplitude picked on its row, and the wave swiped:
// the amplitude follows the wave, and the lines boil on at the new amplitude.
void swipeTheWave(Road& road, bool byKeys) {
    const QString waveName = QStringLiteral("editWaveScreen");
    if (byKeys) {
        QWidget* button = road.find(QStringLiteral("editWaveButton"));
        ASSERT_TRUE(button) << roads::onScreen(road);
        ASSERT_TRUE(road.tabTo(button)) << "Tab never reaches the wave button";
        road.key(Qt::Key_Return);
    } else {
        ASSERT_TRUE(road.click(QStringLiteral("editWaveButton")));
    }
    ASSERT_TRUE(road.waitFor([&] { return road.shows(waveName); }));
    ASSERT_TRUE(road.settle());
    auto* waveScreen = road.find<screens::WaveViewController>(waveName);
    ASSERT_TRUE(waveScreen);
    // The row the user reads as "Amplitude", found by its title.
    auto* amplitude = road.find<QPushButton>(QStringLiteral("Amplitude"));
    ASSERT_TRUE(amplitude && waveScreen->isAncestorOf(amplitude)) << "no row titled Amplitude";
    if (byKeys) {
        ASSERT_TRUE(road.tabTo(amplitude));
        road.key(Qt::Key_Return);
    } else {
        ASSERT_TRUE(road.click(amplitude));
    }
    ASSERT_TRUE(road.waitFor([&] { return waveScreen->waveType() == screens::WaveType::Amplitude; }));
    auto adjustment = road.edit().changes().waveBinding().adjustmentForWaveType(screens::WaveType::Amplitude);
    ASSERT_TRUE(adjustment);
    screens::WaveView* wave = waveScreen->waveView();
    ASSERT_TRUE(road.waitFor([&] { return std::abs(wave->value() - adjustment->value()) < 1e-6; }));
    const double before = adjustment->value();
    // What the lines boil with, read from the drawing's own settings.
    auto* picture = road.find<render_view::GraphicsContentView>(roads::kPicture);
    ASSERT_TRUE(picture);
    parameters::AdjustmentTarget& drawing = picture->graphicsView()->view();
    const float amplitudeBefore = drawing.getAdjustment("Update Squiggle Amplitude");
    const float frequencyBefore = drawing.getAdjustment("Update Squiggle Frequency");
    if (byKeys) {
        ASSERT_TRUE(road.tabTo(wave)) << "Tab never reaches the wave";
        for (int i = 0; i < 3; ++i) road.key(before < 0.5 ? Qt::Key_Right : Qt::Key_Left);
    } else {
        // Over the drawn wave, above the row of its settings (which lies over the wave's lower half).
        const QRect row(waveScreen->waveSelectView()->mapTo(&road.window(), QPoint(0, 0)),
                        waveScreen->waveSelectView()->size());
        const QRect drawn(wave->mapTo(&road.window(), QPoint(0, 0)), wave->size());
        const QPoint middle(drawn.center().x(), (drawn.top() + row.top()) / 2);
        ASSERT_EQ(road.under(middle), wave) << "the wave is not what lies under the swipe's start";
        const int by = wave->width() / 4;
        road.drag(middle, middle + QPoint(before < 0.5 ? by : -by, 0));
    }
    // The adjustment follows the wave through the screen's throttle, step by step: the road waits
    // until it has caught up with where the swipe left the wave.
    ASSERT_TRUE(road.waitFor(
        [&] { return std::abs(adjustment->value() - before) > 0.01 && std::abs(adjustment->value() - wave->value()) < 1e-6; },
        60000))
        << "the amplitude is at " << adjustment->value() << " (from " << before << "); the wave is at " << wave->value();
    EXPECT_TRUE(before < 0.5 ? adjustment->value() > before : adjustment->value() < before);
    // The row titled Amplitude moved the boil's amplitude, and left its frequency alone.
    EXPECT_TRUE(road.waitFor([&] {
        const float now = drawing.getAdjustment("Update Squiggle Amplitude");
        return before < 0.5 ? now > amplitudeBefore : now < amplitudeBefore;
    }))
        << "the drawing's amplitude stays at " << amplitudeBefore;
    EXPECT_EQ(drawing.getAdjustment("Update Squiggle Frequency"), frequencyBefore) << "the frequency moved";
    // The new boil plays, and Share takes clicks again.
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(road.waitForDrawing());
    EXPECT_TRUE(roads::shareTakesClicks(road));
}

TEST(OpenRoad, ASwipeOverTheWaveSetsTheAmplitudeWithTheMouse) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    ASSERT_NO_FATAL_FAILURE(swipeTheWave(road, false));
}

TEST(OpenRoad, ASwipeOverTheWaveSetsTheAmplitudeWithTheKeyboardAlone) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGridByKeys(road));
    ASSERT_NO_FATAL_FAILURE(swipeTheWave(road, true));
}

// The edit screen's child shown over its bar (by its name), or "" when none is.
QString shownStrip(Road& road) {
    for (const char* name : {"editAnimationPicker", "editWaveScreen", "editStylePicker"})
        if (road.shows(QString::fromLatin1(name))) return QString::fromLatin1(name);
    return {};
}

// Swipes over the picture: down puts the shown strip away, up brings it back, left and right page
// the banner on and back; then the picture zoomed with Ctrl and the wheel, and a double click back
// to the whole picture.
TEST(OpenRoad, SwipesOverThePictureAndAZoom) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    auto* picture = road.find<render_view::GraphicsContentView>(roads::kPicture);
    ASSERT_TRUE(picture);
    const QPoint centre = road.centreOf(picture);
    const QString strip = shownStrip(road);
    ASSERT_FALSE(strip.isEmpty()) << "the edit screen opens with a strip shown";

    road.drag(centre, centre + QPoint(0, 80));
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(shownStrip(road), QString()) << "a swipe down puts the strip away";
    road.drag(centre, centre + QPoint(0, -80));
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(shownStrip(road), strip) << "a swipe up brings it back";
    auto* banner = road.findOfKind<ui::PageDisplayView>();
    ASSERT_TRUE(banner);
    const int page = banner->currentPage();
    road.drag(centre, centre + QPoint(-100, 0));
    ASSERT_TRUE(road.settle());
    road.drag(centre, centre + QPoint(100, 0));
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(banner->currentPage(), page) << "a swipe left and one right page the banner on and back";

    ui::ZoomScrollView* zoom = picture->scrollView();
    ASSERT_TRUE(zoom);
    const double whole = zoom->zoomScale();
    road.wheelAt(centre, 45, Qt::ControlModifier);
    ASSERT_TRUE(road.waitFor([&] { return zoom->zoomScale() > whole * 1.2; }))
        << "Ctrl and the wheel leave the zoom at " << zoom->zoomScale();
    road.doubleClickAt(centre);
    EXPECT_TRUE(road.waitFor([&] { return std::abs(zoom->zoomScale() - whole) < 1e-6 && !zoom->isAnimatingZoom(); }))
        << "a double click on a zoomed picture shows it whole again; the zoom is " << zoom->zoomScale();

    EXPECT_TRUE(road.editOnTop());
}

// A panorama strip of 12000 x 800, past the decode bound (twice the full-resolution maximum on a
// side) and under the area cap, opens on the edit screen from a start and from the library, the
// same size both ways: the largest of the decoder's eighths within the bound (7/8 at a maximum of
// 5500, 6/8 at 4500).
TEST(OpenRoad, APanoramaPastTheDecodeBoundOpensFromAStartAndFromTheLibrary) {
    roads::RoadOptions options;
    options.arguments = {"Pictures/panorama.jpg"};
    options.settings = [](app::MoxelAppSettings&) {
        // The home is made by now: the panorama goes into its picture folder before the start.
        const fs::path panorama = fs::path(std::getenv("HOME")) / "Pictures" / "panorama.jpg";
        QImage picture(12000, 800, QImage::Format_RGB32);
        picture.fill(QColor(40, 140, 90));
        ASSERT_TRUE(picture.save(QString::fromStdString(panorama.string()), "JPEG", 80));
    };
    Road road(options);
    const int eighths = std::min(8, 2 * media::maximumHighResolutionImageSize() / 1500);
    const auto opened = [&](const char* from) {
        EXPECT_TRUE(road.waitFor([&] { return road.editPictureLoaded(); }, 60000))
            << road.topScreenName().toStdString();
        const media::ImageRef picture = road.editedPicture();
        EXPECT_TRUE(picture) << from;
        if (!picture) return;
        std::printf("[   road   ] the panorama from %s: the edit screen's picture is %d x %d\n", from,
                    picture->pixelWidth(), picture->pixelHeight());
        EXPECT_EQ(picture->pixelWidth(), 1500 * eighths) << from;
        EXPECT_EQ(picture->pixelHeight(), 100 * eighths) << from;
    };
    opened("a start");
    ASSERT_TRUE(road.settle());
    const media::ImageRef fromStart = road.editedPicture();
    ASSERT_TRUE(road.click(roads::kBack));
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const std::vector<std::string> names = road.gridFileNames();
    const auto at = std::find(names.begin(), names.end(), "panorama.jpg");
    ASSERT_NE(at, names.end()) << "the panorama is not in the grid";
    road.clickAt(road.tileCentre(static_cast<int>(at - names.begin())));
    ASSERT_TRUE(road.waitFor(
        [&] { return road.editOnTop() && road.editPictureLoaded() && road.editedPicture() != fromStart; },
        60000))
        << road.topScreenName().toStdString();
    opened("the library");
}

}  // namespace
