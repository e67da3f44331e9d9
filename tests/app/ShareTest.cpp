// Sharing: each format produces its file (read back), the sheet's desktop activities (folder,
// clipboard, default program, mail, album) and the argument lists they start programs with, the
// hand-offs to apps this system does not have, the choosers, that no road hands on the photo's
// position while "Geotagging" is off, and that a share leaves no file behind when it ends or is
// cancelled half-way.
#include "app/EditShareFlow.h"
#include "app/MoxelAppSettings.h"
#include "app/ResultProducer.h"
#include "app/ShareRoads.h"
#include "app/ShareScreens.h"
#include "library/Access.h"
#include "library/AssetSaver.h"
#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"
#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/MetadataCodec.h"
#include "media/VideoAsset.h"
#include "parameters/AdjustmentAnimation.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/ShareFiles.h"
// The toolkit's fake animation clock (its QApplication set-up yields to the one already made).
#include "tests/ui/support/UiTestSupport.cpp"
#include "ui/AnimatedSnapshot.h"
#include "ui/AppAppearance.h"
#include "ui/ElasticView.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QUrl>

#include "platform/process/Starts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using app::ShareType;

// Records every program start instead of starting it; a program in `missing` cannot be started.
class RecordingLauncher : public media::ProgramLauncher {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
    };
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override {
        calls.push_back({program, arguments});
        return missing.count(program) == 0;
    }
    bool canOpenURL(const std::string& url) const override {
        for (const std::string& scheme : openable)
            if (url.rfind(scheme, 0) == 0) return true;
        return false;
    }
    std::vector<Call> calls;
    std::set<std::string> missing;
    std::set<std::string> openable;  // address schemes another app answers
};

QList<QImage> frames(int count, int width = 48, int height = 32) {
    QList<QImage> list;
    for (int i = 0; i < count; ++i) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv((i * 70) % 360, 200, 220));
        list << image;
    }
    return list;
}

std::shared_ptr<const app::ResultProducer> producer(int count = 4, double rate = 8) {
    app::ProducerOptions o;
    o.fullSize = {96, 64};
    return std::make_shared<app::ResultProducer>(app::FrameSequence::copyOf(frames(count), rate), o);
}

// The road's sheet once its result has been made off the main thread (or has failed).
std::unique_ptr<app::ShareSheet> madeSheet(app::ShareRoads& roads, int type,
                                           app::ShareSheet::Completion completion = nullptr) {
    std::unique_ptr<app::ShareSheet> sheet(roads.present(static_cast<ShareType>(type), nullptr, std::move(completion)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->ready() || sheet->ended(); }, 60000));
    return sheet;
}

class ShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(dir_.path().toStdString());
        pictures_ = root_ / "Pictures";
        fs::create_directories(pictures_);
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_PICTURES_DIR", pictures_.c_str(), 1);
        library_ = library::PhotoLibrary::open(library::LibraryPaths::forUser());
        ASSERT_TRUE(library_);
        saver_ = std::make_unique<library::AssetSaver>(*library_, [this] { return saveSettings_; });
        launcher_ = std::make_shared<RecordingLauncher>();
        library::setAlertPresenter([this](const library::Alert& alert) { alerts_.push_back(alert); });
    }
    void TearDown() override {
        library::setAlertPresenter(nullptr);
        library::setHandOffEnvironment(nullptr, nullptr);
    }

    app::ShareSheetContext context(int saveType = 0) {
        app::ShareSheetContext c;
        c.launcher = launcher_;
        c.saver = saver_.get();
        c.saveType = static_cast<media::ImageSaveType>(saveType);
        c.chooseFolder = [this]() -> std::optional<fs::path> { return chosenFolder_; };
        return c;
    }

    QTemporaryDir dir_;
    fs::path root_, pictures_;
    std::unique_ptr<library::PhotoLibrary> library_;
    library::SaveSettings saveSettings_;
    std::unique_ptr<library::AssetSaver> saver_;
    std::shared_ptr<RecordingLauncher> launcher_;
    std::vector<library::Alert> alerts_;
    std::optional<fs::path> chosenFolder_;
};

// The files of the private temporary folder, where every result is written.
std::set<fs::path> privateFiles() {
    std::set<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(media::HMFileUtility::temporaryDirectory(), ec))
        files.insert(entry.path());
    return files;
}

bool allGone(const std::vector<fs::path>& files) {
    for (const fs::path& f : files)
        if (fs::exists(f)) return false;
    return true;
}

TEST_F(ShareTest, EachFormatSharesItsFileAndSavingToAFolderKeepsACopyOnly) {
    struct Case {
        int type;
        int saveType;
        std::vector<std::string> extensions;
    };
    const Case cases[] = {
        {0, 0, {".gif"}}, {1, 0, {".mov"}}, {2, 0, {".jpg", ".mov"}}, {3, 0, {".jpg"}}, {3, 1, {".png"}},
    };
    const auto made = producer();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", save type " << c.saveType);
        const fs::path folder = root_ / ("chosen" + std::to_string(c.type) + std::to_string(c.saveType));
        fs::create_directories(folder);
        chosenFolder_ = folder;
        std::optional<media::ShareReport> report;
        app::ShareRoads roads(made, context(c.saveType));
        std::unique_ptr<app::ShareSheet> sheet(
            madeSheet(roads, c.type, [&](const media::ShareReport& r) { report = r; }));
        ASSERT_TRUE(sheet);
        std::string error;
        ASSERT_TRUE(sheet->prepare(&error)) << error;
        const std::vector<fs::path> files = sheet->files();
        ASSERT_EQ(files.size(), c.extensions.size());
        const fs::path privateFolder = media::HMFileUtility::temporaryDirectory();
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].extension(), c.extensions[i]);
            EXPECT_EQ(files[i].parent_path(), privateFolder);
            EXPECT_EQ(files[i].stem().string().rfind("IMG_", 0), 0u) << files[i];
            EXPECT_TRUE(fs::exists(files[i]));
        }
        // Read back: the GIF's frames, the movies' lengths, the pair's one identifier, the still's size.
        apptest::SharedFilesExpected expected;
        expected.gifFrames = 4;
        expected.stillWidth = 96;
        expected.stillHeight = 64;
        ASSERT_NO_FATAL_FAILURE(apptest::expectSharedFiles(c.type, files, expected));
        std::vector<std::optional<std::vector<std::uint8_t>>> bytes;
        for (const fs::path& file : files) bytes.push_back(media::readFile(file));
        sheet->saveToFolder();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->activityType, std::string(media::kShareActivitySaveToFolder));
        EXPECT_TRUE(report->completed);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path copy = folder / files[i].filename();
            ASSERT_TRUE(fs::exists(copy));
            EXPECT_EQ(media::readFile(copy), bytes[i]);
        }
        // The share has ended: its private copies are gone, the user's copies stay.
        EXPECT_TRUE(allGone(files));
    }
}

