#include "media/ProgramLauncher.h"

#include <cctype>
#include <mutex>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace media {

namespace {

std::mutex& launcherMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ProgramLauncher>& currentLauncher() {
    static std::shared_ptr<ProgramLauncher> launcher = std::make_shared<SystemProgramLauncher>();
    return launcher;
}

bool hasScheme(const std::string& url, const char* scheme) {
    const std::string prefix = std::string(scheme) + ":";
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

bool ProgramLauncher::canOpenURL(const std::string& url) const {
    // What xdg-open hands to the desktop: files, web pages and mail addresses.
    return hasScheme(url, "file") || hasScheme(url, "http") || hasScheme(url, "https") || hasScheme(url, "mailto");
}

bool SystemProgramLauncher::launch(const std::string& program, const std::vector<std::string>& arguments) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (path.isEmpty()) return false;
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    return QProcess::startDetached(path, list);
}

std::shared_ptr<ProgramLauncher> programLauncher() {
    std::lock_guard lock(launcherMutex());
    return currentLauncher();
}

void setProgramLauncher(std::shared_ptr<ProgramLauncher> launcher) {
    std::lock_guard lock(launcherMutex());
    currentLauncher() = launcher ? std::move(launcher) : std::make_shared<SystemProgramLauncher>();
}

}  // namespace media
