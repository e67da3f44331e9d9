// Road 5, the settings: the library's settings button, every row of the screen (its switch turned
// over, its page opened, its alert or program), the Advanced page and back, the screen closed;
// with the mouse, and with the keyboard alone. Each ends on the library on top and the settings
// file on disk holding what was turned.
#include "tests/roads/support/Road.h"

#include "app/SettingsView.h"
#include "app/SettingsViewController.h"
#include "platform/sensors/LocationUtility.h"
#include "ui/Screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using roads::Road;

// The switches the road turns over, by the name the settings file gives them.
const char* const kSwitched[] = {"resetOnNewImage", "useGeotagging", "useCustomAlbum", "saveOriginal"};

// The settings screen on top (null when another screen is).
app::SettingsViewController* settingsScreen(const Road& road) {
    return dynamic_cast<app::SettingsViewController*>(road.topScreen());
}

// The settings screen's busy sign turns for as long as the screen shows, so the road waits for the
// screen stack's transition (Road::waitForScreens) and each page's own end rather than for every
// animation to stop.

bool settingsOnTop(const Road& road) {
    app::SettingsViewController* screen = settingsScreen(road);
    return screen && screen->isVisible() && road.topScreen() == screen;
}

// The Advanced page over the root page, once it has slid in.
app::SettingsView* advancedPage(const Road& road) {
    app::SettingsViewController* screen = settingsScreen(road);
    if (!screen) return nullptr;
    for (QWidget* child : screen->settingsView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* page = dynamic_cast<app::SettingsView*>(child);
            page && page->isVisible() && page->pos().x() == 0)
            return page;
    return nullptr;
}

