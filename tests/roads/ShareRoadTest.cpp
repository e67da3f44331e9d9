// Road 2, sharing: Share, the share icon, a format, and the sheet's entries: Copy (the clipboard
// names the file), Save to Folder (through the folder dialog), Open and Mail (the programs the app
// starts, recorded), Save to Album (the picture folder); Esc on the sheet leaves no file.
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/ResultFiles.h"
#include "tests/roads/support/Road.h"

#include "app/ShareScreens.h"
#include "media/ProgramLauncher.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QFile>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include <signal.h>

namespace {

namespace fs = std::filesystem;
using roads::Road;

std::size_t madeFiles(const Road& road) { return roads::filesBelow(road.pictures()).size() - road.photos().size(); }

using roads::shownSheet;

// Share, the share icon, the format with that title: the sheet shown with its result ready.
app::ShareSheet* openSheet(Road& road, const QString& format) {
    [&] { ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road)); }();
    EXPECT_TRUE(roads::chooseDestination(road, QStringLiteral("Share")));
    EXPECT_TRUE(road.click(format)) << format.toStdString();
    return roads::waitForSheetEntries(road, 60000);
}

void useEntry(Road& road, const QString& title) { roads::useSheetEntry(road, title); }

// Share, the share icon, "Share Video": the sheet shown with the progress of making the movie.
app::ShareSheet* openSheetMakingAMovie(Road& road) {
    [&] { ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road)); }();
    EXPECT_TRUE(roads::chooseDestination(road, QStringLiteral("Share")));
    EXPECT_TRUE(road.click(QStringLiteral("Share Video")));
    EXPECT_TRUE(road.waitFor([&] { return shownSheet(road) && shownSheet(road)->progressView()->isVisible(); }));
    app::ShareSheet* sheet = shownSheet(road);
    if (sheet == nullptr) ADD_FAILURE() << "no sheet shows the movie's progress";
    return sheet;
}

TEST(ShareRoad, ShareGifCopyPutsTheFileOnTheClipboardAndMailStartsTheComposerWithIt) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));

    ASSERT_TRUE(openSheet(road, QStringLiteral("Share GIF")));
    ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Copy")));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasUrls());
    const fs::path gif = copied->urls().front().toLocalFile().toStdString();
    EXPECT_EQ(gif.extension(), ".gif");
    const std::optional<roads::GifFacts> facts = roads::readGif(gif);
    ASSERT_TRUE(facts) << gif;
    EXPECT_EQ(facts->frames, 4);
    EXPECT_EQ(facts->repeatedFrames, 0) << "each frame the boil's next drawing";
    EXPECT_EQ(facts->loopCount, 0);

    ASSERT_TRUE(openSheet(road, QStringLiteral("Share GIF")));
    ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Mail")));
    ASSERT_FALSE(road.programStarts().empty());
    const roads::ProgramStart& mail = road.programStarts().back();
    EXPECT_EQ(mail.program, "xdg-email");
    // The composer reads its attachments after the share has ended and the sheet has gone: each
    // must still be there then, the whole GIF.
    std::vector<fs::path> attachments;
    for (std::size_t i = 0; i + 1 < mail.arguments.size(); ++i)
        if (mail.arguments[i] == "--attach") attachments.emplace_back(mail.arguments[i + 1]);
    ASSERT_EQ(attachments.size(), 1u) << "the GIF goes with the mail";
    EXPECT_EQ(attachments.front().extension(), ".gif");
    const std::optional<roads::GifFacts> attached = roads::readGif(attachments.front());
    ASSERT_TRUE(attached) << attachments.front() << " is gone or unreadable when the composer opens it";
    EXPECT_EQ(attached->frames, 4);

}

