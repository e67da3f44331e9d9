#include "app/DesktopApplication.h"

#include "foundation/AppSounds.h"
#include "media/ProgramLauncher.h"
#include "ui/SoundPlayer.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QString>

namespace app {

DesktopApplication::DesktopApplication() : ignored_(foundation::ApplicationUtility::isIgnoringInteractionEvents()) {
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

DesktopApplication::~DesktopApplication() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void DesktopApplication::setInteractionEventsIgnored(bool ignored) { ignored_.store(ignored); }

bool DesktopApplication::canOpenURL(const std::string& url) { return media::programLauncher()->canOpenURL(url); }

bool DesktopApplication::openURL(const std::string& url) {
    const std::shared_ptr<media::ProgramLauncher> launcher = media::programLauncher();
    // An address without a known scheme (one starting with "-" among them) is never handed on,
    // so it cannot become an option of the opener.
    if (!launcher->canOpenURL(url)) return false;
    const bool mail = QString::fromStdString(url).startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (mail && launcher->launch("xdg-email", {url})) return true;
    return launcher->launch("xdg-open", {url});
}

void DesktopApplication::openURLWithCompletion(const std::string& url, std::function<void(bool)> completion) {
    if (!completion) completion = [](bool) {};
    const std::shared_ptr<media::ProgramLauncher> launcher = media::programLauncher();
    if (!launcher->canOpenURL(url)) return completion(false);
    // xdg-open when the mail composer is not there; what the one started says is the answer.
    auto byOpener = [launcher, url, completion, self = QPointer<QObject>(this)] {
        if (!self) return;
        launcher->launchWatched("xdg-open", {url}, self,
                                [completion](media::ProgramOutcome outcome) {
                                    completion(outcome == media::ProgramOutcome::Succeeded);
                                });
    };
    if (!QString::fromStdString(url).startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return byOpener();
    launcher->launchWatched("xdg-email", {url}, this, [completion, byOpener](media::ProgramOutcome outcome) {
        if (outcome == media::ProgramOutcome::NotStarted) return byOpener();
        completion(outcome == media::ProgramOutcome::Succeeded);
    });
}

bool DesktopApplication::eventFilter(QObject* watched, QEvent* event) {
    if (!ignored_.load()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    // What starts an interaction is dropped. Releases, moves and the ends of touches still arrive,
    // so that a press made before the pause does not leave a button held down.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Shortcut:
        // The window's own keys, Quit and Close Window (the program's only application-wide
        // actions), end the program: one busy with a picture, as after a burst of starts, still
        // quits on them.
        if (auto* action = qobject_cast<QAction*>(watched); action && action->shortcutContext() == Qt::ApplicationShortcut)
            return QObject::eventFilter(watched, event);
        return true;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::ContextMenu:
    case QEvent::NativeGesture:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

std::shared_ptr<DesktopApplication> installDesktopApplication() {
    auto application = std::make_shared<DesktopApplication>();
    foundation::ApplicationUtility::setApplication(application);
    return application;
}

void installInterfaceSounds(const std::filesystem::path& soundFolder) {
    foundation::SoundUtility::sharedInstance().setBackendMaker(
        [soundFolder] { return std::make_shared<ui::QtSoundBackend>(soundFolder); });
}

}  // namespace app
