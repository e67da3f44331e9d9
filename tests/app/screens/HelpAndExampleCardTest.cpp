// The one-time help bubbles (when they show, where, how long they stay) and the example card.
#include "app/screens/ExampleView.h"
#include "app/screens/HelpViewController.h"
#include "foundation/AppConstants.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/ViewUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using screens::HelpView;
using screens::HelpViewController;

// Stands in for the real settings: one flag for each kind of help, and a count of saves so that a
// test can tell one write from several.
struct FakeSettings {
    bool helpShownSlider = false, helpShownShowOriginal = false, helpShownShare = false, helpShownCanvas = false,
         helpShownDetail = false;
    int saves = 0;
    bool saveSettings() {
        ++saves;
        return true;
    }
};

class HelpBubbles : public ::testing::Test {
protected:
    // The key window and the settings are set through static calls, so they stay in force beyond
    // the fixture unless TearDown() takes them back.
    void SetUp() override {
        window.resize(375, 667);
        window.show();
        ui::ViewUtility::setKeyWindow(&window);
        HelpViewController::setSettings(&flags);
    }
    // The time is run on first, so pending exits and their callbacks happen while the window, the
    // settings and the event list still exist. The static pointers are cleared last, because what
    // they point to goes with the fixture.
    void TearDown() override {
        clock.advance(3);
        ui::ViewUtility::dismissFullScreenView(false);
        uitest::settle();
        HelpViewController::setSettings(nullptr);
        ui::ViewUtility::setKeyWindow(nullptr);
    }
    // Records both callbacks in one list, so their order and number can be checked together. A
    // false completion is logged as "not shown".
    void present(int type, QRectF target) {
        HelpViewController::presentHelpType(
            type, target, &window, [this](bool f) { events.push_back(f ? "will dismiss" : "will dismiss: no"); },
            [this](bool f) { events.push_back(f ? "done" : "not shown"); });
    }

    // The first member, so the last to be destroyed: the window and the settings go before the
    // clock does.
    uitest::FakeClock clock;
    QWidget window;
    FakeSettings settings;
    // Wraps the settings above and so has to be declared after them.
    screens::HelpSettingsOf<FakeSettings> flags{settings};
    std::vector<std::string> events;
};

// A bubble taken away during its exit (its overlay dismissed under it) does not hold up the
// next bubble's exit.
TEST_F(HelpBubbles, ABubbleGoneDuringItsExitLetsTheNextGo) {
    present(screens::HelpSlider, QRectF(100, 400, 50, 40));
    clock.advance(1.2);
    // The clock does not move between the tap and the removal of the overlay, so the bubble is
    // gone before its exit can run to the end.
    ui::ViewUtility::dismissFullScreenViewWithDismissAction();
    ui::ViewUtility::dismissFullScreenView(false);
    uitest::settle();
    ASSERT_FALSE(HelpViewController::presentedHelpView());

    // Whatever the first bubble reported is not the point here, so the list is emptied before the
    // second one.
    events.clear();
    // Another kind of help, with a shown flag of its own, so the first bubble cannot keep this one
    // from showing.
    present(screens::HelpShare, QRectF(100, 400, 50, 40));
    ASSERT_TRUE(HelpViewController::presentedHelpView());
    clock.advance(1.2);
    ui::ViewUtility::dismissFullScreenViewWithDismissAction();
    clock.advance(2);
    uitest::settle();
    // Both callbacks came once and in this order, so the first bubble's broken exit held nothing
    // back.
    EXPECT_EQ(events, (std::vector<std::string>{"will dismiss", "done"}));
    EXPECT_FALSE(ui::ViewUtility::fullScreenView());
}

