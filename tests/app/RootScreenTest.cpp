// The root screen's start and the pictures that arrive: the launch screen fades once the library
// is up (also when the picture folder is refused), opened pictures wait for the fade, a second
// picture is ignored while the edit screen is on top, a "quillora:" URL opens the newest
// picture and nothing in an empty folder.
#include "app/DesktopApplication.h"
#include "app/MoxelAppSettings.h"
#include "app/MoxelViewController.h"
#include "app/ScreenStack.h"
#include "app/SettingsViewController.h"
#include "app/ShareScreens.h"
#include "app/SingleInstance.h"
#include "app/screens/ExamplePresets.h"
#include "app/SplashViewController.h"
#include "foundation/AppConstants.h"
#include "library/PhotoLibrary.h"
#include "media/ProgramLauncher.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "library/camera/PatternCameraSource.h"
#include "ui/ImageView.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QDropEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <random>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

using app::MoxelViewController;

struct Fixture {
    QTemporaryDir dir;
    app::MoxelAppSettings settings{dir.filePath(QStringLiteral("config/settings.json"))};
    std::unique_ptr<MoxelViewController> root;

    explicit Fixture(bool readableFolder = true) {
        // The library's index and thumbnails go to the temporary folder, never the user's.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        root = std::make_unique<MoxelViewController>(settings);
        root->resize(800, 600);
        root->accessRequestDelay = 0.05;
        QString pictures = dir.filePath(QStringLiteral("Pictures"));
        if (!readableFolder) {
            // A folder that can neither be listed nor made: a file stands in its way.
            QFile blocker(dir.filePath(QStringLiteral("blocker")));
            blocker.open(QIODevice::WriteOnly);
            pictures = dir.filePath(QStringLiteral("blocker/Pictures"));
        }
        root->picturesFolder = pictures.toStdString();
        root->show();
    }
    ~Fixture() {
        // Alerts left open by a case.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) w->close();
        // Qt's own removal goes by names as text and leaves a name that is no UTF-8 behind; the
        // folder goes by its bytes.
        root.reset();
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(dir.path()).toStdString(), ignored);
    }
    // The colour of each picture the edit screen was given, in order, once startTakingColours().
    std::vector<QColor> opened;
    // Starts the root screen, its edit screen taking the opened pictures' colours into `opened`;
    // whether the launch screen finished.
    bool startTakingColours() {
        root->start();
        if (!apptest::waitFor([&] { return root->splashDidFinish(); })) return false;
        root->setEditScreen(new app::PictureScreen, [this](const app::OpenedPicture& picture) {
            opened.push_back(app::toQImage(*picture.image).pixelColor(1, 1));
        });
        return true;
    }
    // What the root screen is asked to open goes through its part.
    app::OpenRequests& requests() const { return *root->openRequests(); }
    QString picture(const QString& name, const QColor& color) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path);
        return path;
    }
};

TEST(RootScreen, TheLaunchScreenFadesOnceTheLibraryIsUp) {
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable folder" : "refused folder");
        Fixture f(readable);
        f.root->start();
        ASSERT_TRUE(f.root->splashViewController());
        EXPECT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
        EXPECT_EQ(f.root->splashViewController(), nullptr);
        EXPECT_EQ(f.root->currentScreen(), f.root->libraryScreen());
        EXPECT_EQ(f.root->photoAccess(), readable ? 3 : 2);
    }
}

TEST(RootScreen, OpenedPicturesWaitForTheLaunchScreenAndTheLatestWins) {
    Fixture f;
    const QString red = f.picture(QStringLiteral("red.png"), Qt::red);
    const QString blue = f.picture(QStringLiteral("blue.png"), Qt::blue);
    f.root->start();
    EXPECT_TRUE(f.requests().openUrl(QUrl::fromLocalFile(red)));
    EXPECT_TRUE(f.requests().openUrl(QUrl::fromLocalFile(blue)));
    EXPECT_FALSE(f.requests().openUrl(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("none.png")))));
    EXPECT_FALSE(f.requests().openUrl(QUrl(QStringLiteral("https://example.org/x.png"))));
    EXPECT_FALSE(f.root->isEditScreenOnTop()) << "nothing opens under the launch screen";
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    EXPECT_EQ(f.root->pictureScreen()->picture().pixelColor(1, 1), QColor(Qt::blue));

    // While the edit screen is on top another picture replaces the one there.
    EXPECT_TRUE(f.requests().openUrl(QUrl::fromLocalFile(red)));
    EXPECT_TRUE(apptest::waitFor([&] { return f.root->pictureScreen()->picture().pixelColor(1, 1) == QColor(Qt::red); }));
    EXPECT_TRUE(f.root->isEditScreenOnTop());
}

TEST(RootScreen, ALaterStartNamingManyPicturesOpensOnlyItsLast) {
    // As at the first start, the pictures a later start names replace one another while they
    // wait: one reaches the edit screen, and no more than one is held meanwhile.
    Fixture f;
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    int loads = 0;
    QColor loaded;
    auto* screen = new app::PictureScreen;
    f.root->setEditScreen(screen, [&](const app::OpenedPicture& picture) {
        ++loads;
        loaded = app::toQImage(*picture.image).pixelColor(1, 1);
    });
    std::vector<app::LaunchRequest> requests;
    for (int i = 0; i < 40; ++i)
        requests.push_back({app::LaunchRequest::Kind::File,
                            QFile::encodeName(f.picture(QStringLiteral("p%1.png").arg(i), QColor(i * 6, 0, 0)))});
    requests.push_back({app::LaunchRequest::Kind::Shortcut, app::kShortcutLoadPhoto.toUtf8()});
    requests.push_back({app::LaunchRequest::Kind::File,
                        QFile::encodeName(f.picture(QStringLiteral("last.png"), Qt::blue))});
    f.requests().handleRequests(requests);
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    // Whatever else waited has had its time once a timer started now has fired.
    bool settled = false;
    QTimer::singleShot(400, [&] { settled = true; });
    ASSERT_TRUE(apptest::waitFor([&] { return settled; }));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(loaded, QColor(Qt::blue));

    // Actions that come apart from one another each run.
    f.requests().openFile(QFile::encodeName(f.picture(QStringLiteral("green.png"), Qt::green)).toStdString());
    ASSERT_TRUE(apptest::waitFor([&] { return loads == 2; }));
    EXPECT_EQ(loaded, QColor(Qt::green));
}

// The alert over the root screen that names the file, or null.
QMessageBox* alertSaying(const QString& words) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains(words))
            return box;
    return nullptr;
}