// The sheet's labels come from the string table the other screens read; a key the table lacks
// shows itself.
TEST_F(ShareTest, TheSheetsLabelsComeFromTheScreensStringTable) {
    ui::Localization::setTable({{QStringLiteral("Copy"), QStringLiteral("Kopieren")},
                                {QStringLiteral("Save to Album"), QStringLiteral("Im Album sichern")}});
    app::ShareSheet sheet(context());
    ui::Localization::setTable({});
    ASSERT_TRUE(sheet.entry(media::kShareActivityCopyToPasteboard));
    EXPECT_EQ(sheet.entry(media::kShareActivityCopyToPasteboard)->text(), QStringLiteral("Kopieren"));
    EXPECT_EQ(sheet.entry(media::kShareActivitySaveToCameraRoll)->text(), QStringLiteral("Im Album sichern"));
    EXPECT_EQ(sheet.entry(media::kShareActivityMail)->text(), QStringLiteral("Mail"));
}

TEST_F(ShareTest, SavingToAFolderNeverReplacesAFileThere) {
    const auto made = producer();
    const fs::path folder = root_ / "chosen";
    fs::create_directories(folder);
    chosenFolder_ = folder;
    app::ShareRoads roads(made, context());
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, 3, nullptr);
        ASSERT_TRUE(sheet->prepare());
        // The same name twice: the second copy takes a name of its own.
        const fs::path name = sheet->files()[0].filename();
        if (round == 1) std::ofstream(folder / name) << "the user's own file";
        sheet->saveToFolder();
        if (round == 1) {
            EXPECT_EQ(media::readFile(folder / name)->size(), std::string("the user's own file").size());
            EXPECT_TRUE(fs::exists(folder / (name.stem().string() + " 2" + name.extension().string())));
        }
    }
}

TEST_F(ShareTest, CopyPutsThePictureAndTheFileAddressOnTheClipboard) {
    const auto made = producer();
    app::ShareRoads roads(made, context());
    std::optional<media::ShareReport> report;
    std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, 3, [&](const media::ShareReport& r) { report = r; });
    QGuiApplication::clipboard()->clear();
    sheet->copyToClipboard();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->completed);
    EXPECT_EQ(report->activityType, std::string(media::kShareActivityCopyToPasteboard));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(image.size(), QSize(96, 64));
    ASSERT_EQ(data->urls().size(), 1);
    const QUrl url = data->urls().front();
    EXPECT_TRUE(url.isLocalFile());
    // The address still names the file after the share has ended.
    const fs::path file = url.toLocalFile().toStdString();
    EXPECT_EQ(file.extension(), ".jpg");
    EXPECT_TRUE(media::imageWithContentsOfFile(file));
    EXPECT_TRUE(data->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\nfile://"));
}

TEST_F(ShareTest, OpenAndMailStartTheirProgramsWithTheFilesAsArguments) {
    const auto made = producer();
    app::ShareRoads roads(made, context());
    {
        std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, 3, nullptr);
        sheet->openWithDefaultProgram();
        ASSERT_EQ(launcher_->calls.size(), 1u);
        EXPECT_EQ(launcher_->calls[0].program, "xdg-open");
        ASSERT_EQ(launcher_->calls[0].arguments.size(), 1u);
        const fs::path opened = launcher_->calls[0].arguments[0];
        EXPECT_TRUE(opened.is_absolute());
        EXPECT_EQ(opened, sheet->files().empty() ? opened : sheet->files()[0]);
        // The program reads the file after we return: it outlives the share.
        EXPECT_TRUE(fs::exists(opened));
    }
    launcher_->calls.clear();
    std::vector<fs::path> attached;
    {
        std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, 2, nullptr);
        ASSERT_TRUE(sheet->prepare());
        attached = sheet->files();
        sheet->mail();
        ASSERT_EQ(launcher_->calls.size(), 1u);
        EXPECT_EQ(launcher_->calls[0].program, "xdg-email");
        const std::vector<std::string> expected{"--attach", attached[0].string(),
                                                "--attach", attached[1].string()};
        EXPECT_EQ(launcher_->calls[0].arguments, expected);
    }
    // The composer reads the attachments after the sheet has gone.
    for (const fs::path& file : attached) EXPECT_TRUE(fs::exists(file)) << file;
    // Without xdg-email: a mailto: address through xdg-open, and the share is not reported done.
    launcher_->calls.clear();
    launcher_->missing.insert("xdg-email");
    std::optional<media::ShareReport> report;
    std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, 3, [&](const media::ShareReport& r) { report = r; });
    sheet->mail();
    ASSERT_EQ(launcher_->calls.size(), 2u);
    EXPECT_EQ(launcher_->calls[1].program, "xdg-open");
    EXPECT_EQ(launcher_->calls[1].arguments, std::vector<std::string>{"mailto:"});
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->completed);
    EXPECT_TRUE(report->error);
}

