// The program's application object and its interface sounds: while interaction is ignored, clicks,
// keys and the wheel do not reach its widgets (and do again when every begin has had its end); the
// sound player is made by the first sound asked for once the setting is on, however it stood at
// start-up.
#include "app/DesktopApplication.h"
#include "foundation/AppSounds.h"
#include "media/ProgramLauncher.h"
#include "tests/app/support/AppTestSupport.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

#include <gtest/gtest.h>

namespace {

using foundation::ApplicationUtility;

TEST(DesktopApplication, IgnoredInteractionReachesNoWidgetUntilEveryBeginHasEnded) {
    app::installDesktopApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Go"));
    auto* text = new QLineEdit;
    auto* spin = new QSpinBox;
    layout->addWidget(button);
    layout->addWidget(text);
    layout->addWidget(spin);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    text->setFocus();
    auto wheel = [&] {
        const QPointF at(spin->width() / 2.0, spin->height() / 2.0);
        QWheelEvent event(at, spin->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &event);
    };
    // Each step: what the user does, then whether it arrived.
    auto tryAll = [&](const char* when, bool arrives) {
        SCOPED_TRACE(when);
        const int before = clicks;
        const QString typed = text->text();
        const int value = spin->value();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(text, Qt::Key_A);
        wheel();
        EXPECT_EQ(clicks - before, arrives ? 1 : 0);
        EXPECT_EQ(text->text().size() - typed.size(), arrives ? 1 : 0);
        EXPECT_EQ(spin->value() != value, arrives);
        EXPECT_FALSE(button->isDown());
    };
    tryAll("at first", true);
    ApplicationUtility::beginIgnoringInteractionEvents();
    ApplicationUtility::beginIgnoringInteractionEvents();
    tryAll("while ignoring", false);
    ApplicationUtility::endIgnoringInteractionEvents();
    tryAll("one end still owed", false);
    ApplicationUtility::endIgnoringInteractionEvents();
    tryAll("after the last end", true);
    // A press made before the pause ends with its release during it: the button is not left down.
    QTest::mousePress(button, Qt::LeftButton);
    ApplicationUtility::beginIgnoringInteractionEvents();
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(button->isDown());
    ApplicationUtility::endIgnoringInteractionEvents();
    ApplicationUtility::setApplication(nullptr);
}

TEST(DesktopApplication, WhileInteractionIsIgnoredOnlyTheApplicationWideKeysAct) {
    // Quit and Close Window (application-wide) act on their keys while input is held back; an
    // action of a window or a widget (a screen's own key) does not, and does again afterwards.
    app::installDesktopApplication();
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* name;
        Qt::ShortcutContext context;
        bool actsWhileIgnored;
    };
    const Case cases[] = {
        {"application-wide", Qt::ApplicationShortcut, true},
        {"the window's", Qt::WindowShortcut, false},
        {"a widget's", Qt::WidgetWithChildrenShortcut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction action(&window);
        action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        action.setShortcutContext(c.context);
        window.addAction(&action);
        int triggered = 0;
        QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
        auto press = [&] {
            QShortcutEvent event(action.shortcut(), 0);
            QApplication::sendEvent(&action, &event);
        };
        ApplicationUtility::beginIgnoringInteractionEvents();
        press();
        ApplicationUtility::endIgnoringInteractionEvents();
        EXPECT_EQ(triggered, c.actsWhileIgnored ? 1 : 0);
        press();
        EXPECT_EQ(triggered, c.actsWhileIgnored ? 2 : 1) << "the key does nothing once input is taken again";
        window.removeAction(&action);
    }
    ApplicationUtility::setApplication(nullptr);
}

TEST(DesktopApplication, SoundsSwitchedOnAfterStartUpArePlayed) {
    bool useSounds = false;  // off at start-up
    foundation::AppSounds::setUseSoundsSetting([&useSounds] { return useSounds; });
    foundation::SoundUtility::sharedInstance().setBackend(nullptr);
    app::installInterfaceSounds();
    const std::string click = "clickHighNew";
    foundation::AppSounds::playSound(foundation::Sound::Confirm);
    EXPECT_FALSE(foundation::SoundUtility::sharedInstance().isLoaded(click));
    useSounds = true;  // switched on in the settings
    foundation::AppSounds::playSound(foundation::Sound::Confirm);
    EXPECT_TRUE(foundation::SoundUtility::sharedInstance().isLoaded(click));
    foundation::AppSounds::setUseSoundsSetting(nullptr);
    foundation::SoundUtility::sharedInstance().setBackendMaker(nullptr);
    foundation::SoundUtility::sharedInstance().setBackend(nullptr);
}

TEST(DesktopApplication, AWatchedProgramTellsHowItEndedWithoutTheEventLoopWaiting) {
    apptest::StandInPrograms programs;
    programs.add(QStringLiteral("quillora-ends-well"), "exit 0");
    programs.add(QStringLiteral("quillora-finds-nothing"), "exit 3");
    programs.add(QStringLiteral("quillora-is-killed"), "kill -KILL $$");
    using media::ProgramOutcome;
    struct Case {
        const char* program;
        ProgramOutcome outcome;
    } cases[] = {
        {"quillora-ends-well", ProgramOutcome::Succeeded},
        {"quillora-finds-nothing", ProgramOutcome::Failed},
        {"quillora-is-killed", ProgramOutcome::Failed},
        {"quillora-not-installed", ProgramOutcome::NotStarted},
    };
    media::SystemProgramLauncher launcher;
    QObject context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::optional<ProgramOutcome> outcome;
        launcher.launchWatched(c.program, {"an argument"}, &context, [&](ProgramOutcome o) { outcome = o; });
        ASSERT_TRUE(apptest::waitFor([&] { return outcome.has_value(); }, 20000));
        EXPECT_EQ(*outcome, c.outcome);
    }
}

TEST(DesktopApplication, AMailAddressIsOpenedOnlyWhenTheMailComposerEndsWell) {
    // xdg-email that finds no mail program ends with status 3: the address was not opened, and
    // xdg-open is asked only when xdg-email is not there at all.
    app::installDesktopApplication();
    media::setProgramLauncher(nullptr);
    struct Case {
        const char* what;
        QByteArray email;  // empty: not installed
        QByteArray open;
        bool opened;
    } cases[] = {
        {"the composer ends well", "exit 0", "exit 5", true},
        {"the composer finds no mail program", "exit 3", "exit 0", false},
        {"no composer, the opener ends well", "", "exit 0", true},
        {"no composer, the opener fails", "", "exit 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::StandInPrograms programs;
        if (!c.email.isEmpty()) programs.add(QStringLiteral("xdg-email"), c.email);
        programs.add(QStringLiteral("xdg-open"), c.open);
        std::optional<bool> opened;
        ApplicationUtility::openURLWithCompletion("mailto:someone@example.org", [&](bool o) { opened = o; });
        ASSERT_TRUE(apptest::waitFor([&] { return opened.has_value(); }, 20000));
        EXPECT_EQ(*opened, c.opened);
    }
    ApplicationUtility::setApplication(nullptr);
}

}  // namespace
