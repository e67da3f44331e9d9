/*
 * Checks the ui helpers on real Qt widgets: image drops, view backgrounds, bar buttons,
 * orientation and layout wrappers, touch views and alerts. Much of what they work on is shared by
 * the whole process, such as the key window, the string table and the application object, so a
 * test that installs one of these clears it before it ends. Results that arrive through the event
 * loop are read only after uitest::settle(), and a few checks look just before it to prove that a
 * call was deferred.
 */
#include "ui/AppAppearance.h"
#include "ui/Backgrounds.h"
#include "ui/DragDrop.h"
#include "ui/ViewUtility.h"
#include "foundation/AppConstants.h"
#include "ui/AnimatedSnapshot.h"

#include "tests/ui/support/UiTestSupport.h"

#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(ImageDragDrop, ImagesFromDataAndLocalFilesOnly) {
    const QImage red = uitest::filledImage(6, 4, Qt::red);
    QMimeData data;
    data.setImageData(red);
    EXPECT_TRUE(ui::ImageDragDrop::canHandle(&data));
    EXPECT_EQ(ui::ImageDragDrop::imageFromMimeData(&data).size(), QSize(6, 4));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(red.save(file));
    QMimeData files;
    // The web address comes first, so the picture is found only if the search passes over it and
    // goes on to the local file.
    files.setUrls({QUrl(QStringLiteral("https://example.com/x.png")), QUrl::fromLocalFile(file)});
    EXPECT_TRUE(ui::ImageDragDrop::canHandle(&files));
    EXPECT_EQ(ui::ImageDragDrop::imageFromMimeData(&files).size(), QSize(6, 4));

    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.com/x.png"))});
    EXPECT_FALSE(ui::ImageDragDrop::canHandle(&remote));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(ui::ImageDragDrop::canHandle(&text));

    QWidget view;
    int drops = 0;
    ui::ImageDragDrop::enableImageDropping(&view, true, [&](const QImage&) { ++drops; });
    // The two callbacks add different amounts to tell the outcomes apart: 1 means only the first
    // ran, 100 that the second replaced it, and 101 that both ran.
    ui::ImageDragDrop::enableImageDropping(&view, true, [&](const QImage&) { drops += 100; });
    EXPECT_TRUE(view.acceptDrops());
    // Calls the drop handler directly, so no drag has to be simulated.
    EXPECT_TRUE(ui::ImageDragDrop::of(&view)->drop(&data));
    EXPECT_EQ(drops, 1) << "the first callback stays";
    ui::ImageDragDrop::enableImageDropping(&view, false, {});
    EXPECT_FALSE(view.acceptDrops());
}

TEST(ViewBackground, GradientThenColourAndBlurredBackdrop) {
    QWidget window;
    window.resize(60, 60);
    auto* view = new QWidget(&window);
    view->setGeometry(10, 10, 40, 40);
    window.show();
    ui::ViewBackground::set(view, ui::Background::withGradient({Qt::black, Qt::white}));
    ASSERT_NE(ui::ViewBackground::backgroundLayer(view), nullptr);
    QImage shot = view->grab().toImage();
    // Compares a row near the top with one near the bottom of the 40-pixel view: black is the
    // first colour of the gradient, so the top must be darker.
    EXPECT_LT(qGray(shot.pixel(20, 1)), qGray(shot.pixel(20, 38)));
    ui::ViewBackground::set(view, ui::Background::withColor(Qt::white));
    // A plain colour needs no layer, and the one left by the gradient must be gone or it would
    // still cover the colour.
    EXPECT_EQ(ui::ViewBackground::backgroundLayer(view), nullptr);
    EXPECT_EQ(QColor(view->grab().toImage().pixel(20, 20)), QColor(Qt::white));

    // A sharp edge behind the view comes out soft.
    window.setAutoFillBackground(true);
    auto* left = new QWidget(&window);
    left->setGeometry(0, 0, 30, 60);
    left->setAutoFillBackground(true);
    QPalette p = left->palette();
    p.setColor(QPalette::Window, Qt::black);
    left->setPalette(p);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    left->show();
    // `left` was created later and so lies above the view; without this it would cover part of the
    // view instead of being its backdrop.
    view->raise();
    ui::ViewBackground::set(view, ui::Background::withBlur(Qt::transparent, 12));
    shot = view->grab().toImage();
    // The view starts at x = 10, so its column 20 is window column 30, the first one right of the
    // black half (0 to 29). A sharp backdrop would give the plain window colour here, while a
    // blurred one mixes in the black.
    const int edge = qGray(shot.pixel(20, 20));
    EXPECT_GT(edge, 20);
    EXPECT_LT(edge, 235);
}