TEST(RootScreen, AFileThatCannotBeOpenedIsRefusedWithAnAlertSayingWhy) {
    Fixture f;
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    const QByteArray folder = QFile::encodeName(f.dir.path());
    {
        QFile empty(f.dir.filePath(QStringLiteral("empty.jpg")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        QFile clip(f.dir.filePath(QStringLiteral("clip.mp4")));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray("\0\0\0\x18" "ftypisom\0\0\0\0isommp42", 24));
    }
    struct Case {
        QByteArray file;
        QString words;
    } cases[] = {
        {folder + "/empty.jpg", QStringLiteral("empty.jpg is empty")},
        {folder + "/clip.mp4", QStringLiteral("clip.mp4 is a video")},
        {"/dev/zero", QStringLiteral("it is a device")},
        {folder, QStringLiteral("it is a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // As a later start or the command line hands it over.
        f.requests().handleRequests({{app::LaunchRequest::Kind::File, c.file}});
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(apptest::waitFor([&] { return (alert = alertSaying(c.words)) != nullptr; })) << "the window says why";
        alert->close();
        EXPECT_FALSE(f.root->isEditScreenOnTop());
    }
    // Several refused by one start: one alert names them all.
    f.requests().handleRequests({{app::LaunchRequest::Kind::File, folder + "/empty.jpg"},
                                 {app::LaunchRequest::Kind::File, folder + "/clip.mp4"}});
    ASSERT_TRUE(apptest::waitFor([&] { return alertSaying(QStringLiteral("clip.mp4")) != nullptr; }));
    int alerts = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) ++alerts;
    EXPECT_EQ(alerts, 1);
    QMessageBox* both = alertSaying(QStringLiteral("empty.jpg is empty\n"));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->text().contains(QLatin1String("clip.mp4 is a video")));
}

TEST(RootScreen, TheRefusedFilesAlertNamesAFewAndCountsTheRest) {
    const auto names = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i) list << QStringLiteral("f%1.jpg is empty").arg(i);
        return list;
    };
    struct Case {
        int refused;
        int lines;
        QString last;
    } cases[] = {
        {1, 1, QStringLiteral("f0.jpg is empty")},
        {6, 6, QStringLiteral("f5.jpg is empty")},  // one over the bound: named, not "and 1 more"
        {7, 6, QStringLiteral("and 2 more")},
        {300, 6, QStringLiteral("and 295 more")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        const QStringList lines = app::refusedFilesMessage(names(c.refused)).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.front(), QStringLiteral("f0.jpg is empty"));
        EXPECT_EQ(lines.back(), c.last);
    }

    // 300 files refused by one start: one alert that fits on the screen, its button on it.
    Fixture f;
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    std::vector<app::LaunchRequest> requests;
    for (int i = 0; i < 300; ++i) {
        const QString name = f.dir.filePath(QStringLiteral("empty%1.jpg").arg(i));
        QFile empty(name);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        requests.push_back({app::LaunchRequest::Kind::File, QFile::encodeName(name)});
    }
    f.requests().handleRequests(requests);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(apptest::waitFor([&] { return (alert = alertSaying(QStringLiteral("and 295 more"))) != nullptr; }));
    EXPECT_TRUE(alert->text().section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("empty0.jpg is empty")));
    EXPECT_EQ(alert->text().count(QLatin1Char('\n')), app::kRefusedFilesShown);
    EXPECT_LT(alert->sizeHint().height(), 400);
    alert->close();
}

// The colour of the picture on the edit screen's stand-in; invalid when none is there.
QColor shownColour(const MoxelViewController& root) {
    const QImage picture = root.pictureScreen()->picture();
    return picture.isNull() ? QColor() : picture.pixelColor(1, 1);
}

// Every alert shown, closed.
int closeAlerts() {
    int closed = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            box->close();
            ++closed;
        }
    return closed;
}

TEST(RootScreen, OfAStartsFilesOnlyTheLastThatOpensIsDecoded) {
    // A start's files wait as their paths; once their action runs the last that opens is read on
    // a worker and those before it are only looked at: a damaged picture before it is never
    // decoded (nothing says it), a missing one is said, a damaged last one gives way to the one
    // before it.
    Fixture f;
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
    const QByteArray blue = QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue));
    std::vector<QByteArray> damaged;
    for (int i = 0; i < 40; ++i) {
        const QString name = f.dir.filePath(QStringLiteral("damaged%1.png").arg(i));
        ASSERT_TRUE(QFile::copy(QFile::decodeName(red), name));
        ASSERT_TRUE(QFile::resize(name, QFileInfo(name).size() / 2));
        damaged.push_back(QFile::encodeName(name));
    }
    struct Case {
        const char* what;
        std::vector<QByteArray> files;
        QColor opens;
        QString said;  // empty: nothing is said
    } cases[] = {
        {"damaged pictures before the last", damaged, Qt::blue, {}},
        {"a damaged last", {red, damaged[0]}, Qt::red, QStringLiteral("damaged0.png is not a picture Quillora can open")},
        {"a missing one before", {f.dir.filePath(QStringLiteral("missing.png")).toUtf8(), blue}, Qt::blue,
         QStringLiteral("missing.png does not exist")},
    };
    cases[0].files.push_back(blue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.root->pictureScreen()->setPicture({});
        std::vector<app::LaunchRequest> requests;
        for (const QByteArray& file : c.files) requests.push_back({app::LaunchRequest::Kind::File, file});
        f.requests().handleRequests(requests);
        ASSERT_TRUE(apptest::waitFor([&] { return shownColour(*f.root) == c.opens; }));
        // What the reading found is said before the picture opens.
        if (c.said.isEmpty()) {
            EXPECT_EQ(closeAlerts(), 0);
            continue;
        }
        QMessageBox* alert = alertSaying(c.said);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text().count(QLatin1Char('\n')), 0) << alert->text().toStdString();
        closeAlerts();
    }
}

// Files only decoding can refuse: a JFIF header followed by noise, a PNG cut short, text named
// as a JPEG.
struct UndecodableFiles {
    QString damagedJpeg, truncatedPng, textJpeg;
    explicit UndecodableFiles(const QTemporaryDir& dir) {
        damagedJpeg = dir.filePath(QStringLiteral("damaged.jpg"));
        truncatedPng = dir.filePath(QStringLiteral("truncated.png"));
        textJpeg = dir.filePath(QStringLiteral("notes.jpg"));
        QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
        std::mt19937 noise(7);
        for (int i = 0; i < 4096; ++i) jpeg += static_cast<char>(noise() & 0xFF);
        write(damagedJpeg, jpeg);
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, static_cast<QRgb>(noise()));
        image.save(truncatedPng, "PNG");
        QFile::resize(truncatedPng, QFileInfo(truncatedPng).size() / 2);
        write(textJpeg, "Shopping: bread, milk, a new camera strap.\n");
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
};

// The alerts shown now.
QList<QMessageBox*> shownAlerts() {
    QList<QMessageBox*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown << box;
    return shown;
}

TEST(RootScreen, AStartsFileThatCannotBeDecodedIsRefusedWithItsCauseAndTheShortcutItReplacedIsCarriedOut) {
    // A file that cannot be opened changes nothing: it is said, with why, in the start's one
    // alert, and the shortcut named before it is carried out as if the file had not been named.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    for (const QString& file : {undecodable.damagedJpeg, undecodable.truncatedPng, undecodable.textJpeg})
        for (bool secondStart : {false, true})
            for (bool shortcut : {false, true}) {
                SCOPED_TRACE((QFileInfo(file).fileName() + (secondStart ? " by a second start" : " at the first start") +
                              (shortcut ? ", after \"Take Photo\"" : ""))
                                 .toStdString());
                Fixture f;
                int cameras = 0;
                f.root->cameraSourceProvider = [&] {
                    ++cameras;
                    return std::make_shared<library::PatternCameraSource>();
                };
                f.root->start();
                if (secondStart) {
                    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
                }
                std::vector<app::LaunchRequest> requests;
                if (shortcut) requests.push_back({app::LaunchRequest::Kind::Shortcut, app::kShortcutTakePhoto.toUtf8()});
                requests.push_back({app::LaunchRequest::Kind::File, QFile::encodeName(file)});
                f.requests().handleRequests(requests);
                const QString refused = QFileInfo(file).fileName() + QStringLiteral(" is not a picture Quillora can open: ");
                QMessageBox* alert = nullptr;
                ASSERT_TRUE(apptest::waitFor([&] { return (alert = alertSaying(refused)) != nullptr; }))
                    << "nothing said of the file; alerts: " << [&] {
                           QString all;
                           for (QMessageBox* box : shownAlerts()) all += box->text() + QStringLiteral(" | ");
                           return all.toStdString();
                       }();
                // The cause follows the file's name.
                const QString line = alert->text().section(QLatin1Char('\n'), 0, 0);
                EXPECT_GT(line.size(), line.indexOf(refused) + refused.size()) << line.toStdString();
                EXPECT_FALSE(alert->text().contains(QLatin1String("not carried out"))) << alert->text().toStdString();
                if (shortcut) {
                    ASSERT_TRUE(apptest::waitFor([&] { return f.root->cameraScreen() && f.root->cameraScreen()->isVisible(); }))
                        << "the shortcut was not carried out";
                } else {
                    // Whatever else waited has had its time once a timer started now has fired.
                    apptest::pauseFor(400);
                }
                EXPECT_EQ(cameras, shortcut ? 1 : 0);
                EXPECT_FALSE(f.root->isEditScreenOnTop());
                EXPECT_EQ(shownAlerts().size(), 1) << "one alert for the start";
            }
}

