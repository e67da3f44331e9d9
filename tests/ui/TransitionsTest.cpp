#include "ui/AnimatedSnapshot.h"
#include "ui/ScreenTransitions.h"

#include "tests/ui/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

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

struct TransitionsTest : ::testing::Test {
    uitest::FakeClock clock;
    ui::ScreenStack stack;
    QWidget* first = new QWidget;
    QWidget* second = new QWidget;
    std::vector<bool> ended;
    void SetUp() override {
        stack.resize(320, 480);
        stack.show();
        stack.push(first);
        stack.transitionEnded = [this](bool finished) { ended.push_back(finished); };
    }
};

TEST_F(TransitionsTest, EveryAnimatorSettlesTheStackOnce) {
    std::vector<std::shared_ptr<ui::TransitionAnimationController>> animators = {
        std::make_shared<ui::FadeAnimationController>(), std::make_shared<ui::BounceAnimationController>(),
        std::make_shared<ui::ZoomAnimationController>(), std::make_shared<ui::TileAnimationController>(),
        std::make_shared<ui::FluidAnimationController>()};
    for (auto& animator : animators) {
        ended.clear();
        animator->reverse = false;
        stack.push(second, animator);
        EXPECT_TRUE(stack.isTransitioning());
        clock.advance(2.0);
        ASSERT_EQ(ended, std::vector<bool>{true});
        EXPECT_EQ(stack.screens(), (QList<QWidget*>{first, second}));
        EXPECT_TRUE(second->isVisible());
        EXPECT_FALSE(first->isVisible());
        animator->reverse = true;
        stack.pop(animator);
        clock.advance(2.0);
        EXPECT_EQ(ended, (std::vector<bool>{true, true}));
        EXPECT_EQ(stack.screens(), QList<QWidget*>{first});
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        EXPECT_EQ(ui::AnimatedSnapshot::existing(first), nullptr);
    }
}

TEST_F(TransitionsTest, CancelledFadeKeepsTheSourceAndReportsFalse) {
    stack.push(second, std::make_shared<ui::FadeAnimationController>(), true);
    clock.advance(1.0);
    EXPECT_EQ(ended, std::vector<bool>{false});
    EXPECT_EQ(stack.screens(), QList<QWidget*>{first});
    EXPECT_TRUE(first->isVisible());
}

TEST_F(TransitionsTest, ZoomCompletesWithTrueEvenWhenCancelled) {
    auto zoom = std::make_shared<ui::ZoomAnimationController>();
    stack.push(second, zoom, true);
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
    stack.push(second, animator);
    clock.advance(1.0);
    EXPECT_TRUE(ended.empty()) << "waits for the picture without blocking the event loop";
    ASSERT_TRUE(edit.pendingLoad);
    edit.loaded = true;
    edit.pendingLoad();
    clock.advance(1.0);
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_EQ(stack.screens().size(), 2);
    EXPECT_EQ(ui::AnimatedSnapshot::existing(source), nullptr);

    animator->reverse = true;
    stack.pop(animator);
    clock.advance(1.0);
    EXPECT_EQ(ended, (std::vector<bool>{true, true}));
    EXPECT_EQ(stack.screens(), QList<QWidget*>{first});
}

TEST(TileBoard, SideColumnsAndRows) {
    const auto board = ui::TileAnimationController::boardFor(QSize(320, 568));
    EXPECT_DOUBLE_EQ(board.side, 107);
    EXPECT_EQ(board.columns, 3);
    EXPECT_EQ(board.rows, 6);
    const double L = std::hypot(320.0, 568.0);
    EXPECT_NEAR(ui::TileAnimationController::tileDelay(0.4, L, L) + ui::TileAnimationController::tileDuration(0.4, L),
                1.2, 1e-9);
}

TEST(TransitionContext, ASecondCompletionIsIgnored) {
    ui::ScreenStack stack;
    stack.resize(100, 100);
    auto* a = new QWidget;
    stack.push(a);
    struct Twice : ui::TransitionAnimationController {
        void animateTransition(QWidget*, QWidget*) override {
            context_->completeTransition(true);
            context_->completeTransition(false);
        }
    };
    int ends = 0;
    stack.transitionEnded = [&](bool) { ++ends; };
    stack.push(new QWidget, std::make_shared<Twice>());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(stack.screens().size(), 2);
}

}  // namespace
