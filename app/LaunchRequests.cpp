#include "app/LaunchRequests.h"

#include <QDir>
#include <QFileInfo>

namespace app {

QString LaunchRequest::toLine() const {
    const char* name = kind == Kind::File ? "file" : kind == Kind::Url ? "url" : "shortcut";
    QString clean = value;
    clean.remove(QLatin1Char('\n'));
    clean.remove(QLatin1Char('\r'));
    return QString::fromLatin1(name) + QLatin1Char('\t') + clean;
}

std::optional<LaunchRequest> LaunchRequest::fromLine(const QString& line) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab <= 0 || tab + 1 >= line.size()) return std::nullopt;
    const QString name = line.left(tab);
    LaunchRequest request;
    request.value = line.mid(tab + 1);
    if (name == QLatin1String("file")) {
        // A running program takes only absolute paths: the sender's working folder is not its own.
        if (!QDir::isAbsolutePath(request.value)) return std::nullopt;
        request.kind = Kind::File;
    } else if (name == QLatin1String("url")) {
        request.kind = Kind::Url;
    } else if (name == QLatin1String("shortcut")) {
        request.kind = Kind::Shortcut;
    } else {
        return std::nullopt;
    }
    return request;
}

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    CommandLine result;
    const QDir base(workingDirectory);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.help = true;
        } else if (argument.startsWith(QLatin1String("--shortcut="))) {
            result.requests.push_back({LaunchRequest::Kind::Shortcut, argument.mid(11)});
        } else if (argument == QLatin1String("--shortcut") && i + 1 < arguments.size()) {
            result.requests.push_back({LaunchRequest::Kind::Shortcut, arguments[++i]});
        } else if (argument.startsWith(QLatin1String("--"))) {
            result.ignored.push_back({argument, QStringLiteral("not an option of quillora")});
        } else {
            const QString path = QDir::cleanPath(base.absoluteFilePath(argument));
            const QUrl url(argument, QUrl::StrictMode);
            const bool hasScheme = url.isValid() && url.scheme().size() > 1;
            if (hasScheme && url.scheme().compare(kUrlScheme, Qt::CaseInsensitive) == 0) {
                result.requests.push_back({LaunchRequest::Kind::Url, argument});
            } else if (QFileInfo::exists(path)) {
                // A colon makes no URL of a file that is there.
                result.requests.push_back({LaunchRequest::Kind::File, path});
            } else if (hasScheme && url.isLocalFile()) {
                result.requests.push_back(
                    {LaunchRequest::Kind::File, QDir::cleanPath(base.absoluteFilePath(url.toLocalFile()))});
            } else if (hasScheme && argument.contains(QLatin1String("://"))) {
                result.ignored.push_back(
                    {argument, QStringLiteral("no such file, and only files and quillora: URLs can be opened")});
            } else {
                result.requests.push_back({LaunchRequest::Kind::File, path});
            }
        }
    }
    return result;
}

QString missingDisplayMessage() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return QStringLiteral(
        "quillora: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it under Xvfb with "
        "xvfb-run -s \"-screen 0 1280x800x24\" ./run [PHOTO]");
}

}  // namespace app