TEST(RootScreen, FilesArrivingWhileAStartsFilesAreReadOpenOnceTheReadingEnds) {
    // A second start's file comes while the first start's file is still being read: it waits for
    // that reading and then opens over it.
    Fixture f;
    ASSERT_TRUE(f.startTakingColours());
    const std::vector<QColor>& loaded = f.opened;
    const QString red = f.picture(QStringLiteral("red.png"), Qt::red);
    const QString blue = f.picture(QStringLiteral("blue.png"), Qt::blue);
    std::atomic<bool> reading{false}, release{false};
    f.requests().pictureReader = [&](const std::filesystem::path& file) {
        if (file.filename() == "red.png") {
            reading = true;
            // Held until the test lets it go (a generous bound keeps a failing case from hanging).
            for (int i = 0; i < 20000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return app::openPictureFile(file);
    };
    f.requests().handleRequests({{app::LaunchRequest::Kind::File, QFile::encodeName(red)}});
    ASSERT_TRUE(apptest::waitFor([&] { return reading.load(); }));
    const QString green = f.picture(QStringLiteral("green.png"), Qt::green);
    // Two later starts while it is read: their files wait together, and the last that opens opens.
    for (const QString& later : {blue, green}) {
        f.requests().handleRequests({{app::LaunchRequest::Kind::File, QFile::encodeName(later)}});
        // The later start's action has had its time once a timer started now has fired.
        apptest::pauseFor(400);
    }
    release = true;
    ASSERT_TRUE(apptest::waitFor([&] { return loaded.size() == 2; })) << loaded.size();
    EXPECT_EQ(loaded[0], QColor(Qt::red));
    EXPECT_EQ(loaded[1], QColor(Qt::green));
    EXPECT_TRUE(shownAlerts().isEmpty());
}

TEST(RootScreen, WhatAStartSaysOfItsActionsAndItsFilesIsOneAlert) {
    // A photo that gives way to a shortcut, and the damaged photo after the shortcut: both are
    // said in the start's one alert, once the damaged photo has been read, and the shortcut is
    // carried out. A later start's shortcut that replaces the damaged photo before it is read
    // says what the first start had to say with its own line.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    using Kind = app::LaunchRequest::Kind;
    for (bool replacedLater : {false, true}) {
        SCOPED_TRACE(replacedLater ? "replaced by a later start" : "alone");
        Fixture f;
        int cameras = 0;
        f.root->cameraSourceProvider = [&] {
            ++cameras;
            return std::make_shared<library::PatternCameraSource>();
        };
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        f.root->start();
        f.requests().handleRequests({{Kind::File, red},
                                     {Kind::Shortcut, app::kShortcutLoadPhoto.toUtf8()},
                                     {Kind::File, QFile::encodeName(undecodable.damagedJpeg)}});
        EXPECT_TRUE(shownAlerts().isEmpty()) << "said before the damaged photo was read";
        if (replacedLater) f.requests().handleRequests({{Kind::Shortcut, app::kShortcutTakePhoto.toUtf8()}});
        QList<QMessageBox*> alerts;
        ASSERT_TRUE(apptest::waitFor([&] { return !(alerts = shownAlerts()).isEmpty(); }));
        ASSERT_EQ(alerts.size(), 1);
        const QString text = alerts.front()->text();
        EXPECT_TRUE(text.contains(QLatin1String("red.png was not opened: the shortcut \"Load Photo\""))) << text.toStdString();
        if (replacedLater) {
            EXPECT_TRUE(text.contains(QLatin1String("damaged.jpg was not opened: the shortcut \"Take Photo\"")))
                << text.toStdString();
            ASSERT_TRUE(apptest::waitFor([&] { return f.root->cameraScreen() && f.root->cameraScreen()->isVisible(); }));
        } else {
            EXPECT_TRUE(text.contains(QLatin1String("damaged.jpg is not a picture Quillora can open: "))) << text.toStdString();
            apptest::pauseFor(400);
        }
        EXPECT_EQ(cameras, replacedLater ? 1 : 0);
        EXPECT_FALSE(f.root->isEditScreenOnTop());
        EXPECT_EQ(shownAlerts().size(), 1);
    }
}

TEST(RootScreen, StartsOpenInTheOrderTheyWereMadeWhateverOrderTheyArriveIn) {
    // Two starts a moment apart, each naming a photo: the one made last opens, also when it
    // arrives first; a start that does not say when it was made comes in the order it arrives.
    using Kind = app::LaunchRequest::Kind;
    struct Case {
        const char* name;
        quint64 firstArriving, secondArriving;  // when each was made
        QColor opens;
    };
    const Case cases[] = {
        {"in order", 100, 110, Qt::blue},
        {"made last, arriving first", 110, 100, Qt::red},
        {"made at the same tick", 100, 100, Qt::blue},
        {"the second does not say", 110, 0, Qt::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.startTakingColours());
        const std::vector<QColor>& loaded = f.opened;
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        const QByteArray blue = QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue));
        f.requests().handleRequests({{Kind::File, red}}, c.firstArriving);
        apptest::pauseFor(400);
        f.requests().handleRequests({{Kind::File, blue}}, c.secondArriving);
        apptest::pauseFor(400);
        ASSERT_TRUE(apptest::waitFor([&] { return !loaded.empty() && loaded.back() == c.opens; }));
        apptest::pauseFor(400);
        EXPECT_EQ(loaded.back(), c.opens);
        EXPECT_TRUE(shownAlerts().isEmpty());
    }
}

