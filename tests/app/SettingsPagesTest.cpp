// A settings page opened from another ("Advanced") on a simulated clock: it slides in on a
// springy 0.6 s while the page under it fades out, and on the way back fades out in 0.24 s while
// sliding away, the page under it fading in again; then it goes.
#include "app/SettingsView.h"
#include "tests/ui/support/UiTestSupport.cpp"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using app::SettingsView;

// The tap target lying over a row (the band of the row and its spacing).
QPushButton* tapTargetOver(QWidget* row) {
    // Row and button are siblings, so their geometries share one coordinate system and can be
    // compared directly. Yields null if no button covers the middle of the row.
    const QPoint centre = row->geometry().center();
    for (auto* button : row->parentWidget()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->geometry().contains(centre)) return button;
    return nullptr;
}

QWidget* rowTitled(SettingsView* page, const QString& title) {
    // Goes from the label named "title" to its parent, which is the row; null if no title matches.
    for (auto* label : page->contentView()->findChildren<QLabel*>(QStringLiteral("title")))
        if (label->text() == title) return label->parentWidget();
    return nullptr;
}

// Tests whether the mark exists, not whether it is visible: a mark that was merely hidden would
// still count as checked.
bool checked(QWidget* row) { return row->findChild<QWidget*>(QStringLiteral("checkmark")) != nullptr; }


TEST(SettingsPages, APageSlidesInOverTheFadingPageAndBackOut) {
    // Created before the views, so the simulated time is in place before any animation starts and
    // outlasts them all.
    uitest::FakeClock clock;
    SettingsView root;
    root.resize(375, 600);
    root.setLayout([&] { root.addHeader(QStringLiteral("General")); });
    root.show();
    SettingsView::Block back;
    // The page hands over its way back as an action; the test keeps it and calls it later in place
    // of a button.
    root.customBackButtonBlock = [&](SettingsView::Block action, SettingsView*) { back = std::move(action); };
    // A guarded pointer turns null when the page is deleted, which the last check relies on.
    QPointer<SettingsView> page = root.defaultSettingsView();
    page->setLayout([&] { page->addHeader(QStringLiteral("Advanced")); });
    root.animateAdditionalSettingsView(page, QStringLiteral("Advanced"));
    ASSERT_TRUE(back);
    // The page starts one full width to the right, just outside the 375 wide view.
    EXPECT_EQ(page->x(), 375);

    // The spring: well on its way after a sixth of its time, a little past its end before it
    // settles (damping 0.8 overshoots by about 1.5 %).
    clock.advance(0.1);
    EXPECT_LT(page->x(), 250);
    EXPECT_GT(page->x(), 0);
    EXPECT_LT(SettingsView::alphaOf(root.scrollView()), 0.7);
    int leftmost = page->x();
    // Thirty frames of 1/60 s add 0.5 s to the 0.1 s already gone. The smallest x is kept because
    // the swing past the end lasts only a few frames.
    for (int i = 0; i < 30; ++i) {
        clock.advance(1.0 / 60);
        leftmost = std::min(leftmost, page->x());
    }
    EXPECT_LT(leftmost, 0) << "the spring swings past its rest";
    // An overshoot of 1.5 % of 375 is between 5 and 6 pixels, so 10 leaves some room but still
    // catches a wild swing.
    EXPECT_GE(leftmost, -10);
    // Counting starts one frame late, so at 0.6 s the spring is not quite through; this brings it
    // to its exact rest.
    clock.advance(0.05);
    EXPECT_EQ(page->x(), 0);
    EXPECT_DOUBLE_EQ(SettingsView::alphaOf(root.scrollView()), 0);
    EXPECT_TRUE(root.scrollView()->isHidden()) << "the page covers this one";

    back();
    // The page underneath has to be shown again as soon as the way back starts, or its fade in
    // could not be seen.
    EXPECT_TRUE(root.scrollView()->isVisible());
    clock.advance(0.12);
    EXPECT_LT(SettingsView::alphaOf(page), 0.8) << "half way through its 0.24 s fade";
    EXPECT_GT(SettingsView::alphaOf(page), 0.2);
    // 0.27 s in total: past the 0.24 s fade even with the late first frame, but well short of the
    // 0.6 s slide, so the page must still exist.
    clock.advance(0.15);
    EXPECT_DOUBLE_EQ(SettingsView::alphaOf(page), 0) << "faded before it has slid away";
    EXPECT_GT(SettingsView::alphaOf(root.scrollView()), 0.8);
    clock.advance(0.4);
    EXPECT_DOUBLE_EQ(SettingsView::alphaOf(root.scrollView()), 1);
    EXPECT_TRUE(page.isNull()) << "the page goes once it has slid away";
}