// A program road's answer waits for its program's end, told later as the system's launcher tells
// it: meanwhile the sheet's entries but Cancel are held (a second press starts nothing more), the
// program's end is the answer (a failure said, the entries given back for another try), and a
// cancel meanwhile ends the share with the files left for the program that reads them.
TEST_F(ShareTest, AProgramRoadWaitsForItsProgramAndHoldsTheOtherEntriesMeanwhile) {
    // Keeps every program's end to tell it when the test says.
    class LaterLauncher : public media::ProgramLauncher {
    public:
        bool launch(const std::string& program, const std::vector<std::string>&) override {
            programs.push_back(program);
            return true;
        }
        void launchWatched(const std::string& program, const std::vector<std::string>&, QObject*,
                           std::function<void(media::ProgramOutcome)> ended) override {
            programs.push_back(program);
            ends.push_back(std::move(ended));
        }
        std::vector<std::string> programs;
        std::vector<std::function<void(media::ProgramOutcome)>> ends;
    };
    const auto later = std::make_shared<LaterLauncher>();
    app::ShareSheetContext sheetContext = context();
    sheetContext.launcher = later;
    const auto made = producer();
    app::ShareRoads roads(made, sheetContext);
    const std::pair<const char*, void (app::ShareSheet::*)()> actions[] = {
        {"Mail", &app::ShareSheet::mail},
        {"Open", &app::ShareSheet::openWithDefaultProgram},
        {"Open In", &app::ShareSheet::openIn},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        later->programs.clear();
        later->ends.clear();
        std::vector<media::ShareReport> reports;
        std::unique_ptr<app::ShareSheet> sheet =
            madeSheet(roads, 1, [&](const media::ShareReport& r) { reports.push_back(r); });
        ASSERT_TRUE(sheet->ready());
        ((*sheet).*action)();
        ASSERT_EQ(later->ends.size(), 1u);
        EXPECT_TRUE(reports.empty()) << "answered before the program ended";
        EXPECT_TRUE(sheet->waitingForProgram());
        for (const auto& [type, title] : sheet->activities())
            EXPECT_EQ(sheet->entry(type)->isEnabled(), type == "Cancel") << type;
        ((*sheet).*action)();
        sheet->mail();
        EXPECT_EQ(later->ends.size(), 1u) << "a second program was started meanwhile";
        // It fails: said, and the entries are there for another try.
        later->ends[0](media::ProgramOutcome::Failed);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].completed);
        EXPECT_TRUE(reports[0].error);
        EXPECT_FALSE(sheet->ended());
        EXPECT_TRUE(sheet->entry(media::kShareActivityCopyToPasteboard)->isEnabled());
    }
    // Cancelled while the composer runs: the share ends once, and the files stay for the composer.
    std::vector<media::ShareReport> reports;
    std::unique_ptr<app::ShareSheet> sheet =
        madeSheet(roads, 1, [&](const media::ShareReport& r) { reports.push_back(r); });
    later->ends.clear();
    sheet->mail();
    ASSERT_EQ(later->ends.size(), 1u);
    const std::vector<fs::path> attached = sheet->files();
    sheet->cancel();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].activityType);
    later->ends[0](media::ProgramOutcome::Succeeded);
    EXPECT_EQ(reports.size(), 1u) << "the share answered twice";
    for (const fs::path& file : attached) EXPECT_TRUE(fs::exists(file)) << file;
}

// With no program to open a picture, Open and Open In are one failure and say it in the same words.
TEST_F(ShareTest, OpenAndOpenInSayTheSameWhenNoProgramOpensThePicture) {
    const auto made = producer();
    app::ShareRoads roads(made, context());
    launcher_->missing.insert("xdg-open");
    const std::pair<const char*, void (app::ShareSheet::*)()> actions[] = {
        {"Open", &app::ShareSheet::openWithDefaultProgram},
        {"Open In", &app::ShareSheet::openIn},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        launcher_->calls.clear();
        std::optional<media::ShareReport> report;
        std::unique_ptr<app::ShareSheet> sheet =
            madeSheet(roads, 3, [&](const media::ShareReport& r) { report = r; });
        ((*sheet).*action)();
        ASSERT_EQ(launcher_->calls.size(), 1u);
        EXPECT_EQ(launcher_->calls[0].program, "xdg-open");
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->completed);
        EXPECT_EQ(report->error, std::optional<std::string>("No program could be started to open the file."));
    }
}

TEST_F(ShareTest, AFileNameFromOutsideTravelsAsOneArgument) {
    // A movie whose name a shell would run: with the share's own names off it reaches the
    // launcher whole, as one argument of its own.
    const fs::path odd = root_ / "a; touch pwned $(id) `id` 'q'.gif";
    const auto made = producer();
    const app::ProducedResult gif = made->gif();
    ASSERT_TRUE(gif.ok());
    media::ShareSession session(false);
    const auto files = session.writeFiles(gif.files, nullptr, media::ImageSaveType::JPEG, odd.stem().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), odd.filename());
    EXPECT_TRUE(media::openWithDefaultProgram(*launcher_, files[0]));
    EXPECT_TRUE(media::mailFiles(*launcher_, files, "a subject; rm -rf ~"));
    EXPECT_EQ(media::mailtoURL("a subject; rm -rf ~"), "mailto:?subject=a%20subject%3B%20rm%20-rf%20~");
    EXPECT_EQ(launcher_->calls[0].arguments, std::vector<std::string>{files[0].string()});
    EXPECT_EQ(launcher_->calls[1].arguments,
              (std::vector<std::string>{"--subject", "a subject; rm -rf ~", "--attach", files[0].string()}));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    // The system launcher refuses a program that is not installed instead of asking a shell.
    media::SystemProgramLauncher system;
    EXPECT_FALSE(system.launch("quillora-no-such-program", {files[0].string()}));
}

TEST_F(ShareTest, HandOffsToMissingAppsShowTheirErrorAndReportTheFailureOnce) {
    using D = app::ShareDestination;
    struct Case {
        D destination;
        ShareType type;
        const char* title;
    };
    const Case cases[] = {{D::Messages, ShareType::Gif, "Messages"},
                          {D::Instagram, ShareType::Movie, "Instagram"},
                          {D::Facebook, ShareType::Movie, "Facebook"},
                          {D::Messenger, ShareType::Gif, "Messenger"},
                          {D::Messenger, ShareType::Still, "Messenger"}};
    const auto made = producer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        alerts_.clear();
        std::vector<library::ShareReport> reports;
        app::ShareRoads roads(made, context());
        const std::set<fs::path> before = privateFiles();
        roads.handOff(c.destination, c.type, [&](const library::ShareReport& r) { reports.push_back(r); });
        // Asked before anything is made: no GIF or movie was encoded for an app that is not there.
        EXPECT_FALSE(roads.producing());
        EXPECT_TRUE(roads.producedFiles().empty());
        EXPECT_EQ(privateFiles(), before);
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_[0].title, c.title);
        EXPECT_EQ(alerts_[0].message, library::handOffError(c.title).description);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].completed);
        EXPECT_EQ(reports[0].activityType, c.title);
        EXPECT_EQ(reports[0].error, library::handOffError(c.title).description);
        EXPECT_TRUE(launcher_->calls.empty());
    }
    // Nothing was saved for an app that is not there.
    std::error_code ec;
    EXPECT_FALSE(fs::exists(pictures_ / library::kApplicationAlbumTitle, ec) &&
                 !fs::is_empty(pictures_ / library::kApplicationAlbumTitle, ec));
}