TEST(RootScreen, AStartThatOpensNoPictureMakesNoEarlierStartGiveWay) {
    // A start made later that arrives first but carries out nothing (it only raises the window, or
    // names a file that cannot be opened): the earlier start's photo still opens.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    using Kind = app::LaunchRequest::Kind;
    struct Case {
        const char* name;
        std::vector<app::LaunchRequest> later;
    };
    const Case cases[] = {
        {"raise only", {}},
        {"a damaged photo", {{Kind::File, QFile::encodeName(undecodable.damagedJpeg)}}},
        {"a photo that is not there",
         {{Kind::File, QFile::encodeName(files.filePath(QStringLiteral("gone.jpg")))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.startTakingColours());
        const std::vector<QColor>& loaded = f.opened;
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        f.requests().handleRequests(c.later, 110);
        // The later start's file has been read and refused by now.
        apptest::pauseFor(400);
        f.requests().handleRequests({{Kind::File, red}}, 100);
        EXPECT_TRUE(apptest::waitFor([&] { return !loaded.empty() && loaded.back() == QColor(Qt::red); }))
            << "the photo of the start made first gave way";
    }
}

TEST(RootScreen, AStartMadeBeforeOneWhosePhotoIsReadWaitsForThatReading) {
    // The start made last arrives first and its photo is being read when the earlier start
    // arrives: the earlier one gives way when that photo opens, and opens when it cannot be opened.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    using Kind = app::LaunchRequest::Kind;
    for (bool laterOpens : {true, false}) {
        SCOPED_TRACE(laterOpens ? "the later photo opens" : "the later photo is damaged");
        Fixture f;
        ASSERT_TRUE(f.startTakingColours());
        const std::vector<QColor>& loaded = f.opened;
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        const QByteArray later =
            laterOpens ? QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue)) : QFile::encodeName(undecodable.damagedJpeg);
        std::atomic<bool> reading{false}, release{false};
        f.requests().pictureReader = [&](const std::filesystem::path& file) {
            if (file.filename() != "red.png") {
                reading = true;
                for (int i = 0; i < 20000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return app::openPictureFile(file);
        };
        f.requests().handleRequests({{Kind::File, later}}, 110);
        ASSERT_TRUE(apptest::waitFor([&] { return reading.load(); }));
        f.requests().handleRequests({{Kind::File, red}}, 100);
        apptest::pauseFor(400);
        EXPECT_TRUE(loaded.empty());
        release = true;
        if (laterOpens) {
            ASSERT_TRUE(apptest::waitFor([&] { return !loaded.empty(); }));
            apptest::pauseFor(600);
            EXPECT_EQ(loaded, std::vector<QColor>{QColor(Qt::blue)});
        } else {
            EXPECT_TRUE(apptest::waitFor([&] { return !loaded.empty(); }));
            EXPECT_EQ(loaded, std::vector<QColor>{QColor(Qt::red)});
        }
    }
}

TEST(RootScreen, AStartMadeBeforeOneWhosePhotoWaitsForAReadingWaitsToo) {
    // A photo is being read; a start made later arrives and its photo waits for that reading; a
    // start made between them arrives then: it waits for the waiting photo too, and gives way to
    // it once it opens.
    using Kind = app::LaunchRequest::Kind;
    Fixture f;
    ASSERT_TRUE(f.startTakingColours());
    const std::vector<QColor>& loaded = f.opened;
    const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
    const QByteArray blue = QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue));
    const QByteArray green = QFile::encodeName(f.picture(QStringLiteral("green.png"), Qt::green));
    std::atomic<bool> reading{false}, release{false};
    f.requests().pictureReader = [&](const std::filesystem::path& file) {
        if (file.filename() == "red.png") {
            reading = true;
            for (int i = 0; i < 20000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return app::openPictureFile(file);
    };
    f.requests().handleRequests({{Kind::File, red}}, 100);
    ASSERT_TRUE(apptest::waitFor([&] { return reading.load(); }));
    f.requests().handleRequests({{Kind::File, blue}}, 120);
    // Its action has had its time once a timer started now has fired: blue waits for the reading.
    apptest::pauseFor(400);
    f.requests().handleRequests({{Kind::File, green}}, 110);
    apptest::pauseFor(400);
    release = true;
    ASSERT_TRUE(apptest::waitFor([&] { return loaded.size() >= 2; }));
    apptest::pauseFor(400);
    EXPECT_EQ(loaded, (std::vector<QColor>{QColor(Qt::red), QColor(Qt::blue)}));
}

TEST(RootScreen, TheStartWhosePhotoOpenedIsTheOneEarlierStartsGiveWayTo) {
    // Two starts' photos are read together: the later start's cannot be opened and the earlier
    // one's opens. A start made between them then gives way to no one: that later start opened
    // nothing, and its photo opens.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    using Kind = app::LaunchRequest::Kind;
    Fixture f;
    ASSERT_TRUE(f.startTakingColours());
    const std::vector<QColor>& loaded = f.opened;
    const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
    const QByteArray blue = QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue));
    f.requests().handleRequests({{Kind::File, red}}, 110);
    f.requests().handleRequests({{Kind::File, QFile::encodeName(undecodable.damagedJpeg)}}, 120);
    ASSERT_TRUE(apptest::waitFor([&] { return !loaded.empty(); }));
    EXPECT_EQ(loaded.front(), QColor(Qt::red));
    f.requests().handleRequests({{Kind::File, blue}}, 115);
    EXPECT_TRUE(apptest::waitFor([&] { return loaded.size() == 2; }))
        << "the start made after the photo that opened gave way";
    EXPECT_EQ(loaded.back(), QColor(Qt::blue));
}

TEST(RootScreen, AStartHeldForPhotosThatGaveWayToAShortcutGivesWayToIt) {
    // The start made second arrives first and its photo waits; the start made first arrives and
    // waits for that photo; a shortcut made last then replaces the waiting photo: it is the latest
    // action, and the start that waited gives way to it. A shortcut that does not say when it was
    // made is taken in the order it arrives and makes no start give way: the start that waited has
    // its turn after it, and its photo opens instead.
    using Kind = app::LaunchRequest::Kind;
    for (const quint64 shortcutMade : {quint64{120}, quint64{0}}) {
        SCOPED_TRACE(shortcutMade != 0 ? "the shortcut made last" : "the shortcut does not say");
        Fixture f;
        int cameras = 0;
        f.root->cameraSourceProvider = [&] {
            ++cameras;
            return std::make_shared<library::PatternCameraSource>();
        };
        ASSERT_TRUE(f.startTakingColours());
        const std::vector<QColor>& loaded = f.opened;
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        const QByteArray blue = QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue));
        f.requests().handleRequests({{Kind::File, blue}}, 110);
        f.requests().handleRequests({{Kind::File, red}}, 100);
        f.requests().handleRequests({{Kind::Shortcut, app::kShortcutTakePhoto.toUtf8()}}, shortcutMade);
        if (shortcutMade != 0) {
            ASSERT_TRUE(apptest::waitFor([&] {
                return f.root->cameraScreen() && f.root->cameraScreen()->isVisible();
            })) << "the shortcut was not carried out";
            // Whatever else waited has had its time once a timer started now has fired.
            apptest::pauseFor(400);
            EXPECT_TRUE(loaded.empty()) << "a photo of a start made before the shortcut opened";
            EXPECT_TRUE(f.root->cameraScreen()->isVisible());
            EXPECT_EQ(cameras, 1);
        } else {
            // The held start, handled after the shortcut came, replaces it.
            EXPECT_TRUE(apptest::waitFor([&] { return !loaded.empty(); }));
            apptest::pauseFor(400);
            EXPECT_EQ(loaded, std::vector<QColor>{QColor(Qt::red)});
            EXPECT_EQ(cameras, 0);
        }
    }
}

TEST(RootScreen, AStartMadeBeforeAShortcutOrAURLStartGivesWayToIt) {
    // A start naming a shortcut or a "quillora:" URL, made after a start naming a photo, reaches
    // the running program first and is carried out: the photo's start, made before it, gives way.
    using Kind = app::LaunchRequest::Kind;
    struct Case {
        const char* name;
        app::LaunchRequest later;
    };
    const Case cases[] = {
        {"a shortcut", {Kind::Shortcut, app::kShortcutLoadPhoto.toUtf8()}},
        {"a quillora: URL", {Kind::Url, "quillora:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.startTakingColours());
        const std::vector<QColor>& loaded = f.opened;
        // What the URL opens: the newest picture of the picture folder.
        f.picture(QStringLiteral("Pictures/green.png"), Qt::green);
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        f.requests().handleRequests({c.later}, 110);
        // The later start's action has run once a timer started now has fired.
        apptest::pauseFor(400);
        f.requests().handleRequests({{Kind::File, red}}, 100);
        apptest::pauseFor(400);
        EXPECT_TRUE(std::find(loaded.begin(), loaded.end(), QColor(Qt::red)) == loaded.end())
            << "the photo of the start made first opened";
        if (c.later.kind == Kind::Url) {
            EXPECT_TRUE(apptest::waitFor([&] { return !loaded.empty(); }));
            EXPECT_EQ(loaded, std::vector<QColor>{QColor(Qt::green)});
        }
    }
}

TEST(RootScreen, AStartThatGivesWayLeavesTheKeyboardWithTheAlertUp) {
    // A photo of the start made last has opened and an alert is up with the keyboard; a start
    // made before it arrives and gives way: the alert keeps the keyboard, the window is not raised.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    using Kind = app::LaunchRequest::Kind;
    Fixture f;
    f.root->window()->show();
    ASSERT_TRUE(f.startTakingColours());
    const std::vector<QColor>& loaded = f.opened;
    f.requests().handleRequests({{Kind::File, QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue))}}, 110);
    ASSERT_TRUE(apptest::waitFor([&] { return !loaded.empty(); }));
    f.requests().handleRequests({{Kind::File, QFile::encodeName(undecodable.damagedJpeg)}});
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(apptest::waitFor([&] { return (alert = alertSaying(QStringLiteral("damaged.jpg"))) != nullptr; }));
    ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == alert; }));
    for (int i = 0; i < 3; ++i)
        f.requests().handleRequests({{Kind::File, QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red))}}, 100);
    apptest::pauseFor(400);
    EXPECT_EQ(QApplication::activeWindow(), alert)
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no window");
    EXPECT_EQ(loaded.size(), 1u);
}

