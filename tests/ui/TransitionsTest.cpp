/*
 * Plays the screen transition animators against a fake clock and checks how each one ends: when
 * its completion arrives, with which flag, and what stays behind. The fixture puts two sibling
 * widgets in a shown container, and run() wraps them in a TransitionContext whose callback appends
 * to `ended`. Nothing moves until clock.advance() is called, so a test can look at the state just
 * after the start, then play the animation out. The last two tests need no animation and check the
 * tile arithmetic and the context by themselves.
 */
#include "ui/AnimatedSnapshot.h"
#include "ui/ScreenTransitions.h"

#include "tests/ui/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An edit screen whose picture loads when the test says so. Until `loaded` is set,
// whenImageLoaded() parks the callback in `pendingLoad`; only the latest one is kept, and the test
// must call it itself.
struct FakeEditScreen : ui::EditScreen {
    ui::ImageContentView* content = nullptr;
    std::function<void()> pendingLoad;
    bool loaded = false;
    QImage displayImage() const override {
        return uitest::filledImage(40, 20, Qt::red);
    }
    ui::ContentView* graphicsView() const override { return content; }
    void whenImageLoaded(std::function<void()> done) override {
        if (loaded)
            done();
        else
            pendingLoad = std::move(done);
    }
};

// A move from `first` to `second` in a container, as a screen host runs it: the animator gets a
// context of its own and ends by completing it.
struct TransitionsTest : ::testing::Test {
    // Declared before the container so that it is destroyed after it: the widgets go while the
    // fake clock is still installed.
    uitest::FakeClock clock;
    QWidget container;
    QWidget* first = new QWidget(&container);
    QWidget* second = new QWidget(&container);
    std::vector<bool> ended;
    void SetUp() override {
        container.resize(320, 480);
        first->setGeometry(container.rect());
        second->setGeometry(container.rect());
        // Hidden before the container is shown, since showing a parent also shows the children
        // that were not hidden explicitly.
        second->hide();
        container.show();
    }
    // Runs the animator over the move from `from` to `to`.
    void run(const std::shared_ptr<ui::TransitionAnimationController>& animator, QWidget* from, QWidget* to,
             bool cancelled = false) {
        animator->animateTransition(ui::TransitionContext::make(
            &container, from, to, [this](bool finished) { ended.push_back(finished); }, cancelled));
    }
};

// Each animator goes forward and then in reverse over the same pair of widgets, so every round has
// to leave the pair as the next one expects it: `first` shown and `second` hidden.
TEST_F(TransitionsTest, EveryAnimatorCompletesOnceAndLeavesNoSnapshot) {
    std::vector<std::shared_ptr<ui::TransitionAnimationController>> animators = {
        std::make_shared<ui::FadeAnimationController>(), std::make_shared<ui::BounceAnimationController>(),
        std::make_shared<ui::ZoomAnimationController>(), std::make_shared<ui::TileAnimationController>(),
        std::make_shared<ui::FluidAnimationController>()};
    for (auto& animator : animators) {
        ended.clear();
        animator->reverse = false;
        second->show();
        run(animator, first, second);
        EXPECT_TRUE(ended.empty()) << "completes when its animation ends, not at once";
        clock.advance(2.0);
        ASSERT_EQ(ended, std::vector<bool>{true});
        EXPECT_TRUE(second->isVisible());
        first->hide();
        animator->reverse = true;
        first->show();
        run(animator, second, first);
        clock.advance(2.0);
        // `ended` is not cleared between the two directions, so two entries mean exactly one
        // completion for each.
        EXPECT_EQ(ended, (std::vector<bool>{true, true}));
        EXPECT_TRUE(first->isVisible());
        second->hide();
        EXPECT_EQ(ui::AnimatedSnapshot::existing(first), nullptr);
        EXPECT_EQ(ui::AnimatedSnapshot::existing(second), nullptr);
    }
}

TEST_F(TransitionsTest, CancelledFadeKeepsTheSourceAndReportsFalse) {
    run(std::make_shared<ui::FadeAnimationController>(), first, second, true);
    clock.advance(1.0);
    EXPECT_EQ(ended, std::vector<bool>{false});
    EXPECT_TRUE(first->isVisible());
}

// Unlike the fade above, which reports false for a cancelled context, the zoom is expected to
// report true.
TEST_F(TransitionsTest, ZoomCompletesWithTrueEvenWhenCancelled) {
    run(std::make_shared<ui::ZoomAnimationController>(), first, second, true);
    clock.advance(1.0);
    EXPECT_EQ(ended, std::vector<bool>{true});
}

TEST_F(TransitionsTest, EditForwardContinuesWhenThePictureHasLoaded) {
    FakeEditScreen edit;
    auto* editor = new ui::ImageContentView(second);
    editor->resize(320, 480);
    editor->setImage(edit.displayImage());
    edit.content = editor;
    auto* source = new ui::ImageView(edit.displayImage(), first);
    source->setGeometry(10, 10, 40, 20);

    auto animator = std::make_shared<ui::PhotoEditViewAnimationController>();
    animator->editScreen = &edit;
    animator->librarySelectedImageView = source;
    second->show();
    run(animator, first, second);
    clock.advance(1.0);
    EXPECT_TRUE(ended.empty()) << "waits for the picture without blocking the event loop";
    ASSERT_TRUE(edit.pendingLoad);
    // Set before the parked callback runs, so that a later whenImageLoaded() calls back at once
    // instead of parking again.
    edit.loaded = true;
    edit.pendingLoad();
    clock.advance(1.0);
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_EQ(ui::AnimatedSnapshot::existing(source), nullptr);

    animator->reverse = true;
    first->show();
    run(animator, second, first);
    clock.advance(1.0);
    EXPECT_EQ(ended, (std::vector<bool>{true, true}));
}

TEST(TileBoard, SideColumnsAndRows) {
    // 320 / 3 is 106.67, so a side of 107 lets three columns cover the width (321), and 568 / 107
    // is 5.3, which takes six rows.
    const auto board = ui::TileAnimationController::boardFor(QSize(320, 568));
    EXPECT_DOUBLE_EQ(board.side, 107);
    EXPECT_EQ(board.columns, 3);
    EXPECT_EQ(board.rows, 6);
    const double L = std::hypot(320.0, 568.0);
    // With the diagonal, about 651.94, as the length, delay and duration add up to 1.2, three
    // times the 0.4 passed in.
    EXPECT_NEAR(ui::TileAnimationController::tileDelay(0.4, L, L) + ui::TileAnimationController::tileDuration(0.4, L),
                1.2, 1e-9);
}

TEST(TransitionContext, ASecondCompletionIsIgnored) {
    QWidget container;
    container.resize(100, 100);
    auto* a = new QWidget(&container);
    auto* b = new QWidget(&container);
    struct Twice : ui::TransitionAnimationController {
        void animateTransition(QWidget*, QWidget*) override {
            context_->completeTransition(true);
            context_->completeTransition(false);
        }
    };
    std::vector<bool> ends;
    auto context = ui::TransitionContext::make(&container, a, b, [&](bool finished) { ends.push_back(finished); });
    // Held through the base type because the two-widget override in Twice hides the overload that
    // takes a context.
    const std::shared_ptr<ui::TransitionAnimationController> twice = std::make_shared<Twice>();
    twice->animateTransition(context);
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_EQ(context->completionCount(), 2);
}

}  // namespace