TEST_F(ShareTest, SaveToAlbumPutsTheResultInTheApplicationAlbum) {
    const auto made = producer();
    app::ShareRoads roads(made, context());
    std::optional<media::ShareReport> report;
    std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, 0, [&](const media::ShareReport& r) { report = r; });
    sheet->saveToAlbum();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->completed) << report->error.value_or("");
    EXPECT_EQ(report->activityType, std::string(media::kShareActivitySaveToCameraRoll));
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(pictures_ / library::kApplicationAlbumTitle))
        if (entry.is_regular_file()) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].extension(), ".gif");
}

TEST_F(ShareTest, SharedStillsCarryThePositionOnlyWhileGeotaggingIsOn) {
    // The photo was taken somewhere; with "Geotagging" off no road hands that place on: not the
    // files for the folder, the clipboard, the programs and the mail, nor the album's.
    app::ProducerOptions options;
    options.fullSize = {96, 64};
    options.metadata.setLocation(media::Location{48.85, 2.35, 35, 5, std::chrono::system_clock::now()});
    const auto made = std::make_shared<app::ResultProducer>(app::FrameSequence::copyOf(frames(4), 8), options);
    auto located = [](const fs::path& file) {
        const auto bytes = media::readFile(file);
        const auto metadata = bytes ? media::readMetadata(bytes->data(), bytes->size()) : nullptr;
        return metadata && metadata->location().has_value();
    };
    struct Case {
        int type;  // 3 a still, 2 a Live Photo
        bool geotag;
    };
    for (const Case c : {Case{3, false}, Case{3, true}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", geotagging " << c.geotag);
        app::ShareSheetContext shareContext = context();
        shareContext.geotag = c.geotag;
        saveSettings_.geotag = c.geotag;
        app::ShareRoads roads(made, shareContext);
        std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, c.type, nullptr);
        ASSERT_TRUE(sheet);
        std::string error;
        ASSERT_TRUE(sheet->prepare(&error)) << error;
        int stills = 0;
        for (const fs::path& file : sheet->files()) {
            if (file.extension() != ".jpg") continue;
            ++stills;
            EXPECT_EQ(located(file), c.geotag) << file;
            if (c.type == 2) {
                EXPECT_TRUE(media::stillContentIdentifier(file)) << "the pair's identifier stays";
            }
        }
        EXPECT_EQ(stills, 1);
        sheet->saveToAlbum();
        const auto saved = saver_->lastAsset();
        ASSERT_TRUE(saved);
        EXPECT_EQ(located(library_->absolutePath(*saved)), c.geotag) << "the album's copy";
    }
}

TEST_F(ShareTest, ACancelledShareLeavesNoFileAndReportsOnce) {
    const auto made = producer();
    std::vector<fs::path> produced;
    std::vector<fs::path> shared;
    int reports = 0;
    {
        app::ShareRoads roads(made, context());
        // Cancelled through the sheet's button.
        std::optional<media::ShareReport> report;
        std::unique_ptr<app::ShareSheet> sheet = madeSheet(roads, 2, [&](const media::ShareReport& r) {
            report = r;
            ++reports;
        });
        ASSERT_TRUE(sheet->prepare());
        shared = sheet->files();
        sheet->cancel();
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->activityType);
        EXPECT_FALSE(report->completed);
        EXPECT_TRUE(allGone(shared));
        sheet.reset();
        EXPECT_EQ(reports, 1);

        // Closed half-way, after its files were written: reported as cancelled, nothing stays.
        std::unique_ptr<app::ShareSheet> closed = madeSheet(roads, 1, [&](const media::ShareReport& r) {
            EXPECT_FALSE(r.activityType);
            ++reports;
        });
        ASSERT_TRUE(closed->prepare());
        shared = closed->files();
        closed.reset();
        EXPECT_EQ(reports, 2);
        EXPECT_TRUE(allGone(shared));
        produced = roads.producedFiles();
        EXPECT_EQ(produced.size(), 3u);  // the Live Photo's pair and the movie
    }
    // The producer's own movies go when the share ends.
    EXPECT_TRUE(allGone(produced));
}

TEST_F(ShareTest, AnAppThatIsThereGetsTheMadeMovieMovedIntoTheAlbum) {
    // Instagram answers here: the movie is made off the main thread, then moved into the album
    // (no copy stays in the private folder) and the app is opened with its address.
    launcher_->openable = {"instagram://"};
    const auto made = producer();
    app::ShareRoads roads(made, context());
    std::vector<library::ShareReport> reports;
    roads.handOff(app::ShareDestination::Instagram, ShareType::Movie,
                  [&](const library::ShareReport& r) { reports.push_back(r); });
    EXPECT_TRUE(roads.producing() || !reports.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 60000));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].completed) << reports[0].error.value_or("");
    EXPECT_TRUE(alerts_.empty());
    const auto saved = saver_->lastAsset();
    ASSERT_TRUE(saved);
    const fs::path movie = library_->absolutePath(*saved);
    EXPECT_EQ(movie.extension(), ".mov");
    ASSERT_EQ(roads.producedFiles().size(), 1u);
    EXPECT_FALSE(fs::exists(roads.producedFiles()[0])) << "moved, not copied";
    // The movie we keep carries our stamps.
    const media::VideoAssetRef asset = media::VideoAsset::open(movie);
    ASSERT_TRUE(asset);
    const auto stamps = asset->imageMetadata();
    ASSERT_TRUE(stamps);
    EXPECT_TRUE(stamps->hasSoftwareMetadata("Quillora"));
    EXPECT_TRUE(stamps->hasKeyword("Quillora Edit"));
    ASSERT_FALSE(launcher_->calls.empty());
    EXPECT_EQ(launcher_->calls.back().arguments.at(0).rfind("instagram://library?AssetPath=", 0), 0u);
}