TEST(RootScreen, EveryShortcutOfASessionClosesWhatIsPresented) {
    // The camera or the settings, presented again after a shortcut closed them, are closed by the
    // next shortcut as by the first.
    using Kind = app::LaunchRequest::Kind;
    for (bool camera : {true, false}) {
        SCOPED_TRACE(camera ? "camera" : "settings");
        Fixture f;
        f.root->cameraSourceProvider = [] { return std::make_shared<library::PatternCameraSource>(); };
        f.root->start();
        ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
        auto presented = [&]() -> ui::Screen* {
            return camera ? static_cast<ui::Screen*>(f.root->cameraScreen())
                          : static_cast<ui::Screen*>(f.root->settingsViewController());
        };
        for (int shortcut = 1; shortcut <= 3; ++shortcut) {
            SCOPED_TRACE(shortcut);
            if (camera) f.root->presentCamera(false);
            else f.root->presentSettings(false);
            ASSERT_TRUE(apptest::waitFor([&] { return presented() && presented()->isVisible(); }));
            f.requests().handleRequests({{Kind::Shortcut, app::kShortcutLoadPhoto.toUtf8()}});
            ASSERT_TRUE(apptest::waitFor([&] { return !f.root->screenStack()->contains(presented()); }, 3000));
            // The shortcut's action has run once a timer started now has fired.
            apptest::pauseFor(400);
        }
    }
}

TEST(RootScreen, AStartWhoseFilesCannotBeOpenedLeavesWhatIsPresented) {
    // The camera or the settings stay up, unchanged, while a start's file is read and after it
    // turns out not to open; a file that opens closes them and goes to the edit screen.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    using Kind = app::LaunchRequest::Kind;
    struct Case {
        const char* name;
        bool camera;   // the camera is up, else the settings
        int file;      // 0: damaged, 1: not there, 2: a picture that opens
    };
    const Case cases[] = {
        {"camera, damaged file", true, 0},   {"camera, missing file", true, 1},  {"camera, good file", true, 2},
        {"settings, damaged file", false, 0}, {"settings, missing file", false, 1}, {"settings, good file", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.root->cameraSourceProvider = [] { return std::make_shared<library::PatternCameraSource>(); };
        f.root->start();
        ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
        if (c.camera) f.root->presentCamera(false);
        else f.root->presentSettings(false);
        auto presented = [&]() -> QWidget* {
            return c.camera ? static_cast<QWidget*>(f.root->cameraScreen())
                            : static_cast<QWidget*>(f.root->settingsViewController());
        };
        ASSERT_TRUE(apptest::waitFor([&] { return presented() && presented()->isVisible(); }));
        std::atomic<bool> reading{false}, release{false};
        f.requests().pictureReader = [&](const std::filesystem::path& file) {
            reading = true;
            for (int i = 0; i < 20000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return app::openPictureFile(file);
        };
        const QString file = c.file == 0   ? undecodable.damagedJpeg
                             : c.file == 1 ? files.filePath(QStringLiteral("gone.jpg"))
                                           : f.picture(QStringLiteral("red.png"), Qt::red);
        f.requests().handleRequests({{Kind::File, QFile::encodeName(file)}});
        ASSERT_TRUE(apptest::waitFor([&] { return reading.load(); }));
        EXPECT_TRUE(f.root->screenStack()->contains(static_cast<ui::Screen*>(presented())))
            << "closed before the file was read";
        release = true;
        if (c.file == 2) {
            ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
            EXPECT_TRUE(apptest::waitFor([&] { return !f.root->screenStack()->contains(static_cast<ui::Screen*>(presented())); }));
            EXPECT_TRUE(shownAlerts().isEmpty());
        } else {
            ASSERT_TRUE(apptest::waitFor([&] { return !shownAlerts().isEmpty(); }));
            apptest::pauseFor(400);
            EXPECT_TRUE(f.root->screenStack()->contains(static_cast<ui::Screen*>(presented())));
            EXPECT_TRUE(presented()->isVisible());
            EXPECT_FALSE(f.root->isEditScreenOnTop());
        }
    }
}

TEST(RootScreen, AShortcutNamedAfterAStartsPhotoClosesWhatIsPresented) {
    // The photo gives way to the shortcut named after it, and the shortcut closes the camera or
    // the settings as it does alone.
    using Kind = app::LaunchRequest::Kind;
    for (bool camera : {true, false}) {
        SCOPED_TRACE(camera ? "camera" : "settings");
        Fixture f;
        f.root->cameraSourceProvider = [] { return std::make_shared<library::PatternCameraSource>(); };
        f.root->start();
        ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
        if (camera) f.root->presentCamera(false);
        else f.root->presentSettings(false);
        auto presented = [&]() -> ui::Screen* {
            return camera ? static_cast<ui::Screen*>(f.root->cameraScreen())
                          : static_cast<ui::Screen*>(f.root->settingsViewController());
        };
        ASSERT_TRUE(apptest::waitFor([&] { return presented() && presented()->isVisible(); }));
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        f.requests().handleRequests({{Kind::File, red}, {Kind::Shortcut, app::kShortcutLoadPhoto.toUtf8()}});
        EXPECT_TRUE(apptest::waitFor([&] { return !f.root->screenStack()->contains(presented()); }, 3000));
        ASSERT_TRUE(apptest::waitFor([&] { return alertSaying(QStringLiteral("red.png was not opened")) != nullptr; }));
        EXPECT_FALSE(f.root->isEditScreenOnTop());
    }
}

TEST(RootScreen, PiledUpStartsKeepEveryLineTheyHadToSay) {
    // Starts come while a first start's photo is read: the first of them waits for that reading,
    // the others join it. What each had to say of a photo that gave way to a shortcut is said
    // once the photos they wait with have been read, in one alert, beside what that reading found.
    using Kind = app::LaunchRequest::Kind;
    struct Case {
        const char* name;
        int sayingStart;  // the later start (1 or 2) that names a photo before a shortcut
    };
    for (const Case& c : {Case{"the start that waits first", 1}, Case{"a start that joins the waiting", 2}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int cameras = 0;
        f.root->cameraSourceProvider = [&] {
            ++cameras;
            return std::make_shared<library::PatternCameraSource>();
        };
        ASSERT_TRUE(f.startTakingColours());
        const std::vector<QColor>& loaded = f.opened;
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        const QByteArray blue = QFile::encodeName(f.picture(QStringLiteral("blue.png"), Qt::blue));
        const QByteArray green = QFile::encodeName(f.picture(QStringLiteral("green.png"), Qt::green));
        const QByteArray gaveWay = QFile::encodeName(f.picture(QStringLiteral("gave-way.png"), Qt::yellow));
        std::atomic<bool> reading{false}, release{false};
        f.requests().pictureReader = [&](const std::filesystem::path& file) {
            if (file.filename() == "red.png") {
                reading = true;
                for (int i = 0; i < 20000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return app::openPictureFile(file);
        };
        f.requests().handleRequests({{Kind::File, red}});
        ASSERT_TRUE(apptest::waitFor([&] { return reading.load(); }));
        for (int start = 1; start <= 2; ++start) {
            const QByteArray last = start == 1 ? blue : green;
            if (start == c.sayingStart)
                f.requests().handleRequests({{Kind::File, gaveWay},
                                             {Kind::Shortcut, app::kShortcutTakePhoto.toUtf8()},
                                             {Kind::File, last}});
            else
                f.requests().handleRequests({{Kind::File, last}});
            // The start's action has had its time once a timer started now has fired.
            apptest::pauseFor(400);
        }
        EXPECT_TRUE(shownAlerts().isEmpty()) << "said before the photos were read";
        release = true;
        ASSERT_TRUE(apptest::waitFor([&] { return loaded.size() == 2; })) << loaded.size();
        EXPECT_EQ(loaded[1], QColor(Qt::green));
        QList<QMessageBox*> alerts;
        ASSERT_TRUE(apptest::waitFor([&] { return !(alerts = shownAlerts()).isEmpty(); }));
        ASSERT_EQ(alerts.size(), 1);
        const QString text = alerts.front()->text();
        EXPECT_TRUE(text.contains(QLatin1String("gave-way.png was not opened: the shortcut \"Take Photo\"")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("green.png, named after it, opens instead")))
            << text.toStdString();
        EXPECT_EQ(cameras, 0);
    }
}

TEST(RootScreen, AlertsOfLaterStartsComeAsOneThatTakesTheKeyboard) {
    // Two later starts whose files cannot be opened, one after the other's alert is up: one alert
    // says both, it is the one the keyboard reaches, and Enter leaves none up over the library.
    QTemporaryDir files;
    const UndecodableFiles undecodable(files);
    using Kind = app::LaunchRequest::Kind;
    Fixture f;
    f.root->window()->show();
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    for (const QString& file : {undecodable.damagedJpeg, undecodable.textJpeg}) {
        f.requests().handleRequests({{Kind::File, QFile::encodeName(file)}});
        const QString refused = QFileInfo(file).fileName() + QStringLiteral(" is not a picture Quillora can open: ");
        ASSERT_TRUE(apptest::waitFor([&] { return alertSaying(refused) != nullptr; }));
    }
    const QList<QMessageBox*> alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front()->text().contains(QLatin1String("damaged.jpg is not a picture")))
        << alerts.front()->text().toStdString();
    ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeModalWidget() == alerts.front(); }));
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    EXPECT_TRUE(apptest::waitFor([&] { return shownAlerts().isEmpty(); }));
}

// Drops the files on the root screen as the desktop delivers a drop.
void dropFiles(MoxelViewController& root, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    const QPointF at(root.width() / 2.0, root.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&root, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&root, &drop);
}

TEST(RootScreen, EveryFileOfADropIsOpenedOrSaid) {
    // A drop opens its first picture; the files before it that cannot be opened are said with
    // why, those after it as not opened, in one alert.
    Fixture f;
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    QStringList photos;
    for (int i = 0; i < 20; ++i) photos << f.picture(QStringLiteral("photo%1.png").arg(i), QColor(10 * i, 0, 200));
    const QString clip = f.dir.filePath(QStringLiteral("clip.mp4"));
    UndecodableFiles::write(clip, QByteArray("\0\0\0\x18" "ftypisom\0\0\0\0isommp42", 24));
    const UndecodableFiles undecodable(f.dir);
    struct Case {
        const char* what;
        QStringList files;
        QColor opens;          // invalid: nothing opens
        QStringList said;      // each in the one alert; none: no alert
    } cases[] = {
        {"one photo", {photos[3]}, QColor(30, 0, 200), {}},
        {"twenty photos", photos, QColor(0, 0, 200),
         {QStringLiteral("19 other files were not opened (photo1.png, photo2.png, photo3.png, photo4.png, photo5.png "
                         "and 14 more)")}},
        {"a video, then a photo", {clip, photos[5]}, QColor(50, 0, 200), {QStringLiteral("clip.mp4 is a video")}},
        {"a photo, then a video", {photos[6], clip}, QColor(60, 0, 200), {QStringLiteral("clip.mp4 was not opened")}},
        {"nothing that opens", {undecodable.damagedJpeg, clip}, {},
         {QStringLiteral("damaged.jpg is not a picture Quillora can open: "), QStringLiteral("clip.mp4 is a video")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.root->pictureScreen()->setPicture({});
        dropFiles(*f.root, c.files);
        if (c.opens.isValid()) {
            ASSERT_TRUE(apptest::waitFor([&] { return shownColour(*f.root) == c.opens; })) << shownColour(*f.root).name().toStdString();
        } else {
            ASSERT_TRUE(apptest::waitFor([&] { return !shownAlerts().isEmpty(); }));
            EXPECT_FALSE(shownColour(*f.root).isValid());
        }
        const QList<QMessageBox*> alerts = shownAlerts();
        if (c.said.isEmpty()) {
            EXPECT_TRUE(alerts.isEmpty());
        } else {
            ASSERT_EQ(alerts.size(), 1);
            for (const QString& words : c.said)
                EXPECT_TRUE(alerts.front()->text().contains(words)) << alerts.front()->text().toStdString();
        }
        closeAlerts();
    }
}

TEST(RootScreen, TheFilesTheScanCannotReadAreSaidInAnAlertOfTheirOwnThatTakesTheFocus) {
    // A file of the picture folder that cannot be read is the library's problem, not a photo the
    // user opened: its alert says so in its title, and takes the focus as every alert does.
    Fixture f;
    f.picture(QStringLiteral("Pictures/red.png"), Qt::red);
    QDir().mkpath(f.dir.filePath(QStringLiteral("Pictures")));
    UndecodableFiles::write(f.dir.filePath(QStringLiteral("Pictures/notes.jpg")), "Shopping: bread, milk.\n");
    f.root->start();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(apptest::waitFor([&] { return (alert = alertSaying(QStringLiteral("notes.jpg"))) != nullptr; }));
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Photo Library"));
    EXPECT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == alert; }))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no window");
    EXPECT_TRUE(alert->isAncestorOf(QApplication::focusWidget()));
}

