#include "app/LaunchRequests.h"

#include <QFile>

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <system_error>

namespace app {

namespace {

QByteArray escaped(const QByteArray& value) {
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

QByteArray unescaped(const QByteArray& value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const char next = value[++i];
        if (next == 'n') out += '\n';
        else if (next == 'r') out += '\r';
        else if (next == '\\') out += '\\';
        else out += QByteArray(1, '\\') + next;  // not an escape of ours: kept as it was
    }
    return out;
}

// The path made absolute against the folder and cleaned ("." and ".." resolved, no trailing
// slash), all in bytes.
QByteArray absolutePath(const QByteArray& argument, const std::filesystem::path& folder) {
    std::filesystem::path path(argument.toStdString());
    if (path.is_relative()) path = folder / path;
    std::string clean = path.lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return QByteArray::fromStdString(clean);
}

bool isThere(const QByteArray& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path.toStdString(), error));
}

}  // namespace

QByteArray LaunchRequest::toLine() const {
    const char* name = kind == Kind::File ? "file" : kind == Kind::Url ? "url" : "shortcut";
    return QByteArray(name) + '\t' + escaped(value);
}

std::optional<LaunchRequest> LaunchRequest::fromLine(const QByteArray& line, bool escapedValue) {
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0 || tab + 1 >= line.size()) return std::nullopt;
    const QByteArray name = line.left(tab);
    LaunchRequest request;
    request.value = escapedValue ? unescaped(line.mid(tab + 1)) : line.mid(tab + 1);
    if (name == "file") {
        // A running program takes only absolute paths: the sender's working folder is not its own.
        if (!request.value.startsWith('/')) return std::nullopt;
        request.kind = Kind::File;
    } else if (name == "url") {
        request.kind = Kind::Url;
    } else if (name == "shortcut") {
        request.kind = Kind::Shortcut;
    } else {
        return std::nullopt;
    }
    return request;
}

CommandLine parseCommandLine(const std::vector<QByteArray>& arguments, const std::filesystem::path& workingDirectory) {
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            result.help = true;
        } else if (argument == "--version") {
            result.version = true;
        } else if (argument.startsWith("--shortcut=")) {
            result.requests.push_back({LaunchRequest::Kind::Shortcut, argument.mid(11)});
        } else if (argument == "--shortcut" && i + 1 < arguments.size()) {
            result.requests.push_back({LaunchRequest::Kind::Shortcut, arguments[++i]});
        } else if (argument.startsWith("--")) {
            result.ignored.push_back({argument, QStringLiteral("not an option of quillora")});
        } else {
            const QByteArray path = absolutePath(argument, workingDirectory);
            const QUrl url(QString::fromUtf8(argument), QUrl::StrictMode);
            const bool hasScheme = url.isValid() && url.scheme().size() > 1;
            if (hasScheme && url.scheme().compare(kUrlScheme, Qt::CaseInsensitive) == 0) {
                result.requests.push_back({LaunchRequest::Kind::Url, argument});
            } else if (isThere(path)) {
                // A colon makes no URL of a file that is there.
                result.requests.push_back({LaunchRequest::Kind::File, path});
            } else if (hasScheme && url.isLocalFile()) {
                result.requests.push_back({LaunchRequest::Kind::File, absolutePath(localFileBytes(url), workingDirectory)});
            } else if (hasScheme && argument.contains("://")) {
                result.ignored.push_back(
                    {argument, QStringLiteral("no such file, and only files and quillora: URLs can be opened")});
            } else {
                result.requests.push_back({LaunchRequest::Kind::File, path});
            }
        }
    }
    return result;
}

QByteArray localFileBytes(const QUrl& url) {
    // The path as sent, percent-escapes and all, decoded to its bytes: "%FF" is the byte 0xFF.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

namespace {

// The first line of a small file of the kernel's, without its line end; empty when it cannot be
// read or holds what no field of ours may (a tab, a line end).
QByteArray kernelLine(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    const QByteArray line = file.read(128).split('\n').front().trimmed();
    return line.contains('\t') || line.contains('\r') ? QByteArray() : line;
}

QByteArray timeNamespaceOfThisProcess() {
    char target[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/time", target, sizeof target - 1);
    if (length <= 0) return {};
    const QByteArray name(target, length);
    return name.contains('\t') || name.contains('\n') || name.contains('\r') ? QByteArray() : name;
}

}  // namespace

quint64 bootClockNanoseconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0 || now.tv_sec < 0) return 0;
    return static_cast<quint64>(now.tv_sec) * 1'000'000'000ull + static_cast<quint64>(now.tv_nsec);
}

quint64 launchedAtMoment(const QByteArray& said, qint64 pid, const QByteArray& boot, quint64 enteredAt) {
    const QList<QByteArray> fields = said.split(':');
    if (fields.size() != 3 || boot.isEmpty() || fields[2] != boot) return 0;
    const auto whole = [](const QByteArray& digits, auto& value) {
        const char* end = digits.constData() + digits.size();
        const auto [at, error] = std::from_chars(digits.constData(), end, value);
        return !digits.isEmpty() && error == std::errc() && at == end;
    };
    quint64 nanoseconds = 0;
    qint64 saidPid = 0;
    if (!whole(fields[0], nanoseconds) || !whole(fields[1], saidPid)) return 0;
    return saidPid == pid && nanoseconds != 0 && nanoseconds <= enteredAt ? nanoseconds : 0;
}

quint64 startMomentOfThisProcess(quint64 enteredAt) {
    const QByteArray said = qgetenv(kLaunchedAtVariable);
    ::unsetenv(kLaunchedAtVariable);
    if (said.isEmpty() || enteredAt == 0) return enteredAt;
    const quint64 launched = launchedAtMoment(said, ::getpid(), kernelLine("/proc/sys/kernel/random/boot_id"), enteredAt);
    return launched != 0 ? launched : enteredAt;
}

StartMoment StartMoment::at(quint64 nanoseconds) {
    return StartMoment{nanoseconds, kernelLine("/proc/sys/kernel/random/boot_id"), timeNamespaceOfThisProcess()};
}

StartMoment StartMoment::now() { return at(bootClockNanoseconds()); }

QByteArray StartMoment::toLine() const {
    if (nanoseconds == 0) return {};
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, nanoseconds);
    return QByteArray("made\t") + QByteArray(digits, written.ptr - digits) + '\t' + boot + '\t' + timeNamespace;
}

std::optional<StartMoment> StartMoment::fromLine(const QByteArray& line) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 4 || fields[0] != "made") return std::nullopt;
    StartMoment moment;
    const QByteArray& digits = fields[1];
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), moment.nanoseconds);
    if (error != std::errc() || end != digits.constData() + digits.size() || moment.nanoseconds == 0)
        return std::nullopt;
    moment.boot = fields[2];
    moment.timeNamespace = fields[3];
    return moment;
}

quint64 trustedStartMoment(const StartMoment& said, const StartMoment& here) {
    // Another boot's or another time namespace's clock counts from another origin (a namespace
    // may be set forward or back by any amount): no comparison with ours means anything.
    if (said.nanoseconds == 0 || here.nanoseconds == 0 || here.boot.isEmpty() || said.boot != here.boot ||
        said.timeNamespace != here.timeNamespace)
        return 0;
    // A start is made before its part reaches us: one ahead of our clock says what cannot be. One
    // made long before (held between its entry and its hand-over: stopped in a terminal, in a
    // debugger, over a suspend) keeps its place: it was made before the starts made since.
    if (said.nanoseconds > here.nanoseconds) return 0;
    return said.nanoseconds;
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