TEST(ImageBarButton, InsetsCentreTheImageOnePointHigh) {
    ui::ImageBarButton button(QImage(24, 24, QImage::Format_ARGB32), true, Qt::white);
    // In a button of 44 by 30 the 24-pixel image leaves (44 - 24) / 2 = 10 at each side and (30 -
    // 24) / 2 = 3 above and below. The image is then drawn one point higher, at y = 2.
    EXPECT_DOUBLE_EQ(button.imageWidthInset(), 10);
    EXPECT_DOUBLE_EQ(button.imageHeightInset(), 3);
    EXPECT_EQ(button.imageRect(), QRectF(10, 2, 24, 24));
}

TEST(ImageBarButton, TheContainerShiftsTheButtonOutwardsAndClicksRunTheBlock) {
    struct Case {
        bool left;
        int buttonX;
        // The inset is 10 on the outer side only, the same as the image's own margin in the
        // button.
        QMarginsF insets;
    } cases[] = {{true, -8, QMarginsF(10, 0, 0, 0)}, {false, 8, QMarginsF(0, 0, 10, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        QWidget bar;
        bar.resize(200, 44);
        int clicks = 0;
        ui::ImageBarButton* clicked = nullptr;
        auto* container = ui::ImageBarButtonContainer::make(QImage(24, 24, QImage::Format_ARGB32), Qt::white, c.left,
                                                            [&](ui::ImageBarButton* b) { ++clicks, clicked = b; }, &bar);
        ui::ImageBarButton* button = container->button();
        EXPECT_EQ(container->size(), QSize(44, 30));
        EXPECT_EQ(button->geometry(), QRect(c.buttonX, 0, 44, 30)) << "8 points outwards";
        EXPECT_EQ(button->alignmentRectInsets(), c.insets) << "the bar's edge meets the image, not its margin";
        bar.show();
        container->resize(50, 30);
        EXPECT_EQ(button->geometry(), QRect(c.buttonX, 0, 50, 30)) << "laid out again with the container";
        // A press released outside the button is no click.
        const QPoint inside = button->rect().center() + QPoint(c.left ? 6 : -6, 0);
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        // The release lands far outside, and a Qt button emits its click only when the release is
        // over it.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-200, -200));
        EXPECT_EQ(clicks, 0);
        QTest::mouseClick(button, Qt::LeftButton, {}, inside);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(clicked, button);
    }
}

// An application object whose interface orientation the test sets.
struct TurnedApplication : foundation::Application {
    int statusBarOrientation() const override { return orientation; }
    // Starts at 1, the orientation for which the view is not turned.
    int orientation = 1;
};

TEST(PortraitAlignedView, TurnsItsViewAgainstTheOrientationAndGivesItBack) {
    auto application = std::make_shared<TurnedApplication>();
    foundation::ApplicationUtility::setApplication(application);
    constexpr double kPi = 3.14159265358979323846;
    QWidget window;
    window.resize(300, 300);
    auto* view = new QWidget(&window);
    view->setGeometry(20, 30, 120, 80);
    window.show();
    // Angles are in radians. Orientations 3 and 4 are quarter turns in opposite directions, and 0
    // leaves the view unturned. It comes last, so it also proves that the quarter turn before it
    // is taken back.
    struct Case {
        int orientation;
        double angle;
    } cases[] = {{1, 0}, {2, kPi}, {3, -kPi / 2}, {4, kPi / 2}, {0, 0}};
    {
        // The wrapper becomes a child of the window and takes the view from it. The block ends its
        // life early, so that the checks below see what its destructor gives back.
        ui::PortraitAlignedView wrapper(view);
        EXPECT_EQ(wrapper.parentWidget(), &window) << "the wrapper takes the view's place";
        EXPECT_EQ(wrapper.geometry(), QRect(20, 30, 120, 80));
        EXPECT_EQ(view->parentWidget(), &wrapper);
        EXPECT_EQ(wrapper.alignedViewFrame(), QRect(20, 30, 120, 80));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.orientation);
            application->orientation = c.orientation;
            wrapper.orientationChanged();
            auto* helper = ui::AnimatedSnapshot::existing(view);
            // A view without a helper counts as unturned, so the upright cases pass whether or not
            // one was created.
            EXPECT_DOUBLE_EQ(helper ? helper->rotation() : 0.0, c.angle);
            EXPECT_EQ(view->geometry().center(), wrapper.rect().center()) << "turned about the wrapper's centre";
        }
        // Only the value changes here; orientationChanged() is not called, so the turn can come
        // only from the layout that the resize starts.
        application->orientation = 3;
        wrapper.resize(160, 100);
        auto* helper = ui::AnimatedSnapshot::existing(view);
        ASSERT_NE(helper, nullptr);
        EXPECT_DOUBLE_EQ(helper->rotation(), -kPi / 2) << "laying out applies the turn too";
        EXPECT_EQ(view->geometry().center(), wrapper.rect().center());
    }
    // Gone: the view is back where it was, unturned and shown.
    EXPECT_EQ(view->parentWidget(), &window);
    // The first geometry returns even though the wrapper was resized to 160 by 100 in between.
    EXPECT_EQ(view->geometry(), QRect(20, 30, 120, 80));
    EXPECT_EQ(ui::AnimatedSnapshot::existing(view), nullptr);
    EXPECT_TRUE(view->isVisible());
    foundation::ApplicationUtility::setApplication(nullptr);
}