TEST(RootScreen, ALaterStartsManyPhotosLeaveTheWindowAnsweringAndAThirdStartIsAnsweredAtOnce) {
    // A second start hands 200 camera-sized photos over the real socket; the running window takes
    // them without reading them, so a third start right after it is answered within a second.
    Fixture f;
    const QString socket = f.dir.filePath(QStringLiteral("run/quillora.socket"));
    QDir().mkpath(QFileInfo(socket).absolutePath());
    app::SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    QObject::connect(&running, &app::SingleInstance::requestsReceived, f.root.get(),
                     [&](const std::vector<app::LaunchRequest>& requests) { f.requests().handleRequests(requests); });
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    QImage photo(2400, 1800, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient ramp(0, 0, 2400, 1800);
        ramp.setColorAt(0, QColor(200, 120, 40));
        ramp.setColorAt(1, QColor(20, 60, 160));
        p.fillRect(photo.rect(), ramp);
    }
    const QString big = f.dir.filePath(QStringLiteral("big.jpg"));
    ASSERT_TRUE(photo.save(big, "JPEG", 90));
    std::vector<app::LaunchRequest> requests;
    for (int i = 0; i < 199; ++i) {
        const QByteArray name = QFile::encodeName(f.dir.filePath(QStringLiteral("photo%1.jpg").arg(i)));
        std::error_code error;
        std::filesystem::create_hard_link(QFile::encodeName(big).toStdString(), name.toStdString(), error);
        ASSERT_FALSE(error) << error.message();
        requests.push_back({app::LaunchRequest::Kind::File, name});
    }
    requests.push_back({app::LaunchRequest::Kind::File, QFile::encodeName(f.picture(QStringLiteral("last.png"), Qt::blue))});
    using Handover = app::SingleInstance::Handover;
    std::atomic<int> second{-1}, third{-1};
    std::thread starts([&] {
        second = static_cast<int>(app::SingleInstance(socket).handOver(requests, 10000));
        third = static_cast<int>(app::SingleInstance(socket).handOver({}, 1000));
    });
    const bool ended = apptest::waitFor([&] { return third.load() >= 0; }, 50000);
    starts.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(second.load(), static_cast<int>(Handover::Delivered));
    EXPECT_EQ(third.load(), static_cast<int>(Handover::Delivered)) << "the third start was not answered within a second";
    ASSERT_TRUE(apptest::waitFor([&] { return shownColour(*f.root) == QColor(Qt::blue); }));
}

