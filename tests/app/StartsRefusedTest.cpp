// A first start where no thread and no process can start (a task limit taken by other work, stood
// in for by the test seam): work that may block runs on the event loop's thread and still answers
// from the event loop; the launch screen goes, the photo given opens and is drawn, with the program
// cache on and empty (every warm-up would start threads and processes), and the library lists its
// folder; a library picture is read on the main thread; and what could not start is said once for
// each kind on standard error.
#include "app/Background.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/OpenRequests.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/ThumbnailLoader.h"
#include "platform/process/Starts.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/EditScreenStage.h"
#include "tests/support/ProgramCacheWriters.h"
#include "ui/AnimatedImageView.h"
#include "ui/ButtonView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

struct StartsRefused {
    StartsRefused() { platform::testing::failStarts(true, true); }
    ~StartsRefused() { platform::testing::failStarts(false, false); }
    StartsRefused(const StartsRefused&) = delete;
    StartsRefused& operator=(const StartsRefused&) = delete;
};

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(StartsRefused, WorkThatMayBlockRunsHereAndAnswersFromTheEventLoop) {
    const StartsRefused refused;
    QObject context;
    std::optional<int> answer;
    bool answeredInside = false;
    bool inside = true;
    app::runWithTimeout<int>(
        &context, [] { return 7; }, 30.0,
        [&](std::optional<int> got) {
            answeredInside = inside;
            answer = got.value_or(-1);
        });
    inside = false;
    ASSERT_TRUE(apptest::waitFor([&] { return answer.has_value(); }, 30000));
    EXPECT_EQ(*answer, 7) << "the time-out answered, not the work";
    EXPECT_FALSE(answeredInside) << "the answer came from inside the call";
}

TEST(StartsRefused, ALibraryPictureIsReadHereAndAnsweredFromTheEventLoop) {
    const StartsRefused refused;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("red.png"));
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file));
    library::ThumbnailLoader loader(dir.filePath(QStringLiteral("thumbnails")).toStdString());
    const QString key = library::ThumbnailLoader::keyFor(file, QSize(20, 10), library::ThumbnailLoader::Kind::Page);
    int ready = 0;
    QObject::connect(&loader, &library::ThumbnailLoader::pictureReady, [&](const QString& got) { ready += got == key; });
    loader.request({key, file.toStdString(), QSize(20, 10), library::ThumbnailLoader::Kind::Page});
    EXPECT_EQ(ready, 0) << "answered from inside the request";
    ASSERT_TRUE(apptest::waitFor([&] { return ready > 0; }, 30000)) << "the picture was never read";
    EXPECT_EQ(loader.cached(key).pixelColor(5, 5), QColor(Qt::red));
}

// The program cache on and empty, as on a first start, whatever the caller's environment says.
class FirstStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        programs_ = new QTemporaryDir();
        ASSERT_TRUE(programs_->isValid());
        qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(programs_->path()));
        qputenv("MESA_SHADER_CACHE_DISABLE", "false");
        qunsetenv("MESA_GLSL_CACHE_DIR");
        qunsetenv("MESA_GLSL_CACHE_DISABLE");
    }
    static void TearDownTestSuite() {
        // Mesa writes the entries on threads of its own, after the draws that made them: the folder
        // goes once they are written, else an entry made during its removal keeps it there.
        quillora_test::waitForProgramCacheWriters();
        delete programs_;
        programs_ = nullptr;
    }
    static inline QTemporaryDir* programs_ = nullptr;
};

TEST_F(FirstStart, WithNoThreadOrProcessToStartThePhotoGivenIsDrawn) {
    const StartsRefused refused;
    testing::internal::CaptureStderr();
    {
        apptest::EditScreenStage f(QSize(420, 560));
        const QString photo = f.dir.filePath(QStringLiteral("sky.png"));
        ASSERT_TRUE(apptest::skyPhoto().save(photo));
        // A picture in the library's folder, which the start's scan lists.
        QDir().mkpath(f.dir.filePath(QStringLiteral("Pictures")));
        ASSERT_TRUE(apptest::skyPhoto().save(f.dir.filePath(QStringLiteral("Pictures/listed.png"))));
        f.root->show();
        f.root->start();
        ASSERT_TRUE(f.root->openRequests()->openUrl(QUrl::fromLocalFile(photo)));
        ASSERT_TRUE(apptest::waitFor([&] { return f.root->splashDidFinish() && f.root->isEditScreenOnTop(); }, 60000))
            << "the launch screen stayed or the photo never opened";
        render_view::GraphicsViewWidget* view = f.edit->graphicsView()->graphicsView();
        const auto drawn = [&] {
            ui::AnimatedImageView* output = view->outputWidget();
            return output && output->isAnimating() && output->animationImages().size() >= 2 &&
                   f.edit->shareButton()->isEnabled();
        };
        ASSERT_TRUE(apptest::waitFor(drawn, 120000)) << "the photograph was never drawn";
        // A drawing, not an empty frame: its lines are darker than the sky around them.
        const QImage frame = view->outputWidget()->animationImages().front();
        int darkest = 255, lightest = 0;
        for (int y = 0; y < frame.height(); y += 2)
            for (int x = 0; x < frame.width(); x += 2) {
                const int gray = qGray(frame.pixel(x, y));
                darkest = std::min(darkest, gray);
                lightest = std::max(lightest, gray);
            }
        EXPECT_GT(lightest - darkest, 60) << "the frame is flat";
        library::PhotoCollectionNavigationController* shell = f.root->libraryScreen();
        ASSERT_TRUE(shell && shell->photoCollectionView());
        EXPECT_TRUE(apptest::waitFor([&] { return shell->photoCollectionView()->itemModel()->rowCount() == 1; }, 30000))
            << "the library's scan never listed its folder";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "could not start a thread for work that may block"), 1) << said;
    EXPECT_EQ(occurrences(said, "could not start the thread of the queue com.hollowmere.renderer"), 1) << said;
    EXPECT_EQ(occurrences(said, "could not start the library scan's thread"), 1) << said;
}

}  // namespace