TEST_F(HelpBubbles, ShownOnceAndForAtLeastASecond) {
    present(screens::HelpSlider, QRectF(100, 400, 50, 40));
    HelpView* bubble = HelpViewController::presentedHelpView();
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(ui::ViewUtility::fullScreenView());
    EXPECT_EQ(bubble->text(), QStringLiteral("SLIDE OR TAP FOR INSTANT CORRECTIONS"));
    // Above the target, arrow down at the bottom.
    EXPECT_EQ(bubble->bubbleCenter(), QPointF(125, 400 - bubble->bubbleSize().height() / 2 - 23));
    // The bubble is centred on the target at 100 + 50 / 2 = 125, with a gap of 23 points between
    // its lower edge and the target's top.
    EXPECT_EQ(bubble->arrowPosition(), 0);
    // Touches wait until the bubble has faded in.
    EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    clock.advance(0.55);
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    EXPECT_NEAR(bubble->alpha(), 1, 1e-6);

    // A tap 0.3 s later: it goes 0.7 s after the tap, once, however often the user taps.
    clock.advance(0.3);
    ui::ViewUtility::dismissFullScreenViewWithDismissAction();
    ui::ViewUtility::dismissFullScreenViewWithDismissAction();
    // Only 0.6 s after the tap, so nothing may have been reported yet. The next step makes it 0.75
    // s, just past the 0.7 s at which the bubble goes.
    clock.advance(0.6);
    EXPECT_TRUE(events.empty());
    clock.advance(0.15);
    EXPECT_EQ(events, (std::vector<std::string>{"will dismiss"}));
    // "will dismiss" marks the start of the exit, and "done" follows only when the exit has run.
    clock.advance(0.6);
    uitest::settle();
    EXPECT_EQ(events, (std::vector<std::string>{"will dismiss", "done"}));
    EXPECT_FALSE(ui::ViewUtility::fullScreenView());
    EXPECT_FALSE(HelpViewController::presentedHelpView());
    EXPECT_TRUE(settings.helpShownSlider);
    // One save for the bubble, in spite of the two taps.
    EXPECT_EQ(settings.saves, 1);

    // Shown before (and any unknown type): nothing shows, the completion says so.
    events.clear();
    present(screens::HelpSlider, QRectF(100, 400, 50, 40));
    present(7, QRectF(100, 400, 50, 40));
    EXPECT_EQ(events, (std::vector<std::string>{"not shown", "not shown"}));
    EXPECT_FALSE(ui::ViewUtility::fullScreenView());
}

TEST_F(HelpBubbles, ALateTapDismissesAtOnce) {
    present(screens::HelpShare, QRectF(300, 600, 40, 40));
    clock.advance(2.5);
    ui::ViewUtility::dismissFullScreenViewWithDismissAction();
    // The minimum time is long over after 2.5 s, so a single frame is enough for the exit to
    // begin.
    clock.advance(1 / 60.0);
    EXPECT_EQ(events, (std::vector<std::string>{"will dismiss"}));
    clock.advance(0.6);
    EXPECT_TRUE(settings.helpShownShare);
    // Only the flag of the kind that was shown is set.
    EXPECT_FALSE(settings.helpShownSlider);
}

TEST_F(HelpBubbles, PlacedBesideTheTargetInsideTheWindow) {
    ui::ViewUtility::presentFullScreenView(false, Qt::transparent, {}, {});
    struct Case {
        QRectF target;
        bool below;
        double right;  // the bubble's right edge; 0: centred on the target
        int arrow;
    } cases[] = {
        {QRectF(100, 400, 50, 40), false, 0, 0},
        {QRectF(100, 10, 50, 40), true, 0, 0},         // no room above: below
        {QRectF(330, 400, 40, 40), false, 375 - 9, 0},  // at the right edge: 9 points inside
        {QRectF(330, 10, 40, 40), true, 375 - 9, 1},    // below and moved: arrow up at the top right
    };
    for (const Case& c : cases) {
        HelpView bubble;
        // Places a bubble that is never presented, so the geometry is checked without timing or
        // settings.
        HelpViewController::positionHelpView(&bubble, screens::HelpSlider, c.target, &window);
        const QRectF frame = bubble.bubbleFrame();
        // The gap to the target is 23 points on either side. The target at y = 10 leaves less than
        // that above it, so the bubble goes below.
        if (c.below) EXPECT_DOUBLE_EQ(frame.top(), c.target.bottom() + 23);
        else EXPECT_DOUBLE_EQ(frame.bottom(), c.target.top() - 23);
        // A target centred at x = 350 would carry even a 120-point bubble to 410, past the
        // window's 375. The bubble is moved left until its edge is at 366.
        if (c.right != 0) EXPECT_DOUBLE_EQ(frame.right(), c.right);
        else EXPECT_DOUBLE_EQ(frame.center().x(), c.target.center().x());
        EXPECT_EQ(bubble.arrowPosition(), c.arrow);
    }
}