TEST(RootScreen, APictureAndAShortcutOrUrlOnOneCommandLineTheLastGoesAndTheOtherIsSaid) {
    // Of the actions of one start only the last waits; a picture that gives way to a shortcut or a
    // URL (or a shortcut to a picture) is said, in the one alert of that start.
    using Kind = app::LaunchRequest::Kind;
    struct Case {
        const char* what;
        std::vector<Kind> kinds;  // the picture red.png, the shortcut "Load Photo", the URL "quillora:"
        QColor opens;             // invalid: nothing opens
        QString said;
    } cases[] = {
        {"a picture, then a shortcut", {Kind::File, Kind::Shortcut}, {},
         QStringLiteral("red.png was not opened: the shortcut \"Load Photo\", named after it, goes instead.")},
        {"a shortcut, then a picture", {Kind::Shortcut, Kind::File}, Qt::red,
         QStringLiteral("The shortcut \"Load Photo\" was not carried out: ")},
        {"a picture, then a quillora: URL", {Kind::File, Kind::Url}, Qt::green,
         QStringLiteral("red.png was not opened: the URL quillora:, named after it, goes instead.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.picture(QStringLiteral("Pictures/green.png"), Qt::green);
        const QByteArray red = QFile::encodeName(f.picture(QStringLiteral("red.png"), Qt::red));
        f.root->start();
        ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
        std::vector<app::LaunchRequest> requests;
        for (Kind kind : c.kinds)
            requests.push_back({kind, kind == Kind::File       ? red
                                      : kind == Kind::Shortcut ? app::kShortcutLoadPhoto.toUtf8()
                                                               : QByteArray("quillora:")});
        f.requests().handleRequests(requests);
        ASSERT_TRUE(apptest::waitFor([&] { return alertSaying(c.said) != nullptr; }));
        closeAlerts();
        if (c.opens.isValid()) {
            ASSERT_TRUE(apptest::waitFor([&] { return shownColour(*f.root) == c.opens; }));
        } else {
            // The shortcut has had its time once a timer started now has fired.
            apptest::pauseFor(400);
            EXPECT_FALSE(f.root->isEditScreenOnTop());
        }
        EXPECT_EQ(closeAlerts(), 0) << "said once";
    }
}

TEST(RootScreen, APictureWhoseNameIsNoUtf8OpensItselfFromTheGrid) {
    // Red is named with the byte 0xFF, green with the replacement character that byte would
    // become as text.
    Fixture f;
    const std::filesystem::path pictures = f.root->picturesFolder;
    std::filesystem::create_directories(pictures);
    const std::filesystem::path red = pictures / "x-\xff.png", green = pictures / "x-\xef\xbf\xbd.png";
    f.picture(QStringLiteral("red.png"), Qt::red);
    f.picture(QStringLiteral("green.png"), Qt::green);
    std::filesystem::rename(QFile::encodeName(f.dir.filePath(QStringLiteral("red.png"))).toStdString(), red);
    std::filesystem::rename(QFile::encodeName(f.dir.filePath(QStringLiteral("green.png"))).toStdString(), green);
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    library::PhotoCollectionNavigationController* shell = f.root->libraryScreen();
    ASSERT_TRUE(shell->photoCollectionView());
    library::PhotoCollectionView* grid = shell->photoCollectionView();
    std::optional<int> redRow;
    for (int row = 0; row < grid->itemModel()->rowCount(); ++row)
        if (auto asset = grid->model().assetAtIndex(row); asset && grid->library().absolutePath(*asset) == red) redRow = row;
    ASSERT_TRUE(redRow);
    emit shell->pictureSelected(grid, *redRow);
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    EXPECT_EQ(f.root->pictureScreen()->picture().pixelColor(1, 1), QColor(Qt::red));
    f.root->popEditScreen();
    // The edit screen leaves once its opening has ended, then flies back.
    ASSERT_TRUE(apptest::waitFor([&] { return !f.root->isEditScreenOnTop() && !f.root->screenStack()->isTransitioning(); }));

    // The same file named by a later start.
    std::filesystem::remove(green);
    f.root->pictureScreen()->setPicture({});
    f.requests().handleRequests({{app::LaunchRequest::Kind::File, QByteArray::fromStdString(red.string())}});
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    EXPECT_EQ(f.root->pictureScreen()->picture().pixelColor(1, 1), QColor(Qt::red));
}

TEST(RootScreen, AnIndexThatCannotBeKeptIsSaidOnce) {
    // A folder stands where the index file goes, with a file of the user's in it (an empty one
    // would be replaced): the library works from memory and says so once.
    Fixture f;
    QDir().mkpath(f.dir.filePath(QStringLiteral("data/quillora/library.sqlite")));
    QFile mine(f.dir.filePath(QStringLiteral("data/quillora/library.sqlite/notes.txt")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
    mine.close();
    f.picture(QStringLiteral("Pictures/red.png"), Qt::red);
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    ASSERT_TRUE(f.root->libraryScreen()->library());
    EXPECT_TRUE(f.root->libraryScreen()->library()->index().inMemory());
    EXPECT_EQ(f.root->libraryScreen()->photoCollectionView()->itemModel()->rowCount(), 1);
    int alerts = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains(QLatin1String("index")))
            ++alerts;
    EXPECT_EQ(alerts, 1);
    f.root->presentPhotoLibrary();
    f.picture(QStringLiteral("Pictures/blue.png"), Qt::blue);
    f.root->libraryScreen()->library()->scan();
    int after = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains(QLatin1String("index")))
            ++after;
    EXPECT_EQ(after, 1) << "not again";
}

TEST(RootScreen, AnIndexWhoseDiskFillsUpIsKeptInMemoryAndSaidOnce) {
    // The index opens on a disk that then fills up: the scan that finds the new pictures lists
    // every one of them from memory, and the window says so once.
    Fixture f;
    f.picture(QStringLiteral("Pictures/red.png"), Qt::red);
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    library::PhotoLibrary* library = f.root->libraryScreen()->library();
    ASSERT_TRUE(library);
    ASSERT_FALSE(library->index().inMemory());
    const auto indexAlerts = [] {
        int alerts = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains(QLatin1String("index")))
                ++alerts;
        return alerts;
    };
    ASSERT_EQ(indexAlerts(), 0);
    constexpr int kAdded = 300;
    for (int i = 0; i < kAdded; ++i) f.picture(QStringLiteral("Pictures/p%1.png").arg(i), Qt::blue);
    std::uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(library->index().file().parent_path()))
        largest = std::max(largest, entry.file_size());
    {
        quillora_test::FileSizeLimit full(largest + 4096);
        library->scan();
    }
    EXPECT_TRUE(library->index().inMemory());
    const auto rows = [&] { return f.root->libraryScreen()->photoCollectionView()->itemModel()->rowCount(); };
    EXPECT_TRUE(apptest::waitFor([&] { return rows() == kAdded + 1; })) << rows();
    EXPECT_EQ(indexAlerts(), 1);
    f.picture(QStringLiteral("Pictures/green.png"), Qt::green);
    library->scan();
    EXPECT_TRUE(apptest::waitFor([&] { return rows() == kAdded + 2; })) << rows();
    EXPECT_EQ(indexAlerts(), 1) << "not again";
}

TEST(RootScreen, AQuilloraUrlOpensTheNewestPictureAndNothingInAnEmptyFolder) {
    Fixture f;
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    EXPECT_FALSE(f.requests().openUrl(QUrl(QStringLiteral("quillora:"))));
    apptest::pauseFor(400);
    EXPECT_EQ(f.root->currentScreen(), f.root->libraryScreen()) << "an empty folder opens nothing";

    f.picture(QStringLiteral("Pictures/album/green.png"), Qt::green);
    EXPECT_FALSE(f.requests().openUrl(QUrl(QStringLiteral("quillora:"))));
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    EXPECT_EQ(f.root->pictureScreen()->picture().pixelColor(1, 1), QColor(Qt::green));
}

TEST(RootScreen, ShortcutsCloseTheSettingsFirst) {
    Fixture f;
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    f.root->presentSettings(true);
    ASSERT_TRUE(f.root->settingsViewController());
    EXPECT_TRUE(f.root->settingsViewController()->isVisible());
    EXPECT_TRUE(f.requests().performShortcut(app::kShortcutLoadPhoto));
    // The settings go without animation, once their own coming up has ended.
    EXPECT_TRUE(apptest::waitFor([&] { return !f.root->settingsViewController()->isVisible(); }, 3000));
    EXPECT_FALSE(f.root->screenStack()->isTransitioning());
}