TEST(LayoutView, RunsItsBlockWithItselfAfterEachChangeOfSize) {
    ui::LayoutView view;
    std::vector<QSize> sizes;
    view.layoutBlock = [&](ui::LayoutView* v) {
        EXPECT_EQ(v, &view);
        sizes.push_back(v->size());
    };
    // Qt holds back the resize event of a hidden widget until it is shown, so this size may reach
    // the block only with show().
    view.resize(100, 40);
    view.show();
    view.resize(120, 40);
    uitest::settle();
    ASSERT_FALSE(sizes.empty());
    // Only the last size is compared, as showing the view may lay it out more often than the two
    // resizes do.
    EXPECT_EQ(sizes.back(), QSize(120, 40));
}

TEST(ErrorUtility, OneAlertAtATimeAndMissingTextsShowTheirKeys) {
    ui::Localization::setTable({{QStringLiteral("ErrorDelimiterKey"), QStringLiteral(" - ")}});
    EXPECT_EQ(ui::ErrorUtility::messageFor(QStringLiteral("Failed"), QStringLiteral("Disk full")),
              QStringLiteral("Failed - Disk full"));
    // Without a second text the delimiter is left out too, so the message does not end in " - ".
    EXPECT_EQ(ui::ErrorUtility::messageFor(QStringLiteral("Failed"), QString()), QStringLiteral("Failed"));
    // The table holds nothing but the delimiter, so the lookup falls back to the key itself.
    EXPECT_EQ(ui::Localization::string(QStringLiteral("OK")), QStringLiteral("OK")) << "never an empty label";
    EXPECT_TRUE(ui::ErrorUtility::showAlertForError(QStringLiteral("first")));
    // The result tells whether the alert was put up. The second is refused while the first is
    // showing, and dismissing that one makes room for the third.
    EXPECT_FALSE(ui::ErrorUtility::showAlertForError(QStringLiteral("second")));
    ui::ErrorUtility::dismissAlert();
    EXPECT_TRUE(ui::ErrorUtility::showAlertForError(QStringLiteral("third")));
    ui::ErrorUtility::dismissAlert();
    ui::Localization::setTable({});
}

// An alert that went with its window, never answered, leaves room for the next one.
TEST(ErrorUtility, AnAlertGoneWithItsWindowLeavesRoomForTheNext) {
    // Held by pointer so that the window, and the alert with it, can be destroyed in the middle of
    // the test.
    auto window = std::make_unique<QWidget>();
    window->resize(100, 100);
    window->show();
    ui::ViewUtility::setKeyWindow(window.get());
    EXPECT_TRUE(ui::ErrorUtility::showAlertForError(QStringLiteral("first")));
    EXPECT_TRUE(ui::ErrorUtility::alertShowing());
    window.reset();
    ui::ViewUtility::setKeyWindow(nullptr);
    // Nobody answered or dismissed the first alert, so its state has to follow the life of the box
    // rather than wait for a button.
    EXPECT_FALSE(ui::ErrorUtility::alertShowing());
    EXPECT_TRUE(ui::ErrorUtility::showAlertForError(QStringLiteral("second")));
    ui::ErrorUtility::dismissAlert();
    EXPECT_FALSE(ui::ErrorUtility::alertShowing());
}