TEST_F(ShareTest, AResultThatCannotBeMadeReportsTheProducersReason) {
    // One frame cannot make a movie: every road reports the producer's own words.
    launcher_->openable = {"instagram://"};
    app::ProducerOptions o;
    o.fullSize = {96, 64};
    const auto oneFrame = std::make_shared<app::ResultProducer>(app::FrameSequence::copyOf(frames(1), 0), o);
    const std::string reason = oneFrame->movie().error;
    ASSERT_FALSE(reason.empty());
    app::ShareRoads roads(oneFrame, context());

    std::optional<media::ShareReport> sheetReport;
    std::unique_ptr<app::ShareSheet> sheet =
        madeSheet(roads, 1, [&](const media::ShareReport& r) { sheetReport = r; });
    ASSERT_TRUE(sheetReport);
    EXPECT_FALSE(sheetReport->completed);
    EXPECT_EQ(sheetReport->activityType, std::string(app::kShareActivityMakeResult));
    EXPECT_EQ(sheetReport->error, reason);

    std::vector<library::ShareReport> reports;
    roads.save(ShareType::Movie, [&](const library::ShareReport& r) { reports.push_back(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 1; }, 60000));
    roads.handOff(app::ShareDestination::Instagram, ShareType::Movie,
                  [&](const library::ShareReport& r) { reports.push_back(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 60000));
    EXPECT_EQ(reports[0].activityType, library::kActivityTypeSaveToAlbum);
    EXPECT_EQ(reports[1].activityType, "Instagram");
    for (const library::ShareReport& r : reports) {
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(r.error, reason);
    }
    EXPECT_TRUE(alerts_.empty()) << "the roads report; the edit screen shows the one alert";
}

// A producer whose movie takes a while to encode, so that a job is seen while it makes it.
std::shared_ptr<const app::ResultProducer> slowMovieProducer() {
    app::ProducerOptions o;
    o.fullSize = {640, 480};
    return std::make_shared<app::ResultProducer>(app::FrameSequence::copyOf(frames(12, 640, 480), 12), o);
}

// What a job told, in order, and whether each was told on the main thread.
struct JobLog {
    explicit JobLog(app::ShareJob& job) {
        QObject::connect(&job, &app::ShareJob::started, [this] { note("started"); });
        QObject::connect(&job, &app::ShareJob::progressChanged, [this](double done) {
            note("progress");
            progress.push_back(done);
        });
        QObject::connect(&job, &app::ShareJob::finished, [this](const app::ProducedResult& r) {
            note("finished");
            result = r;
        });
    }
    void note(const char* what) {
        told.push_back(what);
        offMainThread += QThread::currentThread() != QCoreApplication::instance()->thread();
    }
    std::vector<std::string> told;
    std::vector<double> progress;
    std::optional<app::ProducedResult> result;
    int offMainThread = 0;
};

// A job whose thread cannot start (a task limit) ends in a failure that says so, told once from the
// event loop as any other end, never a job that runs for good.
TEST_F(ShareTest, AJobWithoutItsThreadEndsInAFailureThatSaysWhy) {
    platform::testing::failStarts(true, false);
    app::ShareJob job(slowMovieProducer(), ShareType::Movie);
    JobLog log(job);
    ::testing::internal::CaptureStderr();
    job.start();
    const std::string said = ::testing::internal::GetCapturedStderr();
    platform::testing::failStarts(false, false);
    // Standard error says what the screen says: the share is refused, not that it goes on.
    EXPECT_NE(said.find("could not start the share's thread"), std::string::npos) << said;
    EXPECT_NE(said.find("the share is refused"), std::string::npos) << said;
    EXPECT_EQ(said.find("goes on"), std::string::npos) << said;
    EXPECT_FALSE(log.result.has_value()) << "finished inside start()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.result.has_value(); }, 10000));
    EXPECT_FALSE(job.running());
    EXPECT_EQ(log.told, (std::vector<std::string>{"started", "finished"}));
    EXPECT_FALSE(log.result->ok());
    EXPECT_NE(log.result->error.find("could not start"), std::string::npos) << log.result->error;
}

TEST_F(ShareTest, AJobTellsStartedItsProgressAndFinishedOnceOnTheMainThread) {
    const std::set<fs::path> before = privateFiles();
    app::ShareJob job(slowMovieProducer(), ShareType::Movie);
    JobLog log(job);
    EXPECT_FALSE(job.running());
    job.start();
    job.start();  // once only
    ASSERT_EQ(log.told, std::vector<std::string>{"started"}) << "told at once, before anything is made";
    EXPECT_TRUE(job.running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.result.has_value(); }, 60000));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(job.running());
    EXPECT_EQ(log.offMainThread, 0);
    ASSERT_GE(log.told.size(), 3u);
    EXPECT_EQ(log.told.front(), "started");
    EXPECT_EQ(log.told.back(), "finished");
    EXPECT_EQ(std::count(log.told.begin(), log.told.end(), "finished"), 1);
    EXPECT_EQ(std::count(log.told.begin(), log.told.end(), "progress"), static_cast<long>(log.progress.size()));
    EXPECT_TRUE(std::is_sorted(log.progress.begin(), log.progress.end()));
    ASSERT_TRUE(log.result->ok()) << log.result->error;
    // The files are the receiver's: the job keeps none back and removes none.
    const std::vector<fs::path> files = log.result->files.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(fs::exists(files[0]));
    for (const fs::path& file : files) {
        media::HMFileUtility::markUniqueFilenameForDelete(file.string());
        media::HMFileUtility::checkAndValidateFileNames();
    }
    EXPECT_EQ(privateFiles(), before);
}