TEST(ShareRoad, EscOnTheSheetLeavesNoFileThenShareLivePhotoSavesThePairToTheAlbum) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // Esc on the sheet cancels the share.
    ASSERT_TRUE(openSheet(road, QStringLiteral("Share GIF")));
    const int ended = roads::endedShares(road), completed = roads::completedShares(road);
    road.key(Qt::Key_Escape);
    ASSERT_TRUE(road.waitFor([&] { return roads::endedShares(road) > ended; }));
    EXPECT_EQ(roads::completedShares(road), completed);
    EXPECT_EQ(shownSheet(road), nullptr);
    EXPECT_EQ(madeFiles(road), 0u) << "nothing in the picture folder before Save to Album";

    ASSERT_TRUE(openSheet(road, QStringLiteral("Share Live Photo")));
    ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Save to Album")));
    ASSERT_TRUE(road.waitFor([&] { return madeFiles(road) == 2; }, 30000)) << madeFiles(road);
    fs::path still, movie;
    for (const fs::path& file : roads::filesBelow(road.pictures())) {
        if (file.filename().string().rfind("photo-", 0) == 0) continue;
        (file.extension() == ".mov" ? movie : still) = road.pictures() / file;
    }
    const roads::PairIdentifiers ids = roads::readPairIdentifiers(still, movie);
    EXPECT_FALSE(ids.still.empty());
    EXPECT_EQ(ids.still, ids.movie);
}

TEST(ShareRoad, ShareVideoOpenThenSaveToFolderThroughTheFolderDialog) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));

    ASSERT_TRUE(openSheet(road, QStringLiteral("Share Video")));
    ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Open")));
    ASSERT_FALSE(road.programStarts().empty());
    const roads::ProgramStart& open = road.programStarts().back();
    EXPECT_EQ(open.program, "xdg-open");
    ASSERT_EQ(open.arguments.size(), 1u);
    const std::optional<roads::MovieFacts> opened = roads::readMovie(open.arguments.front());
    ASSERT_TRUE(opened) << open.arguments.front();
    EXPECT_NEAR(opened->seconds, 5.0, 0.3);

    const fs::path chosen = road.home() / "chosen";
    fs::create_directories(chosen);
    ASSERT_TRUE(openSheet(road, QStringLiteral("Share Video")));
    road.whenDialogShows([&](QWidget* dialog) {
        EXPECT_TRUE(qobject_cast<QFileDialog*>(dialog)) << dialog->metaObject()->className();
        road.key(Qt::Key_A, Qt::ControlModifier);
        road.type(QString::fromStdString(chosen.string()));
        road.key(Qt::Key_Return);
    });
    ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Save to Folder…")));
    const std::vector<fs::path> movies = roads::filesIn(chosen, ".mov");
    ASSERT_EQ(movies.size(), 1u) << "in the chosen folder: " << roads::filesBelow(chosen).size() << " files";
    const std::optional<roads::MovieFacts> saved = roads::readMovie(movies.front());
    ASSERT_TRUE(saved);
    EXPECT_NEAR(saved->seconds, 5.0, 0.3);
    EXPECT_NEAR(saved->width * 3.0 / saved->height, 4, 0.1);
    EXPECT_EQ(madeFiles(road), 0u) << "nothing in the picture folder";
}

}  // namespace