// The shown alert (a dialog of its own, over the window).
QMessageBox* shownAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// The settings as the file on disk holds them.
QJsonObject storedSettings(const Road& road) {
    QFile file(QString::fromStdString((road.home() / "config" / "quillora" / "settings.json").string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("MoxelAppSettings"))
        .toObject();
}

// What a row shows: the title on its line (the nearest title at or above the row's middle, on
// the same page; a button row is a tap target laid over its title).
QString rowTitle(QWidget* row) {
    QWidget* page = row->parentWidget();
    while (page && !dynamic_cast<app::SettingsView*>(page)) page = page->parentWidget();
    if (!page) return {};
    const int middle = row->mapToGlobal(row->rect().center()).y();
    QLabel* best = nullptr;
    int bestTop = 0;
    for (auto* label : page->findChildren<QLabel*>(QStringLiteral("title"))) {
        if (!label->isVisibleTo(page) || label->text().isEmpty()) continue;
        const int top = label->mapToGlobal(QPoint()).y();
        if (top <= middle && (!best || top > bestTop)) {
            best = label;
            bestTop = top;
        }
    }
    return best ? best->text() : QString();
}

// The desktop's location service, standing in for the real one: whether the app has it
// updating the position (what "Geotagging" turns on and off).
class StandInLocation : public platform::sensors::LocationBackend {
public:
    bool servicesEnabled() const override { return true; }
    platform::sensors::LocationAuthorization authorization() const override {
        return platform::sensors::LocationAuthorization::Authorized;
    }
    void startUpdatingLocation() override { updating = true; }
    void stopUpdatingLocation() override { updating = false; }
    bool updating = false;
};

struct Before {
    QJsonObject stored;
    std::size_t programStarts = 0;
    std::shared_ptr<StandInLocation> location = std::make_shared<StandInLocation>();
};

// The settings were turned as the road turned them, and said in the file; the feedback row asked
// for the mail composer; the library is back on top.
void expectTheEnd(Road& road, const Before& before) {
    EXPECT_TRUE(road.waitFor([&] {
        return !settingsOnTop(road) && road.libraryOnTop();
    })) << "top: "
        << road.topScreenName().toStdString();
    const QJsonObject stored = storedSettings(road);
    for (const char* name : kSwitched) {
        SCOPED_TRACE(name);
        const QString key = QString::fromLatin1(name);
        ASSERT_TRUE(stored.contains(key)) << "the settings file does not hold it";
        EXPECT_NE(stored.value(key).toBool(), before.stored.value(key).toBool()) << "not turned over on disk";
    }
    // What the app does follows the switches, not only the file: "Geotagging" turned on has the
    // position updating.
    EXPECT_TRUE(road.settings().useGeotagging);
    EXPECT_TRUE(before.location->updating) << "Geotagging is on and the position is not asked for";
    EXPECT_TRUE(platform::sensors::LocationUtility::sharedInstance().enabled());
    platform::sensors::LocationUtility::sharedInstance().setEnabled(false);
    platform::sensors::LocationUtility::sharedInstance().setBackend(nullptr);
    ASSERT_EQ(road.programStarts().size(), before.programStarts + 1) << "Feedback started no mail program";
    const roads::ProgramStart& mail = road.programStarts().back();
    EXPECT_EQ(mail.program, "xdg-email");
    ASSERT_EQ(mail.arguments.size(), 1u);
    EXPECT_EQ(mail.arguments[0].rfind("mailto:", 0), 0u) << mail.arguments[0];
}

// Every row's title on a page, in order, one text.
std::string titles(const QList<QWidget*>& rows) {
    QStringList list;
    for (QWidget* row : rows) list << rowTitle(row);
    return list.join(QStringLiteral(", ")).toStdString();
}

Before startOnSettings(Road& road, bool keyboard) {
    Before before;
    EXPECT_TRUE(road.waitForLibrary());
    EXPECT_TRUE(road.settle());
    // Saved once with the defaults, so that the file says what the road turns.
    road.settings().saveSettings();
    before.stored = storedSettings(road);
    before.programStarts = road.programStarts().size();
    platform::sensors::LocationUtility& location = platform::sensors::LocationUtility::sharedInstance();
    location.setBackend(before.location);
    location.setEnabled(road.settings().useGeotagging);
    EXPECT_FALSE(before.location->updating) << "Geotagging starts off";
    auto* button = road.find<QPushButton>(QStringLiteral("settings"));
    EXPECT_TRUE(button);
    if (!button) return before;
    if (keyboard) {
        EXPECT_TRUE(road.tabTo(button)) << "Tab never reaches the settings button";
        road.key(Qt::Key_Return);
    } else {
        EXPECT_TRUE(road.click(button));
    }
    EXPECT_TRUE(road.waitFor([&] { return settingsOnTop(road); }))
        << "top: " << road.topScreenName().toStdString();
    EXPECT_TRUE(road.waitForScreens());
    return before;
}

TEST(SettingsRoad, EveryRowAndTheAdvancedPageWithTheMouse) {
    Road road;
    const Before before = startOnSettings(road, false);
    ASSERT_TRUE(settingsOnTop(road));
    app::SettingsViewController* screen = settingsScreen(road);
    const QList<QWidget*> rows = screen->settingsView()->focusableRows();
    ASSERT_EQ(titles(rows), "Reset on New Image, Advanced, Rate/Review, Feedback, More Apps");

    // "Reset on New Image": its switch turns over.
    const bool reset = road.settings().resetOnNewImage;
    ASSERT_TRUE(road.click(rows[0]));
    EXPECT_TRUE(road.waitFor([&] { return road.settings().resetOnNewImage != reset; }));

    // "Rate/Review" and "More Apps": an alert that says so, closed by its button.
    for (int row : {2, 4}) {
        SCOPED_TRACE(rowTitle(rows[row]).toStdString());
        ASSERT_TRUE(road.click(rows[row]));
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(road.waitFor([&] { return (alert = shownAlert()) != nullptr; })) << "no alert";
        EXPECT_EQ(alert->text(), QStringLiteral("This is not available on this system."));
        QAbstractButton* dismiss = alert->buttons().value(0);
        ASSERT_TRUE(dismiss);
        QTest::mouseClick(dismiss, Qt::LeftButton);
        ASSERT_TRUE(road.waitFor([&] { return shownAlert() == nullptr; }));
        EXPECT_TRUE(settingsOnTop(road));
    }
    // "Feedback": the mail composer is asked for (recorded).
    ASSERT_TRUE(road.click(rows[3]));
    EXPECT_TRUE(road.waitFor([&] { return road.programStarts().size() == before.programStarts + 1; }));

    // "Advanced": the page slides in with a back button in the dismiss button's place.
    ASSERT_TRUE(road.click(rows[1]));
    app::SettingsView* advanced = nullptr;
    ASSERT_TRUE(road.waitFor([&] { return (advanced = advancedPage(road)) != nullptr; }))
        << "the page never came";
    ASSERT_TRUE(road.waitForScreens());
    auto* back = screen->findChild<QPushButton*>(QStringLiteral("back"));
    ASSERT_TRUE(back && back->isVisible());
    auto* dismiss = screen->findChild<QPushButton*>(QStringLiteral("dismiss"));
    ASSERT_TRUE(dismiss);
    EXPECT_FALSE(dismiss->isVisible());
    const QList<QWidget*> switches = advanced->focusableRows();
    ASSERT_EQ(titles(switches), "Geotagging, App Album, Save Original");
    bool* values[] = {&road.settings().useGeotagging, &road.settings().useCustomAlbum,
                      &road.settings().saveOriginal};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rowTitle(switches[i]).toStdString());
        const bool was = *values[i];
        ASSERT_TRUE(road.click(switches[i]));
        EXPECT_TRUE(road.waitFor([&] { return *values[i] != was; }));
    }
    // The renderer's line names the driver the looks are drawn on.
    auto* renderer = advanced->findChild<QWidget*>(QStringLiteral("renderer"));
    ASSERT_TRUE(renderer && renderer->isVisible());
    EXPECT_FALSE(rowTitle(renderer).isEmpty());

    // Back: the root page again, its dismiss button in place; the dismiss button closes the screen.
    QPointer<app::SettingsView> page(advanced);
    ASSERT_TRUE(road.click(back));
    ASSERT_TRUE(road.waitFor([&] { return !page; })) << "Back left the Advanced page open";
    ASSERT_TRUE(road.waitForScreens());
    EXPECT_TRUE(dismiss->isVisible());
    EXPECT_TRUE(settingsOnTop(road));
    ASSERT_TRUE(road.click(dismiss));
    expectTheEnd(road, before);
}

