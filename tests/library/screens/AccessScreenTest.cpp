/*
 * Asks for photo access over a plain widget. With a readable folder nothing is shown and the
 * completion runs inside the call; with a missing folder a screen comes up whose button checks for
 * it again. The second test moves the animations on through the fake clock and collects alerts
 * through a presenter of its own. Its steps build on one another: the refused click comes first,
 * then the folder is made and the same button is clicked again.
 */
#include "library/Access.h"
#include "library/screens/AccessViewController.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/GradientView.h"
// The toolkit's fake animation clock (its QApplication set-up yields to the one already made).
#include "tests/ui/support/UiTestSupport.cpp"

#include <QPointer>
#include <QTemporaryDir>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(AccessScreen, AskedWithAReadableFolderItShowsNothingAndCompletesAtOnce) {
    QTemporaryDir dir;
    QWidget view;
    int completed = 0;
    EXPECT_EQ(library::AccessViewController::requestPhotoAccess(&view, dir.path().toStdString(), [&] { ++completed; }),
              nullptr);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(view.findChildren<library::AccessViewController*>().isEmpty());
}

TEST(AccessScreen, RefusedItSaysSoAndStaysGrantedItChecksCompletesAndFadesAway) {
    uitest::FakeClock clock;
    std::vector<library::Alert> alerts;
    library::setAlertPresenter([&](const library::Alert& alert) { alerts.push_back(alert); });
    QTemporaryDir dir;
    const fs::path pictures = fs::path(dir.path().toStdString()) / "Pictures";
    QWidget view;
    view.resize(375, 667);
    // Four children let the position be told: at index 2 the screen has two of them before it and
    // two after, so it is neither first nor last.
    for (int i = 0; i < 4; ++i) new QWidget(&view);
    view.show();
    int completed = 0;
    // The screen is deleted once it has faded, and QPointer then turns null where a plain pointer
    // would dangle.
    QPointer<library::AccessViewController> screen =
        library::AccessViewController::requestPhotoAccess(&view, pictures, [&] { ++completed; });
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->geometry(), view.rect());
    EXPECT_EQ(view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).indexOf(screen), 2)
        << "the third of the view's children";
    EXPECT_EQ(screen->label()->text(), QStringLiteral("Quillora needs access to your photos"));
    EXPECT_EQ(screen->sublabel()->text(), QStringLiteral("This allows the app to process existing photos"));
    EXPECT_EQ(screen->accessButton()->text(), QStringLiteral("Enable Access"));
    ui::GradientView* gradient = screen->backgroundView();
    EXPECT_EQ(gradient->orientation(), 2);
    ASSERT_GE(gradient->shownColors().size(), 2);
    EXPECT_EQ(gradient->shownColors()[0], QColor(0xf5, 0xbe, 0x48));
    EXPECT_EQ(gradient->shownColors()[1], QColor(0xee, 0x87, 0x2b));
    EXPECT_TRUE(gradient->isAnimating());
    clock.advance(1);
    // Centred across.
    EXPECT_NEAR(screen->contentView()->geometry().center().x(), screen->rect().center().x(), 1);
    EXPECT_NEAR(screen->accessButton()->geometry().center().x(), screen->rect().center().x(), 1);

    // The folder is not there: the photo alert (one "Settings" button), and the screen stays.
    screen->accessButton()->click();
    clock.advance(0.15);  // held pressed in from 0.1 s to 0.2 s
    auto* helper = ui::AnimatedSnapshot::existing(screen->accessButton());
    ASSERT_NE(helper, nullptr);
    EXPECT_NEAR(helper->scale().x(), 0.8, 0.02) << "pressed in";
    // This makes 0.6 s since the click, by when the press is over and the refusal has been told.
    clock.advance(0.45);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Photos Access Required");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"Settings"});
    EXPECT_EQ(completed, 0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->accessButton()->text(), QStringLiteral("Enable Access"));

    // The folder is made: the button becomes the check mark, the completion runs once and the
    // screen fades away.
    fs::create_directories(pictures);
    screen->accessButton()->click();
    clock.advance(0.2);
    EXPECT_TRUE(screen->accessButton()->text().isEmpty());
    EXPECT_FALSE(screen->accessButton()->icon().isNull());
    EXPECT_EQ(completed, 0) << "not before the button has changed";
    // At 0.5 s after the second click the completion has run, though the screen is still fading.
    clock.advance(0.3);
    EXPECT_EQ(completed, 1);
    clock.advance(0.6);
    uitest::settle();
    EXPECT_TRUE(screen.isNull()) << "gone once faded";
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(alerts.size(), 1u);
    // The presenter refers to this test's local vector, so it must not stay installed after the
    // test returns.
    library::setAlertPresenter(nullptr);
}

}  // namespace
