// "Preparing the looks…" over the edit screen with the program cache on and empty (the test gives
// the process one of its own): a look whose code is made for its first frame shows the sign while the user
// waits for that frame, and the sign goes the moment the look's drawing shows, not once the rest of
// its frames are drawn; whenever Share waits for a drawing the busy indicator shows.
#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "engine/MoxelGraphicsController.h"
#include "render_view/GraphicsView.h"
#include "render_view/RendererCore.h"
#include "styles/LookWarmUp.h"
#include "styles/StyleRegistry.h"
#include "render_view/LineBoilSequence.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/EditScreenStage.h"
#include "tests/support/ProgramCacheWriters.h"
#include "ui/AnimatedImageView.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/ButtonView.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

// Just wider than a thumbnail and short, so that llvmpipe draws it quickly.
app::OpenedPicture photo() {
    app::OpenedPicture picture;
    picture.image = app::imageFromQImage(apptest::skyPhoto(QImage::Format_ARGB32_Premultiplied));
    return picture;
}

// The sign shows only while a look's code is being made: the process keeps a program cache of its
// own, on and empty, whatever the caller's environment says (a cache folder named there, warm from
// an earlier run, or the cache turned off would each hide the sign). Set before the first context.
class LooksPrepared : public ::testing::Test {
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

TEST_F(LooksPrepared, TheSignGoesWithTheLooksFirstFrameAndTheIndicatorShowsWhileShareWaits) {
    apptest::EditScreenStage f(QSize(420, 560));
    f.root->show();
    f.root->openPicture(photo());
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    f.edit->document().images().waitForImageLoading();
    render_view::GraphicsViewWidget* view = f.edit->graphicsView()->graphicsView();
    const auto playing = [&] {
        ui::AnimatedImageView* output = view->outputWidget();
        return output && output->isAnimating() && output->animationImages().size() >= 2 &&
               f.edit->shareButton()->isEnabled();
    };
    ASSERT_TRUE(apptest::waitFor(playing, 120000)) << "the photograph was never drawn";
    // An animation of many frames first: the look's first frame then shows well before its last.
    app::EditPicker* animations = f.picker(app::EditChild::Animation);
    ASSERT_NE(animations, nullptr);
    animations->tap(3);
    ASSERT_TRUE(apptest::waitFor([&] { return playing() && view->outputWidget()->animationImages().size() >= 10; }, 120000));

    // What the user sees, read at every turn of the event loop from the pick on.
    bool signSeen = false, drawingShown = false;
    int signOverTheDrawing = 0, shareWaitsWithoutIndicator = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QLabel* sign = f.edit->looksPreparedSign();
        const bool signShown = sign && sign->isVisible();
        ui::AnimatedImageView* output = view->outputWidget();
        // The look's first frame stands still while its other frames are drawn.
        drawingShown = drawingShown ||
                       (output && !output->isAnimating() && view->view().lineBoil().squiggleImages().empty());
        signSeen = signSeen || signShown;
        if (signShown && drawingShown) ++signOverTheDrawing;
        auto* indicator = f.edit->findChild<QWidget*>(QStringLiteral("editBusyIndicator"));
        const bool indicatorShown = indicator && (indicator->isVisible() || ui::AnimatedSnapshot::existing(indicator));
        if (!f.edit->shareButton()->isEnabled() && !indicatorShown) ++shareWaitsWithoutIndicator;
    });
    watch.start(1);
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    f.edit->styleViewController()->tap(5);
    ASSERT_TRUE(apptest::waitFor([&] { return drawingShown && playing(); }, 120000)) << "the look was never drawn";
    watch.stop();
    ASSERT_TRUE(signSeen) << "the look's code was made without the sign (the cache was warm?)";
    EXPECT_EQ(signOverTheDrawing, 0) << "the sign stayed over the look's drawing";
    EXPECT_EQ(shareWaitsWithoutIndicator, 0) << "Share waited for a drawing with no busy indicator";
    EXPECT_FALSE(f.edit->looksPreparedSign()->isVisible());
}

// A look whose walks the background warm-up left written out (its marker lists that form's
// programs for the frame's sides) is drawn in that form from its first frame; one not so marked,
// as the photograph's first look here, is drawn looping.
TEST_F(LooksPrepared, ALookMarkedWarmWithItsWalksWrittenOutIsDrawnSo) {
    apptest::EditScreenStage f(QSize(420, 560));
    f.root->show();
    f.root->openPicture(photo());
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    f.edit->document().images().waitForImageLoading();
    render_view::GraphicsViewWidget* view = f.edit->graphicsView()->graphicsView();
    const auto playing = [&] {
        ui::AnimatedImageView* output = view->outputWidget();
        return output && output->isAnimating() && output->animationImages().size() >= 2;
    };
    ASSERT_TRUE(apptest::waitFor(playing, 120000)) << "the photograph was never drawn";
    // The sides and layout the engine draws the photograph at, and the form it draws in.
    std::atomic<bool> read{false};
    styles::WarmingSizes sides;
    int layout = 1;
    shaders::WalkForm before = shaders::WalkForm::WrittenOut;
    const auto readEngine = [&](bool sidesToo) {
        read = false;
        view->view().renderer().post([&, sidesToo](engine::MoxelGraphicsController& engine) {
            if (sidesToo) {
                sides = {engine.frameLevelZeroSides().front()};
                layout = engine.inputLayout() == 2 ? 2 : 1;
            }
            before = engine.walkForm();
            read = true;
        });
        return apptest::waitFor([&] { return read.load(); }, 60000);
    };
    ASSERT_TRUE(readEngine(true));
    EXPECT_EQ(before, shaders::WalkForm::Loop) << "a look not marked written out was drawn so";

    const styles::StylePreset* cartoon = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(cartoon, nullptr);
    const std::optional<styles::WarmLooks> markers = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(markers);
    const std::optional<styles::ProgramKeyHashes> writtenOut =
        styles::lookProgramKeys(*cartoon, "Noise", layout, sides, shaders::WalkForm::WrittenOut);
    ASSERT_TRUE(writtenOut);
    markers->markWarm(cartoon->className(), *writtenOut, sides);
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    f.edit->styleViewController()->tap(2);
    ASSERT_TRUE(apptest::waitFor([&] { return f.styles().style() != nullptr &&
                                              f.styles().style()->className() == cartoon->className() &&
                                              playing(); },
                                 120000))
        << "Cartoon was never drawn";
    ASSERT_TRUE(readEngine(false));
    EXPECT_EQ(before, shaders::WalkForm::WrittenOut);
}

}  // namespace