TEST(SettingsPages, AChoiceRowOpensItsOptionsAndShowsTheChoiceOnReturn) {
    uitest::FakeClock clock;
    SettingsView root;
    root.resize(375, 600);
    // The stored 5 stands for the second option, since the values below are 0 and 5.
    int stored = 5, changed = 0, asked = 0;
    root.changedBlock = [&] { ++changed; };
    // Refuses each change it is asked about, so the choice further down can only succeed if this
    // is not consulted.
    root.shouldChangeBlock = [&](const QString&, bool) {
        ++asked;
        return false;
    };
    SettingsView::Block back;
    root.customBackButtonBlock = [&](SettingsView::Block action, SettingsView*) { back = std::move(action); };
    QWidget* row = nullptr;
    root.setLayout([&] {
        // The three lists run in parallel: position 1 gives "High", "Large files" and the value 5.
        // The row is assigned inside the layout block, so building the layout again would refresh
        // the pointer.
        row = root.addCheckbox(QStringLiteral("Quality"), QString(), {QStringLiteral("Low"), QStringLiteral("High")},
                               {QStringLiteral("Small files"), QStringLiteral("Large files")}, {0, 5},
                               [&] { return stored; }, [&](int value) { stored = value; });
    });
    root.show();
    auto valueText = [&] {
        // The first label without an object name is taken as the value, which passes over the one
        // named "title".
        for (auto* label : row->findChildren<QLabel*>())
            if (label->objectName().isEmpty()) return label->text();
        return QString();
    };
    EXPECT_EQ(valueText(), QStringLiteral("High"));
    QTest::mouseClick(tapTargetOver(row), Qt::LeftButton);
    QPointer<SettingsView> page;
    // The opened page is not handed out, so it is looked for among the direct children by its
    // type.
    for (QWidget* child : root.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* opened = dynamic_cast<SettingsView*>(child)) page = opened;
    ASSERT_NE(page, nullptr);
    // Longer than the 0.6 s slide plus its late first frame, so the page is at rest before its
    // rows are clicked.
    clock.advance(0.7);
    ASSERT_FALSE(page.isNull());
    QWidget* low = rowTitled(page, QStringLiteral("Low"));
    QWidget* high = rowTitled(page, QStringLiteral("High"));
    ASSERT_TRUE(low && high);
    EXPECT_FALSE(checked(low));
    EXPECT_TRUE(checked(high)) << "the stored value's option is checked";
    auto description = [&] {
        QStringList texts;
        // Only labels lying directly on the content count, and of those the wrapping ones; the
        // labels inside rows are left out.
        for (auto* label : page->contentView()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (label->wordWrap()) texts << label->text();
        return texts;
    };
    EXPECT_EQ(description(), QStringList{QStringLiteral("Large files")});

    QTest::mouseClick(tapTargetOver(low), Qt::LeftButton);
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(checked(low));
    EXPECT_FALSE(checked(high)) << "one check mark at a time";
    EXPECT_EQ(description(), QStringList{QStringLiteral("Small files")});
    EXPECT_EQ(changed, 0) << "a choice asks nobody and reports to nobody";
    EXPECT_EQ(asked, 0);

    ASSERT_TRUE(back);
    back();
    // Checked before the clock moves on: the row has to be updated when the way back starts, not
    // when the page has gone.
    EXPECT_EQ(valueText(), QStringLiteral("Low")) << "the row follows the choice";
    // Lets the way back run out while the views it works on still exist.
    clock.advance(1);
}

TEST(SettingsPages, TheViewFadesInAndOutOnThePageSpring) {
    uitest::FakeClock clock;
    SettingsView view;
    view.resize(200, 300);
    view.show();
    // Built from the view's own constants, so the expected values follow if those change.
    const ui::SpringCurve spring(SettingsView::kSpringDuration, SettingsView::kSpringDamping, SettingsView::kSpringVelocity);
    int done = 0;
    // Adds one only for an animation that reports itself finished; an interrupted one would leave
    // the count behind.
    view.animateSettingsView(true, [&](bool finished) { done += finished; });
    EXPECT_DOUBLE_EQ(SettingsView::alphaOf(&view), 0);
    // An animation begins counting at the frame after it was started.
    clock.advance(0.1);
    // One frame is taken off: 0.1 s less 1/60 s is about 0.083 s, or 0.139 of the 0.6 s.
    EXPECT_NEAR(SettingsView::alphaOf(&view), spring((0.1 - 1 / 60.0) / 0.6), 0.01);
    clock.advance(0.6);
    EXPECT_EQ(done, 1);
    EXPECT_DOUBLE_EQ(SettingsView::alphaOf(&view), 1);
    view.animateSettingsView(false, [&](bool finished) { done += finished; });
    clock.advance(0.7);
    EXPECT_EQ(done, 2);
    EXPECT_DOUBLE_EQ(SettingsView::alphaOf(&view), 0);

    // The backdrop follows the flag.
    auto* backdrop = new QWidget;
    view.setEffectView(backdrop);
    EXPECT_TRUE(backdrop->isHidden());
    view.setUseBlurBackground(true);
    EXPECT_FALSE(backdrop->isHidden());
}

// What the window shows (the backing store) against what the page draws when painted afresh: a
// way back that left copies of the nested page's rows on screen differs from the fresh picture.
TEST(SettingsPages, TheWayBackLeavesNothingOfTheNestedPageOnScreen) {
    uitest::FakeClock clock;
    SettingsView root;
    root.resize(375, 500);
    root.setLayout([&] {
        root.addHeader(QStringLiteral("General"));
        root.addHeader(QStringLiteral("About"));
    });
    root.show();
    // The picture is read from the screen later, which needs a window that is really showing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    SettingsView::Block back;
    root.customBackButtonBlock = [&](SettingsView::Block action, SettingsView*) { back = std::move(action); };
    QPointer<SettingsView> page = root.defaultSettingsView();
    page->setLayout([&] {
        for (const char* title : {"Photos", "Camera", "Renderer", "Sounds"}) page->addHeader(QString::fromLatin1(title));
    });
    // Events are handled after each frame so that every step is really painted; with the clock
    // alone, the in-between pictures that could leave traces would not be drawn.
    const auto step = [&](double seconds) {
        clock.advance(seconds);
        QApplication::processEvents();
    };
    root.animateAdditionalSettingsView(page, QStringLiteral("Advanced"));
    // Sixty frames make one second, enough for the 0.6 s slide to come to rest.
    for (int i = 0; i < 60; ++i) step(1.0 / 60);
    ASSERT_TRUE(back);
    back();
    for (int i = 0; i < 60; ++i) step(1.0 / 60);
    ASSERT_TRUE(page.isNull());
    // Carries out repaints still pending from the last step before the screen is read.
    QApplication::processEvents();

    // Both pictures are brought to one format, so a difference in pixels means a difference in
    // colour and not in storage.
    const QImage shown = root.screen()->grabWindow(root.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Has to stop the test on a mismatch, because the loop below reads both pictures by the bounds
    // of the first.
    ASSERT_EQ(shown.size(), fresh.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != fresh.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels on screen still showing what the way back drew";
}

}  // namespace