TEST(HelpView, LongTextsWidenTheBubbleUntilTheyFit) {
    struct Case {
        bool small;
        const char* text;
    } cases[] = {
        {false, "TAP TO SHARE"},
        {false, "We've teamed up with CanvasPop to ship the highest quality prints right to your doorstep. Pick a "
                "product and size, and you'll have your artwork hanging on the wall in no time."},
        {true, "Adjust the current style to make it more detailed or abstract"},
    };
    for (const Case& c : cases) {
        HelpView bubble;
        bubble.setUseSmallLayout(c.small);
        const double start = bubble.bubbleSize().width();
        // Each layout has its own starting width and number of lines. The lines are fixed, so a
        // text that does not fit can only make the bubble wider.
        EXPECT_EQ(start, c.small ? 120 : 170);
        EXPECT_EQ(bubble.labelLines(), c.small ? 2 : 6);
        bubble.setText(QString::fromUtf8(c.text));
        EXPECT_FALSE(bubble.isLabelTruncated()) << c.text;
        const double grown = bubble.bubbleSize().width() - start;
        // The width grows in steps of 20 points, so the growth has to be a whole multiple of 20. A
        // text that fits at once gives 0, which passes too.
        EXPECT_EQ(std::fmod(grown, 20.0), 0) << c.text;
        // The label stays 40 points narrower than the bubble however far it has grown, and the
        // next check keeps it centred.
        EXPECT_DOUBLE_EQ(bubble.labelFrame().width() - bubble.bubbleSize().width(), c.small ? -40 : -40);
        EXPECT_EQ(bubble.labelFrame().center(), QPointF(bubble.bubbleSize().width() / 2, bubble.bubbleSize().height() / 2));
    }
    // The long text needs more than the starting width.
    HelpView canvas;
    canvas.setText(HelpViewController::stringForHelpType(screens::HelpCanvas));
    EXPECT_GT(canvas.bubbleSize().width(), 170);
    // An unknown type gives an empty text.
    EXPECT_TRUE(HelpViewController::stringForHelpType(9).isEmpty());
}

TEST(ExampleView, LabelsSitAtTheirFractionsAndThePanelSpringsIntoShape) {
    uitest::FakeClock clock;
    screens::ExampleView card;
    card.resize(210, 90);
    card.show();
    // Holds references to the card's labels, so the frames are read from the card at the time of
    // the check.
    struct Case {
        const screens::ExampleView::Label& label;
        double centreY;
    } cases[] = {{card.exampleLabel(), 20.25}, {card.titleLabel(), 42.75}, {card.descriptionLabel(), 67.5}};
    for (const Case& c : cases) {
        // The centres are fractions of the 90-point height: 0.225, 0.475 and 0.75. Across, each
        // label is centred at 210 / 2 = 105.
        EXPECT_NEAR(c.label.frame.center().y(), c.centreY, 1e-4);
        EXPECT_DOUBLE_EQ(c.label.frame.center().x(), 105);
    }
    // A longer title is centred again; the card keeps its size.
    const double before = card.titleLabel().frame.width();
    card.setExampleTitle(QStringLiteral("Living Mural Underwater"));
    EXPECT_GT(card.titleLabel().frame.width(), before);
    EXPECT_DOUBLE_EQ(card.titleLabel().frame.center().x(), 105);
    EXPECT_EQ(card.size(), QSize(210, 90));
    // With the longer title, the width the labels need is that of the title.
    EXPECT_DOUBLE_EQ(card.widthForLabels(), card.titleLabel().frame.width());
    card.setExampleColor(QColor(0xae, 0x98, 0xc4));
    EXPECT_EQ(card.titleLabel().color, QColor(0xae, 0x98, 0xc4));

    // Laid out again at the same size: the panel is not warped again.
    EXPECT_EQ(card.panelLayouts(), 1);
    card.resize(210, 90);
    EXPECT_EQ(card.panelLayouts(), 1);
    EXPECT_EQ(card.panelQuad(), screens::ExampleView::restingQuad(210, 90));

    card.beginAppearAnimation();
    // The panel takes its entrance shape at once, before the clock has moved.
    EXPECT_EQ(card.panelQuad(), screens::ExampleView::entranceQuad(210, 90));
    clock.advance(2.1);
    // Compared exactly, so the spring has to end on the resting shape and not merely close to it.
    EXPECT_EQ(card.panelQuad(), screens::ExampleView::restingQuad(210, 90));
    card.beginDisappearAnimation();
    clock.advance(1.1);
    EXPECT_EQ(card.panelQuad(), screens::ExampleView::exitQuad(210, 90));
    // The exit shape pulls this corner in by 4 points from the card's right edge at 210.
    EXPECT_EQ(card.panelQuad()[1], QPointF(206, 0));
}

}  // namespace