TEST_F(ShareTest, AJobStoppedWhileItMakesTellsNothingMoreAndLeavesNoFile) {
    const std::set<fs::path> before = privateFiles();
    enum class Stop {
        Cancelled,  // cancelled while it makes, and left to end
        Deleted,
        CancelledWhenMade,  // cancelled once its thread has made the result, before the main thread hears
    };
    struct Case {
        const char* name;
        Stop stop;
    };
    for (const Case c : {Case{"cancelled", Stop::Cancelled}, Case{"deleted", Stop::Deleted},
                         Case{"cancelled when made", Stop::CancelledWhenMade}}) {
        SCOPED_TRACE(c.name);
        auto job = std::make_unique<app::ShareJob>(slowMovieProducer(), ShareType::Movie);
        JobLog log(*job);
        job->start();
        std::size_t toldBefore = log.told.size();
        if (c.stop == Stop::CancelledWhenMade) {
            // The main thread does not turn meanwhile: what the job posts waits.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (job->running() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_FALSE(job->running()) << "the result was never made";
            job->cancel();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !log.progress.empty(); }, 60000));
            toldBefore = log.told.size();
        }
        if (c.stop == Stop::Deleted) {
            job.reset();  // waits for its thread
        } else if (c.stop == Stop::Cancelled) {
            job->cancel();
            EXPECT_TRUE(job->cancelled());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !job->running(); }, 60000));
        }
        // Whatever was on its way to the main thread is not told.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(log.told.size(), toldBefore);
        EXPECT_FALSE(log.result);
        EXPECT_EQ(privateFiles(), before);
    }
}

TEST_F(ShareTest, WhileAMovieIsMadeTheMainThreadTurnsAndCancelLeavesNoFile) {
    // Frames large enough that the movie takes a while to encode.
    const auto made = slowMovieProducer();
    const std::set<fs::path> before = privateFiles();

    struct Case {
        const char* name;
        bool cancel;
    };
    for (const Case c : {Case{"made to the end", false}, Case{"cancelled half-way", true}}) {
        SCOPED_TRACE(c.name);
        app::ShareRoads roads(made, context());
        int reports = 0;
        std::optional<media::ShareReport> report;
        std::unique_ptr<app::ShareSheet> sheet(roads.present(ShareType::Movie, nullptr, [&](const media::ShareReport& r) {
            report = r;
            ++reports;
        }));
        // The sheet shows at once, with its progress and Cancel; the main thread goes on.
        EXPECT_FALSE(sheet->ready());
        ASSERT_TRUE(sheet->progressView());
        EXPECT_TRUE(sheet->progressView()->isVisibleTo(sheet.get()));
        std::vector<double> progress;
        QObject::connect(&roads, &app::ShareRoads::progressChanged, [&](double done) { progress.push_back(done); });
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longestGap = 0;
        int ticksWhileMaking = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            if (roads.producing()) ++ticksWhileMaking;
        });
        ticker.start();
        if (c.cancel) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.empty(); }, 60000));
            sheet->progressView()->cancelButton()->click();
            ASSERT_TRUE(report);
            EXPECT_FALSE(report->activityType) << "reported as cancelled";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !roads.producing(); }, 60000));
            // A result that turns up after Cancel is not delivered.
            QTest::qWait(0);
            QCoreApplication::processEvents();
            EXPECT_FALSE(sheet->ready());
            EXPECT_EQ(reports, 1);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->ready() || sheet->ended(); }, 60000));
            ASSERT_TRUE(sheet->ready());
            EXPECT_EQ(sheet->files().size(), 1u);
            EXPECT_FALSE(progress.empty());
        }
        ticker.stop();
        std::cout << "[ share ] " << c.name << ": " << progress.size() << " progress reports over "
                  << clock.elapsed() << " ms, longest gap between timer ticks " << longestGap << " ms\n";
        // Made on the main thread, the sheet would be ready when `present` returns and the timer
        // would not fire while the movie is made. How long the gaps are depends on the machine's
        // load, so the gap is printed, not held to a bound.
        if (!c.cancel) {
            EXPECT_GE(ticksWhileMaking, 2) << "the main thread stood still while the movie was made";
        }
        sheet.reset();
        roads.finish();
        EXPECT_EQ(privateFiles(), before);
    }
}

// The edit screen's share flow over a stand-in source: the choosers, the progress panel and the
// alerts, without the render view.
class FlowSource : public app::EditShareSource {
public:
    media::ImageRef fullSizeImage() override { return nullptr; }
    media::ImageRef processedFullSizeImage() override { return nullptr; }
    std::shared_ptr<media::Metadata> processedImageMetadata() const override { return std::make_shared<media::Metadata>(); }
    std::unique_ptr<app::ResultProducer> makeResultProducer() override {
        app::ProducerOptions o;
        o.fullSize = {fullWidth, fullHeight};
        o.saveSize = saveSize;
        return std::make_unique<app::ResultProducer>(app::FrameSequence::copyOf(frames(frameCount, width, height), 12), o);
    }
    int frameCount = 4;
    int width = 48, height = 32;
    double fullWidth = 96, fullHeight = 64;
    double saveSize = 1280;
};

class ShareFlowTest : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        settings_ = std::make_unique<app::MoxelAppSettings>(QString::fromStdString((root_ / "settings.json").string()));
        screen_.resize(640, 480);
        button_ = new QPushButton(QStringLiteral("Share"), &screen_);
        button_->setGeometry(560, 8, 64, 32);
        flow_ = std::make_unique<app::EditShareFlow>(*settings_, parameters::AdjustmentAnimationController::shared(), source_,
                                                      screen_, *button_);
        flow_->shareContextProvider = [this] { return context(); };
        screen_.show();
    }
    void TearDown() override {
        flow_.reset();
        ShareTest::TearDown();
    }
    FlowSource source_;
    std::unique_ptr<app::MoxelAppSettings> settings_;
    QWidget screen_;
    QPushButton* button_ = nullptr;
    std::unique_ptr<app::EditShareFlow> flow_;
};