TEST(SettingsRoad, EveryRowAndTheAdvancedPageWithTheKeyboardAlone) {
    Road road;
    const Before before = startOnSettings(road, true);
    ASSERT_TRUE(settingsOnTop(road));
    app::SettingsViewController* screen = settingsScreen(road);
    const QList<QWidget*> rows = screen->settingsView()->focusableRows();
    ASSERT_EQ(rows.size(), 5);

    // Tab to the first row; Space turns "Reset on New Image" over.
    ASSERT_TRUE(road.tabTo(rows[0])) << "Tab never reaches the first row";
    const bool reset = road.settings().resetOnNewImage;
    road.key(Qt::Key_Space);
    EXPECT_TRUE(road.waitFor([&] { return road.settings().resetOnNewImage != reset; }));

    // Down to "Advanced", Enter: the page, whose switches Space and Enter turn over.
    road.key(Qt::Key_Down);
    ASSERT_EQ(road.focus(), rows[1]);
    road.key(Qt::Key_Return);
    app::SettingsView* advanced = nullptr;
    ASSERT_TRUE(road.waitFor([&] { return (advanced = advancedPage(road)) != nullptr; }))
        << "the page never came";
    ASSERT_TRUE(road.waitForScreens());
    const QList<QWidget*> switches = advanced->focusableRows();
    ASSERT_EQ(switches.size(), 3);
    ASSERT_TRUE(road.tabTo(switches[0])) << "Tab never reaches the Advanced page";
    bool* values[] = {&road.settings().useGeotagging, &road.settings().useCustomAlbum,
                      &road.settings().saveOriginal};
    const Qt::Key presses[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Space};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rowTitle(switches[i]).toStdString());
        if (i > 0) road.key(Qt::Key_Down);
        ASSERT_EQ(road.focus(), switches[i]);
        const bool was = *values[i];
        road.key(presses[i]);
        EXPECT_TRUE(road.waitFor([&] { return *values[i] != was; }));
    }

    // Esc: back to the root page (not out of the settings), on the row that opened the page.
    QPointer<app::SettingsView> page(advanced);
    road.key(Qt::Key_Escape);
    ASSERT_TRUE(road.waitFor([&] { return !page; })) << "Esc left the Advanced page open";
    ASSERT_TRUE(road.waitForScreens());
    EXPECT_TRUE(settingsOnTop(road));
    EXPECT_EQ(road.focus(), rows[1]);

    // Down to "Rate/Review", Enter: the alert, which Esc closes; Down to "Feedback", Enter: the
    // mail composer; Down to "More Apps", Enter: the alert again.
    for (int row : {2, 3, 4}) {
        SCOPED_TRACE(rowTitle(rows[row]).toStdString());
        road.key(Qt::Key_Down);
        ASSERT_EQ(road.focus(), rows[row]);
        road.key(Qt::Key_Return);
        if (row == 3) {
            EXPECT_TRUE(
                road.waitFor([&] { return road.programStarts().size() == before.programStarts + 1; }));
            continue;
        }
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(road.waitFor([&] { return (alert = shownAlert()) != nullptr; })) << "no alert";
        EXPECT_EQ(alert->text(), QStringLiteral("This is not available on this system."));
        ASSERT_TRUE(road.waitFor([&] { return QApplication::activeWindow() == alert; }));
        QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(road.waitFor([&] { return shownAlert() == nullptr; })) << "Esc left the alert open";
        // The window system gives the window back its activation when the dialog goes (the
        // offscreen platform has no window manager to do it).
        QApplication::setActiveWindow(&road.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&road.window()));
        EXPECT_TRUE(settingsOnTop(road));
    }

    // Esc closes the screen.
    road.key(Qt::Key_Escape);
    expectTheEnd(road, before);
}

}  // namespace