namespace {

// The pointer rests on the Cancel of "Making the result…" when the result comes and the sheet's
// entries take its place: a press begun on Cancel and let go after, a whole click that comes at
// once with the pointer where it was (a click the user made at Cancel, delivered late on a busy
// machine), or one made as the pointer reaches the place of Cancel just after the entries came,
// acts on no entry; a click made on an entry of its own does.
TEST(ShareRoad, AClickAimedAtTheProgressActsOnNoEntryOfTheSheetThatTakesItsPlace) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    QWindow* window = road.window().windowHandle();
    enum class Aim { PressedBefore, ClickedAsItCame, MovedOntoCancelAsItCame };
    for (const Aim aim : {Aim::PressedBefore, Aim::ClickedAsItCame, Aim::MovedOntoCancelAsItCame}) {
        const bool pressFirst = aim == Aim::PressedBefore;
        SCOPED_TRACE(pressFirst                       ? "pressed before the result came, let go after"
                     : aim == Aim::ClickedAsItCame ? "clicked as the result came"
                                                   : "moved onto Cancel as the result came and clicked");
        app::ShareSheet* sheet = openSheetMakingAMovie(road);
        ASSERT_TRUE(sheet != nullptr && sheet->progressView()->isVisible());
        const QPoint cancel = road.centreOf(sheet->progressView()->cancelButton());
        // On its way to Cancel the pointer starts below the sheet.
        const QPoint away = cancel + QPoint(0, sheet->height());
        QTest::mouseMove(window, aim == Aim::MovedOntoCancelAsItCame ? away : cancel);
        if (pressFirst) QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, cancel);
        ASSERT_FALSE(sheet->ready()) << "the movie was made before the pointer reached Cancel";
        const int ended = roads::endedShares(road);
        const std::size_t started = road.programStarts().size();
        ASSERT_TRUE(road.waitFor([&] { return sheet->ready(); }, 60000)) << "the sheet's result never came";
        QWidget* under = road.under(cancel);
        const QString entry = under ? under->objectName() : QString();
        // Were a dialog to open (the folder chooser of "Save to Folder…"), it is answered.
        bool dialog = false;
        road.whenDialogShows([&](QWidget* shown) {
            dialog = true;
            shown->close();
        });
        if (aim == Aim::MovedOntoCancelAsItCame)
            for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, away + (cancel - away) * step / 4, 10);
        const bool settling = sheet->entriesSettling();
        if (pressFirst) QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, cancel, 40);
        else road.clickAt(cancel);
        QApplication::processEvents();
        if (aim == Aim::MovedOntoCancelAsItCame && !settling) {
            // The click came after the entries had settled (a machine too slow for the case): it
            // is then the user's own, and what it does is not this case's.
            std::cerr << "the click came after the sheet's entries had settled: case not judged\n";
            return;
        }
        ASSERT_TRUE(road.settle());
        EXPECT_FALSE(dialog) << "under the pointer: " << entry.toStdString();
        EXPECT_EQ(roads::endedShares(road), ended) << "under the pointer: " << entry.toStdString();
        EXPECT_EQ(road.programStarts().size(), started) << "under the pointer: " << entry.toStdString();
        ASSERT_EQ(shownSheet(road), sheet);
        EXPECT_FALSE(sheet->ended());
        // Aimed at an entry, a click acts.
        ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Copy")));
        EXPECT_GT(roads::completedShares(road), 0);
    }
}

}  // namespace

namespace {

// A press begun on the progress's Cancel before the sheet's entries take its place, the pointer
// then moved over the entries (to Mail, or to Copy) and let go there: the press acts on no entry
// wherever it ends, nor does the Cancel it began on; the next click does.
TEST(ShareRoad, APressBegunBeforeTheSheetsEntriesCameActsOnNoneWhereverThePointerWent) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    QWindow* window = road.window().windowHandle();
    for (const std::string target : {media::kShareActivityMail, media::kShareActivityCopyToPasteboard}) {
        SCOPED_TRACE(target);
        app::ShareSheet* sheet = openSheetMakingAMovie(road);
        ASSERT_TRUE(sheet != nullptr && sheet->progressView()->isVisible());
        const QPoint cancel = road.centreOf(sheet->progressView()->cancelButton());
        QTest::mouseMove(window, cancel);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, cancel);
        ASSERT_FALSE(sheet->ready()) << "the movie was made before the press";
        const int ended = roads::endedShares(road), completed = roads::completedShares(road);
        const std::size_t started = road.programStarts().size();
        ASSERT_TRUE(road.waitFor([&] { return sheet->ready(); }, 60000)) << "the sheet's result never came";
        ASSERT_TRUE(road.settle());
        bool dialog = false;
        road.whenDialogShows([&](QWidget* shown) {
            dialog = true;
            shown->close();
        });
        // The button held, the pointer goes over the entries to the target.
        QPushButton* entry = sheet->entry(target);
        ASSERT_TRUE(entry && entry->isVisible());
        const QPoint to = road.centreOf(entry);
        for (int step = 1; step <= 8; ++step) {
            QTest::mouseMove(window, cancel + (to - cancel) * step / 8, 20);
            QApplication::processEvents();
        }
        ASSERT_EQ(road.under(to), entry);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to, 20);
        QApplication::processEvents();
        ASSERT_TRUE(road.settle());
        EXPECT_FALSE(dialog);
        EXPECT_EQ(roads::endedShares(road), ended);
        EXPECT_EQ(roads::completedShares(road), completed);
        EXPECT_EQ(road.programStarts().size(), started) << "a program was started for the press";
        ASSERT_EQ(shownSheet(road), sheet);
        EXPECT_FALSE(sheet->ended());
        // A click of its own on an entry acts.
        ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Copy")));
        EXPECT_GT(roads::completedShares(road), completed);
    }
}

}  // namespace