TEST_F(ShareFlowTest, EscClosesTheChoosersAndCancelsAResultBeingMade) {
    // The destination chooser, from itself or any of its buttons.
    for (const char* name : {"", "saveButton", "messengerButton"}) {
        SCOPED_TRACE(name);
        flow_->shareButtonPressed();
        QPointer<QWidget> popover = flow_->presentedShareViewController();
        ASSERT_NE(popover, nullptr);
        QWidget* target = *name ? popover->findChild<QPushButton*>(QString::fromLatin1(name)) : popover.data();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(flow_->presentedShareViewController(), nullptr);
        EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    }
    // The format chooser over it.
    flow_->shareButtonPressed();
    flow_->shareDestinationChosen(app::ShareDestination::Save, true);
    app::ShareViewController* formats = flow_->shareFormatsViewController();
    ASSERT_NE(formats, nullptr);
    QTest::keyClick(formats->videoButton(), Qt::Key_Escape);
    EXPECT_EQ(flow_->presentedShareViewController(), nullptr);
    EXPECT_EQ(flow_->endedShares(), 0) << "closing the choosers starts no share";

    // A movie being made for the album: its progress panel, where Esc cancels it and nothing stays.
    source_.width = 640;
    source_.height = 480;
    source_.frameCount = 12;
    const std::set<fs::path> before = privateFiles();
    flow_->saveProcessedImage(ShareType::Movie);
    QPointer<app::ShareProgressView> progress = flow_->progressView();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    QTest::keyClick(progress->cancelButton(), Qt::Key_Escape);
    EXPECT_EQ(flow_->progressView(), nullptr);
    EXPECT_EQ(flow_->endedShares(), 1);
    EXPECT_EQ(flow_->completedShares(), 0);
    EXPECT_TRUE(alerts_.empty()) << "a cancelled share says nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow_->shareRoads()->producing(); }, 60000));
    flow_->shareRoads()->finish();
    EXPECT_EQ(privateFiles(), before);
    EXPECT_FALSE(fs::exists(pictures_ / library::kApplicationAlbumTitle) &&
                 !fs::is_empty(pictures_ / library::kApplicationAlbumTitle));
}

TEST_F(ShareFlowTest, TheProducersReasonIsTheAlertsTextShownOnce) {
    // A picture that does not move cannot make a movie: the alert says so, once.
    source_.frameCount = 1;
    flow_->saveProcessedImage(ShareType::Movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow_->endedShares() == 1; }, 60000));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].message, "A movie needs two frames or more at a positive rate.");
    EXPECT_EQ(flow_->progressView(), nullptr);
    // A destination that is not there: its own alert once, and nothing made.
    alerts_.clear();
    source_.frameCount = 4;
    flow_->shareDestinationChosen(app::ShareDestination::Facebook, true);
    EXPECT_EQ(flow_->endedShares(), 2);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].message, library::handOffError("Facebook").description);
    EXPECT_FALSE(flow_->shareRoads()->producing());
    EXPECT_EQ(flow_->progressView(), nullptr);
}

TEST_F(ShareFlowTest, TheShareButtonBouncesAndTheFormatChooserBouncesAboutItsBottom) {
    uitest::FakeClock clock;
    screen_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen_));
    flow_->shareButtonPressed();
    ui::AnimatedSnapshot* helper = ui::AnimatedSnapshot::existing(button_);
    ASSERT_NE(helper, nullptr) << "the share button bounces as its sound plays";
    EXPECT_NEAR(helper->scale().x(), 0.8, 0.05);
    clock.advance(3);
    helper = ui::AnimatedSnapshot::existing(button_);
    EXPECT_DOUBLE_EQ(helper ? helper->scale().x() : 1.0, 1.0) << "and comes back to its size";

    // An animated result's format chooser bounces in height about its bottom edge for 0.8 s.
    flow_->shareDestinationChosen(app::ShareDestination::Save, true);
    app::ShareViewController* formats = flow_->shareFormatsViewController();
    ASSERT_NE(formats, nullptr);
    clock.advance(10.5 / 60);  // within the 11th of 48 samples, give or take the starting frame
    helper = ui::AnimatedSnapshot::existing(formats);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->anchor(), QPointF(0, 1));
    const double shown = helper->scale().y();
    EXPECT_TRUE(shown == app::ShareViewController::bounceScale(9.0 / 48) ||
                shown == app::ShareViewController::bounceScale(10.0 / 48) ||
                shown == app::ShareViewController::bounceScale(11.0 / 48))
        << shown;
    EXPECT_LT(shown, 0.95) << "the chooser is squashed early in the bounce";
    EXPECT_EQ(helper->scale().x(), 1.0);
    clock.advance(1);
    QApplication::processEvents();
    EXPECT_EQ(ui::AnimatedSnapshot::existing(formats), nullptr) << "it ends at its own height, its picture gone";
    EXPECT_TRUE(formats->isVisible()) << "the chooser itself shows, and takes the clicks";
    // The keys still reach the choosers: Esc, sent where the keyboard focus is, closes them.
    QWidget* popover = flow_->presentedShareViewController();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == popover || popover->isAncestorOf(focus)) << focus->objectName().toStdString();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(flow_->presentedShareViewController(), nullptr);
}