TEST(TouchViewUtility, PassthroughAndIntercept) {
    QWidget window;
    window.resize(100, 100);
    auto* guarded = new QWidget(&window);
    guarded->setGeometry(0, 0, 20, 20);
    window.show();
    ui::ViewUtility::setKeyWindow(&window);
    std::vector<QPointF> touches;
    auto record = [&](QPointF p) { touches.push_back(p); };

    ui::TouchViewUtility::presentTouchPassthroughView(record, {guarded});
    // (50, 50) lies outside the guarded 20 by 20 corner. The touch is recorded at once, the false
    // result lets it travel on, and the touch view is gone afterwards, which is why it is
    // presented again below.
    EXPECT_FALSE(ui::TouchViewUtility::touch({50, 50})) << "outside the views: reported and passed on";
    EXPECT_EQ(touches.size(), 1u);
    EXPECT_EQ(ui::TouchViewUtility::touchView(), nullptr);

    ui::TouchViewUtility::presentTouchPassthroughView(record, {guarded});
    // Inside a guarded view the touch is consumed, and its report waits for the event loop: the
    // count is still 1 here and becomes 2 after settle().
    EXPECT_TRUE(ui::TouchViewUtility::touch({5, 5}));
    EXPECT_EQ(touches.size(), 1u) << "reported after this pass of the event loop";
    uitest::settle();
    EXPECT_EQ(touches.size(), 2u);

    ui::TouchViewUtility::presentTouchInterceptView(record, {guarded});
    EXPECT_TRUE(ui::TouchViewUtility::touch({50, 50}));
    EXPECT_NE(ui::TouchViewUtility::touchView(), nullptr) << "outside: swallowed, still up";
    EXPECT_TRUE(ui::TouchViewUtility::touch({5, 5}));
    // The count goes from 2 to 3 for two touches, which shows that the one outside was swallowed
    // without a report.
    EXPECT_EQ(touches.size(), 3u);
    EXPECT_EQ(ui::TouchViewUtility::touchView(), nullptr);

    bool dismissed = false;
    // The dismiss action takes the full-screen view down itself, so the view disappears while the
    // call that runs the action is still under way.
    ui::ViewUtility::presentFullScreenView(false, {}, [&] {
        dismissed = true;
        ui::ViewUtility::dismissFullScreenView(false);
    });
    ASSERT_NE(ui::ViewUtility::fullScreenView(), nullptr);
    ui::ViewUtility::dismissFullScreenViewWithDismissAction();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(ui::ViewUtility::fullScreenView(), nullptr);
    ui::ViewUtility::setKeyWindow(nullptr);
}

}  // namespace

#include "ui/Alerts.h"