namespace {

// The shown alerts (each a dialog of its own, over the window).
std::vector<QMessageBox*> shownAlerts() {
    std::vector<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out.push_back(box);
    return out;
}

// The search path holding only stand-ins of the desktop's programs, each running its shell
// commands (a machine without a mail program: none, or one that ends as xdg-email ends there).
class StandInPath {
public:
    StandInPath() : saved_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(dir_.path())); }
    ~StandInPath() { qputenv("PATH", saved_); }
    void add(const QString& name, const QByteArray& commands) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + commands + '\n');
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
};

struct ProgramCase {
    const char* name;
    QString entry;
    const char* program;  // its stand-in
    QByteArray commands;  // empty: not installed
    const char* said;     // empty: the share is done
};

// Each case on a sheet of its own (a movie's, which offers Open In too): the entry clicked with
// the programs the desktop really starts, taken from a search path of stand-ins.
void runProgramCases(Road& road, const std::vector<ProgramCase>& cases) {
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        StandInPath path;
        if (!c.commands.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(path.add(QString::fromLatin1(c.program), c.commands));
        }
        media::setProgramLauncher(nullptr);  // the system's, which starts what the search path holds
        ASSERT_TRUE(openSheet(road, QStringLiteral("Share Video")));
        const int ended = roads::endedShares(road), completed = roads::completedShares(road);
        ASSERT_TRUE(road.click(c.entry));
        ASSERT_TRUE(road.waitFor([&] { return roads::endedShares(road) > ended; }, 60000))
            << road.focusReport();
        const std::vector<QMessageBox*> alerts = shownAlerts();
        if (*c.said) {
            EXPECT_EQ(roads::completedShares(road), completed) << "the share is counted as done";
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_TRUE(alerts[0]->text().contains(QString::fromLatin1(c.said)))
                << alerts[0]->text().toStdString();
            alerts[0]->buttons().value(0)->click();
        } else {
            EXPECT_EQ(roads::completedShares(road), completed + 1);
            EXPECT_TRUE(alerts.empty());
        }
        EXPECT_EQ(shownSheet(road), nullptr);
        ASSERT_TRUE(road.settle(30000));
        ASSERT_TRUE(road.waitFor([] { return shownAlerts().empty(); }));
    }
}

// Share, then Mail, with the mail composer the desktop really starts: where none can be started,
// or xdg-email ends with a failure (finding no mail program it ends with 3), an alert says so and
// the share is not done; one that ends well, or still runs after a while (a composer that stays
// open), is a share done. The main thread never waits for it.
TEST(ShareRoad, AMailShareWithNoMailProgramSaysSoAndIsNotDone) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // The stand-ins' search path holds no sleep of its own.
    const QByteArray sleeper = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("sleep")));
    ASSERT_FALSE(sleeper.isEmpty());
    // The composer that stays open says where it is, to be ended after the road (it outlives the
    // wait for the share's answer).
    const QByteArray pidFile = QFile::encodeName(QString::fromStdString((road.home() / "composer.pid").string()));
    const char* said = "No mail program could be started.";
    runProgramCases(
        road,
        {
            {"no mail program at all", QStringLiteral("Mail"), "xdg-email", "", said},
            {"xdg-email finds no mail program", QStringLiteral("Mail"), "xdg-email", "exit 3", said},
            {"the composer opens", QStringLiteral("Mail"), "xdg-email", "exit 0", ""},
            {"the composer stays open", QStringLiteral("Mail"), "xdg-email",
             "echo $$ > " + pidFile + "; exec " + sleeper + " 600", ""},
        });
    QFile pid(QString::fromLocal8Bit(pidFile));
    if (pid.open(QIODevice::ReadOnly))
        if (const int composer = pid.readAll().trimmed().toInt(); composer > 0) ::kill(composer, SIGKILL);
}

