#include "app/SingleInstance.h"

#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace app {

namespace {

// Version 2 escapes each line's value (any path fits); version 1 carried the values as they were.
constexpr const char* kGreeting = "quillora-requests 2";
constexpr const char* kGreetingUnescaped = "quillora-requests 1";
// A part ends with "more" when others follow it on the same connection, with "end" when it is the
// last; each is answered "ok" once read. An earlier program reads a message of one part, so the
// requests go in one part whenever they fit in kPartSize.
constexpr const char* kMoreLine = "more";
constexpr const char* kEndLine = "end";
constexpr qint64 kPartSize = 64 * 1024;
// What one part may hold: one request of the longest argument a program can be given (128 KiB,
// every byte escaped into two) with room to spare.
constexpr qint64 kMaxPart = 512 * 1024;
constexpr int kReadTimeoutMs = 3000;

// The peer's user, from the kernel; -1 when it cannot be told.
long peerUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), name_(serverName.isEmpty() ? defaultServerName() : std::move(serverName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return QStringLiteral("quillora-%1").arg(static_cast<long>(getuid()));
    return folder + QStringLiteral("/quillora.socket");
}

SingleInstance::Handover SingleInstance::handOver(const std::vector<LaunchRequest>& requests, int timeoutMs,
                                                  QString* reason) const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return Handover::NobodyRunning;
    // Someone is there from here on: whatever goes wrong, the requests were not taken, and this
    // start must not open a window of its own beside the running one.
    auto notTaken = [&](const QString& why) {
        if (reason) *reason = why;
        return Handover::NotTaken;
    };
    std::vector<QByteArray> parts;
    const QByteArray greeting = QByteArray(kGreeting) + '\n';
    constexpr qsizetype kLastLine = 5;  // "more\n" or "end\n"
    QByteArray part = greeting;
    qsizetype lines = 0;
    for (const LaunchRequest& request : requests) {
        const QByteArray line = request.toLine() + '\n';
        if (greeting.size() + line.size() + kLastLine > kMaxPart)
            return notTaken(QStringLiteral("a request is longer than %1 bytes")
                                .arg(kMaxPart - greeting.size() - kLastLine));
        if (lines > 0 && part.size() + line.size() + kLastLine > kPartSize) {
            parts.push_back(part + kMoreLine + '\n');
            part = greeting;
            lines = 0;
        }
        part += line;
        ++lines;
    }
    parts.push_back(part + kEndLine + '\n');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        socket.write(parts[i]);
        if (!socket.waitForBytesWritten(timeoutMs))
            return notTaken(
                QStringLiteral("the running program stopped reading (%1)").arg(socket.errorString()));
        // The running program answers "ok" once it has read the part.
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(timeoutMs))
                return notTaken(
                    QStringLiteral("the running program did not answer (%1)").arg(socket.errorString()));
        if (socket.readLine().trimmed() != "ok")
            return notTaken(
                QStringLiteral("the running program refused part %1 of %2").arg(i + 1).arg(parts.size()));
    }
    return Handover::Delivered;
}

bool SingleInstance::listen() {
    // Someone answers there: not ours to take. Nobody answers: whatever is left at the name
    // (a socket of a program that died) is removed first.
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(500)) return false;
    }
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

void SingleInstance::serve() {
    while (QLocalSocket* raw = server_.nextPendingConnection()) {
        QPointer<QLocalSocket> socket(raw);
        connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        if (peerUser(raw->socketDescriptor()) != static_cast<long>(getuid())) {
            raw->abort();
            raw->deleteLater();
            continue;
        }
        // A peer that stops halfway is dropped when a part takes longer than the time-out.
        auto* timeout = new QTimer(raw);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, raw, [socket] {
            if (socket) socket->abort();
        });
        timeout->start(kReadTimeoutMs);
        auto buffer = std::make_shared<QByteArray>();
        auto received = std::make_shared<std::vector<LaunchRequest>>();
        connect(raw, &QLocalSocket::readyRead, this, [this, socket, buffer, received, timeout] {
            if (!socket) return;
            *buffer += socket->readAll();
            if (buffer->size() > kMaxPart + 8) {
                socket->abort();
                return;
            }
            const bool last = buffer->endsWith(QByteArray("\n") + kEndLine + '\n');
            if (!last && !buffer->endsWith(QByteArray("\n") + kMoreLine + '\n')) return;
            const QList<QByteArray> lines = buffer->split('\n');
            if (lines.isEmpty() || (lines.front() != kGreeting && lines.front() != kGreetingUnescaped)) {
                socket->abort();
                return;
            }
            const bool escaped = lines.front() == kGreeting;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                if (lines[i] == kEndLine || lines[i] == kMoreLine) break;
                if (auto request = LaunchRequest::fromLine(lines[i], escaped)) received->push_back(*request);
            }
            buffer->clear();
            socket->write("ok\n");
            socket->flush();
            timeout->start(kReadTimeoutMs);
            if (!last) return;
            const std::vector<LaunchRequest> requests = std::move(*received);
            received->clear();
            emit requestsReceived(requests);
        });
    }
}

}  // namespace app