namespace {

// Besides the cancel button, choices are numbered from 1 in the order given: "Two" reports 2, and
// "Share" on the action sheet reports 1.
TEST(Alerts, ButtonIndexReachesTheCallback) {
    QWidget window;
    window.resize(100, 100);
    window.show();
    std::vector<int> pressed;
    QMessageBox* box = ui::Alerts::showAlert(QStringLiteral("Title"), QStringLiteral("Message"), QStringLiteral("Cancel"),
                                             {QStringLiteral("One"), QStringLiteral("Two")},
                                             [&](int i) { pressed.push_back(i); }, &window);
    ASSERT_EQ(box->buttons().size(), 3);
    // The button is looked up by its text, so the test does not depend on the order in which the
    // message box lists its buttons.
    for (auto* b : box->buttons())
        if (b->text() == QStringLiteral("Two")) b->click();
    uitest::settle();
    EXPECT_EQ(pressed, std::vector<int>{2});

    QMenu* menu = ui::Alerts::showActionSheet(QString(), QStringLiteral("Cancel"), {QStringLiteral("Share")},
                                              [&](int i) { pressed.push_back(i); }, &window, QPoint(10, 10));
    menu->actions().front()->trigger();
    // Choosing an entry also closes a menu. The close must not be taken for a cancel, which would
    // add another index after the 1.
    menu->close();
    uitest::settle();
    EXPECT_EQ(pressed, (std::vector<int>{2, 1})) << "the choice, and no cancel after it";
}

// A window manager sets an alert's title (and the application's name after it) in bold beside the
// window's icon and buttons: the box is wide enough for it, however short its message, and its
// message is never cut.
TEST(Alerts, TheBoxIsWideEnoughForItsTitle) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillora"));
    QWidget window;
    window.resize(100, 100);
    window.show();
    // The second case pairs a title with a tiny message, so the message alone could not make the
    // box wide enough; the third does the same with a longer title.
    struct Case {
        QString title, message;
    } cases[] = {
        {QStringLiteral("Not Available"), QStringLiteral("This is not available on this system.")},
        {QStringLiteral("Not Available"), QStringLiteral("No.")},
        {QStringLiteral("The Photo Library Cannot Be Opened"), QStringLiteral("Try again.")},
    };
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (const Case& c : cases) {
        QMessageBox* box = ui::Alerts::showAlert(c.title, c.message, QStringLiteral("Dismiss"), {}, {}, &window);
        uitest::settle();
        // The title, and the icon and three buttons of a title bar (each as tall as a line) beside it.
        const QString shown = c.title + QStringLiteral(" \u2014 Quillora");
        EXPECT_GE(box->width(), metrics.horizontalAdvance(shown) + 4 * metrics.height()) << c.title.toStdString();
        // The object name that QMessageBox gives to the label holding its text.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << c.message.toStdString();
        // The text may wrap, so the height it needs depends on the width it got; a smaller label
        // would cut off the last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.message.toStdString();
        box->close();
        uitest::settle();
    }
}

// An alert fits on the screen whatever its words: a path past the system's limit loses its middle
// (its beginning and its end stay), and a message of hundreds of lines is cut, the button on screen.
TEST(Alerts, TheBoxFitsOnTheScreenWhateverItsWords) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    // Grown below to at least 5000 characters, more than the 4096 that Linux allows for a path.
    // Each added folder carries the length so far, so no two names are alike.
    QString path = QStringLiteral("/home/user/Pictures");
    while (path.size() < 5000) path += QStringLiteral("/a-folder-with-a-long-name-%1").arg(path.size());
    QStringList many;
    for (int i = 0; i < 300; ++i) many << QStringLiteral("line %1 of a long message").arg(i);
    // `kept` is a piece that must survive the shortening: the end of the message for the paths,
    // the first line for the long list.
    struct Case {
        const char* what;
        QString message, kept;
    } cases[] = {
        {"a path past the limit", path + QStringLiteral(" is a folder"), QStringLiteral(" is a folder")},
        {"three such paths", path + QStringLiteral("\n") + path + QStringLiteral("\n") + path, path.right(20)},
        {"three hundred lines", many.join(QLatin1Char('\n')), QStringLiteral("line 0 of a long message")},
    };
    // The part of the screen left free by panels and docks. The box is measured with its window
    // frame, so the title bar has to fit as well.
    const QRect available = window.screen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMessageBox* box = ui::Alerts::showAlert(QStringLiteral("Open Photo"), c.message, QStringLiteral("Dismiss"), {}, {}, &window);
        uitest::settle();
        EXPECT_LE(box->frameGeometry().height(), available.height());
        EXPECT_LE(box->frameGeometry().width(), available.width());
        ASSERT_EQ(box->buttons().size(), 1);
        const QAbstractButton* dismiss = box->buttons().front();
        // The button may sit inside a nested widget, so its corner is mapped into the box's
        // coordinates before the comparison.
        EXPECT_TRUE(box->rect().contains(QRect(dismiss->mapTo(box, QPoint(0, 0)), dismiss->size())));
        // 19 characters are exactly "/home/user/Pictures", so the start of a path has to stay
        // whole.
        EXPECT_TRUE(box->text().startsWith(c.message.left(19))) << box->text().left(80).toStdString();
        EXPECT_TRUE(box->text().contains(c.kept));
        box->close();
        uitest::settle();
    }
}

}  // namespace