// The format chooser's caption gives the size of the GIF a press makes: the drawing's frames, not
// the photograph they were drawn from, resized to the save size unless that is 1280.
TEST_F(ShareFlowTest, TheFormatChoosersCaptionSaysTheSizeOfTheGifMade) {
    struct Case {
        const char* what;
        int width, height;  // the frames
        double fullWidth, fullHeight;
        double saveSize;
        const char* caption;
    };
    const Case cases[] = {
        {"a 2560x1600 photo drawn at 1280", 1280, 800, 2560, 1600, 1280, "GIF 1280 \u00d7 800 pixels"},
        {"the same saved 640 wide", 1280, 800, 2560, 1600, 640, "GIF 640 \u00d7 400 pixels"},
        {"a small photo drawn at its size", 300, 200, 300, 200, 1280, "GIF 300 \u00d7 200 pixels"},
        {"an odd size resized", 99, 61, 99, 61, 64, "GIF 64 \u00d7 39 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source_.frameCount = 2;
        source_.width = c.width;
        source_.height = c.height;
        source_.fullWidth = c.fullWidth;
        source_.fullHeight = c.fullHeight;
        source_.saveSize = c.saveSize;
        flow_->shareButtonPressed();
        flow_->shareDestinationChosen(app::ShareDestination::Save, true);
        app::ShareViewController* formats = flow_->shareFormatsViewController();
        ASSERT_NE(formats, nullptr);
        auto* caption = formats->findChild<QLabel*>(QStringLiteral("gifSizeCaption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text().toStdString(), c.caption);
        // What the GIF made from the same frames holds.
        const app::ProducedResult gif = source_.makeResultProducer()->gif();
        ASSERT_TRUE(gif.ok()) << gif.error;
        const auto decoded = media::decodeGif(gif.files.gifData->data(), gif.files.gifData->size(), 4096);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(caption->text().toStdString(),
                  QStringLiteral("GIF %1 \u00d7 %2 pixels").arg(decoded->width).arg(decoded->height).toStdString());
        QTest::keyClick(formats, Qt::Key_Escape);
        ASSERT_EQ(flow_->presentedShareViewController(), nullptr);
    }
}

TEST(ShareChoosers, DestinationIconsSitInsetOnElasticViewsPushedWheneverTheChooserShows) {
    uitest::FakeClock clock;
    app::ButtonShareViewController buttons;
    using D = app::ShareDestination;
    // The icon's inset from each edge of its button, by destination.
    struct Icon {
        D destination;
        double inset;
    };
    const Icon icons[] = {{D::Save, 29},      {D::Share, 19.333333909511566},    {D::Messages, 26.09999930858612},
                          {D::Instagram, 29}, {D::Facebook, 27.54999965429306}, {D::Messenger, 26.09999930858612}};
    const QColor ink = app::shareTextColor();
    buttons.show();
    clock.advance(10);  // the push of the first showing has settled
    for (const Icon& icon : icons) {
        SCOPED_TRACE(static_cast<int>(icon.destination));
        const double inset = icon.inset;
        EXPECT_DOUBLE_EQ(app::ButtonShareViewController::imageInset(icon.destination), inset);
        QPushButton* button = buttons.button(icon.destination);
        ui::ElasticView* elastic = buttons.elasticView(icon.destination);
        ASSERT_NE(elastic, nullptr);
        EXPECT_EQ(elastic->parentWidget(), button);
        EXPECT_TRUE(button->text().isEmpty()) << "the icon says it";
        EXPECT_FALSE(button->toolTip().isEmpty());
        // The icon's corners at the inset, within the rounding of whole points.
        const QPointF topLeft = elastic->mapToParent(QPoint(0, 0)) + elastic->restPoint(0);
        const QPointF bottomRight = elastic->mapToParent(QPoint(0, 0)) + elastic->restPoint(8);
        EXPECT_NEAR(topLeft.x(), inset, 0.5);
        EXPECT_NEAR(topLeft.y(), inset, 0.5);
        EXPECT_NEAR(bottomRight.x(), button->width() - inset, 1.0);
        EXPECT_NEAR(bottomRight.y(), button->height() - inset, 1.0);
        EXPECT_TRUE(elastic->rect().contains(elastic->restPoint(8).toPoint() + QPoint(8, 8)))
            << "room for the corners to swing out";
        // The icon is drawn, in the text colour.
        const QImage drawn = elastic->grab().toImage();
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.alpha() > 200 && std::abs(c.red() - ink.red()) < 12 && std::abs(c.green() - ink.green()) < 12)
                    ++inked;
            }
        EXPECT_GT(inked, 100) << "the destination's icon";
    }
    // Shown, every icon is pushed and springs back; shown again, pushed again.
    buttons.hide();
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        for (const Icon& icon : icons) EXPECT_FALSE(buttons.elasticView(icon.destination)->isSimulating());
        buttons.show();
        clock.advance(0.1);
        for (const Icon& icon : icons) {
            const int code = static_cast<int>(icon.destination);
            EXPECT_GT(buttons.elasticView(icon.destination)->displacement(), 1.0) << code;
            EXPECT_LT(buttons.elasticView(icon.destination)->displacement(), 16.0) << "a small push: " << code;
        }
        clock.advance(10);
        for (const Icon& icon : icons)
            EXPECT_LT(buttons.elasticView(icon.destination)->displacement(), 0.1) << static_cast<int>(icon.destination);
        buttons.hide();
    }
}

TEST(ShareChoosers, ButtonsReportTheirCodesAndKindsWithTheirTitles) {
    // Each destination button reports its destination, whose code is the button's place; the
    // names are the buttons' own.
    using D = app::ShareDestination;
    struct Destination {
        D destination;
        int code;
        const char* objectName;
    };
    const Destination destinations[] = {{D::Save, 0, "saveButton"},          {D::Share, 1, "shareButton"},
                                        {D::Messages, 2, "messagesButton"},   {D::Instagram, 3, "instagramButton"},
                                        {D::Facebook, 4, "facebookButton"},   {D::Messenger, 5, "messengerButton"}};
    app::ButtonShareViewController buttons;
    buttons.layout()->activate();
    std::vector<D> reported;
    buttons.setShareBlock([&](D destination) { reported.push_back(destination); });
    std::vector<D> expected;
    QPoint previous(-1, -1);
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.objectName);
        EXPECT_EQ(static_cast<int>(d.destination), d.code);
        QPushButton* button = buttons.button(d.destination);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName().toStdString(), d.objectName);
        // In reading order by code: three to a row.
        const QPoint at = button->geometry().topLeft();
        EXPECT_TRUE(at.y() > previous.y() || (at.y() == previous.y() && at.x() > previous.x()));
        previous = at;
        button->click();
        expected.push_back(d.destination);
    }
    buttons.buttonTouched(&buttons);  // any other sender: no call
    EXPECT_EQ(reported, expected);

    struct Case {
        bool useShareText;
        const char* titles[3];
    };
    const Case cases[] = {{false, {"Save GIF", "Save Video", "Save Live Photo"}},
                          {true, {"Share GIF", "Share Video", "Share Live Photo"}}};
    for (const Case& c : cases) {
        app::ShareViewController formats;
        std::vector<ShareType> kinds;
        formats.setShareBlock([&](ShareType type) { kinds.push_back(type); });
        formats.setUseShareText(c.useShareText);
        QPushButton* list[] = {formats.gifButton(), formats.videoButton(), formats.livePhotoButton()};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(list[k]->text().toStdString(), c.titles[k]);
            list[k]->click();
        }
        // The kinds 0, 1 and 2: the share types of those values.
        EXPECT_EQ(kinds, (std::vector<ShareType>{ShareType::Gif, ShareType::Movie, ShareType::LivePhoto}));
        for (int k = 0; k < 3 && k < static_cast<int>(kinds.size()); ++k) EXPECT_EQ(static_cast<int>(kinds[k]), k);
    }
}

}  // namespace