TEST(RootScreen, SettingsSwitchesAreOnDiskAtOnce) {
    Fixture f;
    f.root->presentSettings(false);
    app::SettingsViewController* screen = f.root->settingsViewController();
    ASSERT_TRUE(screen);
    auto* resetSwitch = screen->settingsView()->findChild<app::SwitchControl*>(QStringLiteral("switch"));
    ASSERT_TRUE(resetSwitch);
    EXPECT_TRUE(resetSwitch->isChecked());
    resetSwitch->click();
    app::MoxelAppSettings reread(f.settings.path());
    reread.loadSettings();
    EXPECT_FALSE(reread.resetOnNewImage);

    // "App Album" under limited access is refused: the switch goes back and nothing is stored.
    screen->hasLimitedPhotoAccess = [] { return true; };
    screen->openAdvanced();
    QList<app::SwitchControl*> switches;
    apptest::waitFor([&] {
        switches = screen->settingsView()->findChildren<app::SwitchControl*>(QStringLiteral("switch"));
        return switches.size() >= 4;
    });
    ASSERT_EQ(switches.size(), 4);  // "Reset on New Image", then the page's three
    app::SwitchControl* album = switches[2];
    QStringList descriptions;
    for (const QLabel* label : screen->settingsView()->findChildren<QLabel*>(QStringLiteral("description")))
        descriptions << label->text();
    EXPECT_TRUE(descriptions.contains(QStringLiteral("Saved photos will be added to a Quillora album"))) << descriptions.join(QLatin1Char('|')).toStdString();
    album->click();
    EXPECT_TRUE(apptest::waitFor([&] { return !album->isChecked(); }, 2000));
    reread.loadSettings();
    EXPECT_FALSE(reread.useCustomAlbum);
    EXPECT_FALSE(f.settings.useCustomAlbum);
}

// Records every program start instead of starting it; a program in `missing` cannot be started.
struct RecordingLauncher : media::ProgramLauncher {
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override {
        calls.push_back(program);
        for (const std::string& a : arguments) calls.back() += " " + a;
        return missing.count(program) == 0;
    }
    std::vector<std::string> calls;
    std::set<std::string> missing;
};

TEST(RootScreen, FeedbackOpensTheMailComposerAndTheStoreRowsSayNotAvailable) {
    Fixture f;
    app::installDesktopApplication();
    auto launcher = std::make_shared<RecordingLauncher>();
    media::setProgramLauncher(launcher);
    f.root->presentSettings(false);
    app::SettingsViewController* screen = f.root->settingsViewController();
    ASSERT_TRUE(screen);
    app::SettingsView* view = screen->settingsView();
    // A row is pressed through the tap target laid over it.
    const auto press = [&](const QString& title) {
        for (const QLabel* label : view->findChildren<QLabel*>(QStringLiteral("title"))) {
            if (label->text() != title) continue;
            const QPoint centre = label->parentWidget()->geometry().center();
            for (QPushButton* target : view->findChildren<QPushButton*>())
                if (target->parentWidget() == label->parentWidget()->parentWidget() &&
                    target->geometry().contains(centre))
                    return target->click(), true;
        }
        return false;
    };
    const auto closeAlerts = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    };
    const std::string mail = std::string("mailto:") + app::kSupportMailAddress;
    struct Case {
        std::set<std::string> missing;
        std::vector<std::string> calls;
        bool alert;  // no mail program could be started
    } cases[] = {
        {{}, {"xdg-email " + mail}, false},
        {{"xdg-email"}, {"xdg-email " + mail, "xdg-open " + mail}, false},
        {{"xdg-email", "xdg-open"}, {"xdg-email " + mail, "xdg-open " + mail}, true},
    };
    for (const Case& c : cases) {
        launcher->calls.clear();
        launcher->missing = c.missing;
        ASSERT_TRUE(press(QStringLiteral("Feedback")));
        EXPECT_EQ(launcher->calls, c.calls);
        EXPECT_EQ(alertSaying(QString::fromLatin1(app::kSupportMailAddress)) != nullptr, c.alert);
        closeAlerts();
    }
    launcher->calls.clear();
    for (const QString& title : {QStringLiteral("Rate/Review"), QStringLiteral("More Apps")}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(press(title));
        EXPECT_TRUE(alertSaying(QStringLiteral("This is not available on this system.")));
        closeAlerts();
    }
    EXPECT_TRUE(launcher->calls.empty()) << "nothing is started for the store rows";

    // The system's own launcher, and an xdg-email that starts and then finds no mail program:
    // once it has ended so, the address is shown.
    media::setProgramLauncher(nullptr);
    {
        apptest::StandInPrograms programs;
        programs.add(QStringLiteral("xdg-email"), "exit 3");
        ASSERT_TRUE(press(QStringLiteral("Feedback")));
        EXPECT_TRUE(apptest::waitFor(
            [&] { return alertSaying(QString::fromLatin1(app::kSupportMailAddress)) != nullptr; }, 20000));
        closeAlerts();
    }
    foundation::ApplicationUtility::setApplication(nullptr);
}

}  // namespace

namespace {

TEST(RootScreen, TheLibraryListsTheFolderAndItsPicturesAndExamplesOpenForEditing) {
    Fixture f;
    f.picture(QStringLiteral("Pictures/red.png"), Qt::red);
    f.root->start();
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish(); }));
    library::PhotoCollectionNavigationController* shell = f.root->libraryScreen();
    ASSERT_EQ(f.root->currentScreen(), shell);
    ASSERT_TRUE(shell->photoCollectionView());
    EXPECT_EQ(shell->photoCollectionView()->itemModel()->rowCount(), 1);
    // The header shows the examples; those that ship with a photograph show it.
    library::PhotoCollectionViewHeader* header = shell->photoCollectionView()->header();
    ASSERT_TRUE(header);
    // Every example the header shows has its photograph and a look to open with.
    std::size_t withPhoto = 0;
    for (QWidget* view : header->imageViews())
        if (auto* image = dynamic_cast<ui::ImageView*>(view); image && !image->image().isNull()) ++withPhoto;
    EXPECT_EQ(withPhoto, header->imageViews().size());
    for (const QString& file : header->images())
        EXPECT_TRUE(screens::examplePresetForIdentifier(file.chopped(4).toStdString())) << file.toStdString();
    // The bar carries the settings and the camera.
    EXPECT_TRUE(shell->findChild<QPushButton*>(QStringLiteral("settings")));
    EXPECT_TRUE(shell->findChild<QPushButton*>(QStringLiteral("camera")));

    // Share from the grid's menu puts the share sheet over the library; Cancel takes it away.
    QImage shared(30, 20, QImage::Format_RGB32);
    shared.fill(Qt::red);
    emit shell->photoCollectionView()->contextMenu()->shareRequested(shared, {});
    QPointer<app::ShareSheet> sheet = f.root->findChild<app::ShareSheet*>(QStringLiteral("libraryShareSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(sheet->entry("Cancel"));
    sheet->entry("Cancel")->click();
    EXPECT_TRUE(apptest::waitFor([&] { return !sheet || !sheet->isVisible(); }));

    // Choosing the picture opens it on the edit screen.
    emit shell->pictureSelected(shell->photoCollectionView(), 0);
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    EXPECT_EQ(f.root->pictureScreen()->picture().pixelColor(1, 1), QColor(Qt::red));
    f.root->popEditScreen();
    // The edit screen leaves once its opening has ended, then flies back.
    ASSERT_TRUE(apptest::waitFor([&] { return !f.root->isEditScreenOnTop() && !f.root->screenStack()->isTransitioning(); }));

    // An example of the header goes to the edit screen with its name for the preset.
    QString preset;
    f.root->examplePresetBlock = [&](const QString& name) { preset = name; };
    QImage example(40, 30, QImage::Format_RGB32);
    example.fill(Qt::yellow);
    emit shell->exampleSelected(shell->photoCollectionView(), example, QStringLiteral("photoCollectionExample6"));
    EXPECT_EQ(preset, QStringLiteral("photoCollectionExample6"));
    ASSERT_TRUE(f.root->isEditScreenOnTop());
    EXPECT_EQ(f.root->pictureScreen()->picture().pixelColor(1, 1), QColor(Qt::yellow));
    f.root->popEditScreen();

    // A click on a tile, as the user makes it, opens that example with its photograph.
    ASSERT_TRUE(apptest::waitFor([&] { return !f.root->isEditScreenOnTop() && header->isVisible(); }));
    QWidget* tile = header->imageViews()[1];
    const QPoint at = tile->mapTo(f.root->window(), tile->rect().center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(f.root->window()->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(preset, header->images()[1].chopped(4));
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    EXPECT_FALSE(f.root->pictureScreen()->picture().isNull());
}

}  // namespace