// Share, then Open or Open In, where the opener finds no program for the file or is not there: an
// alert says so in the same words and the share is not done.
TEST(ShareRoad, AnOpenShareThatNoProgramTakesSaysSoAndIsNotDone) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    const char* said = "No program could be started to open the file.";
    runProgramCases(
        road,
        {
            {"Open, no program for the file", QStringLiteral("Open"), "xdg-open", "exit 4", said},
            {"Open, no opener at all", QStringLiteral("Open"), "xdg-open", "", said},
            {"Open In, no program for the picture", QStringLiteral("Open In"), "xdg-open", "exit 3", said},
        });
}

}  // namespace

namespace {

// A key pressed to the widget with the focus, as the keyboard delivers it.
void keyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "no widget has the focus";
    QTest::keyClick(focus, key, modifiers);
    QApplication::processEvents();
}

// Tab and Shift+Tab on the share sheet go round the sheet's own entries, never to the edit screen
// behind its shade (whose Back would then take Esc or Enter); Esc after them cancels the share and
// the edit screen stays.
TEST(ShareRoad, TabOnTheShareSheetGoesRoundItsOwnEntriesOnly) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    app::ShareSheet* sheet = openSheet(road, QStringLiteral("Share GIF"));
    ASSERT_TRUE(sheet);
    // The sheet's shade has the keyboard when it comes: Shift+Tab goes to the sheet's last entry.
    ASSERT_NO_FATAL_FAILURE(keyToFocus(Qt::Key_Tab, Qt::ShiftModifier));
    EXPECT_EQ(QApplication::focusWidget(), sheet->entry("Cancel"));
    std::set<QWidget*> reached;
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)})
        for (int press = 0; press < 12; ++press) {
            ASSERT_NO_FATAL_FAILURE(keyToFocus(Qt::Key_Tab, modifiers));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && sheet->isAncestorOf(focus))
                << "Tab " << press + 1 << (modifiers ? " backwards" : "") << " took the focus to "
                << (focus ? focus->metaObject()->className() + std::string(" '") +
                                focus->objectName().toStdString() + "'"
                          : std::string("nothing"));
            reached.insert(focus);
        }
    std::size_t entries = 0;
    for (const auto& [type, title] : sheet->activities()) {
        QPushButton* entry = sheet->entry(type);
        if (entry && entry->isVisible() && entry->isEnabled()) {
            ++entries;
            EXPECT_TRUE(reached.count(entry)) << type << " was never reached";
        }
    }
    EXPECT_EQ(reached.size(), entries);
    // The screen behind taking the focus while the sheet shows (its Back) gives it back to the sheet.
    auto* back = road.find<QPushButton>(QStringLiteral("editBack"));
    ASSERT_TRUE(back);
    back->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget()));
    const int ended = roads::endedShares(road), completed = roads::completedShares(road);
    ASSERT_NO_FATAL_FAILURE(keyToFocus(Qt::Key_Escape));
    ASSERT_TRUE(road.waitFor([&] { return roads::endedShares(road) > ended; }));
    EXPECT_EQ(roads::completedShares(road), completed);
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(road.editOnTop()) << "Esc left the edit screen: " << road.topScreenName().toStdString();
}

}  // namespace
