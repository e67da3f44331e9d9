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
constexpr qint64 kMaxMessage = 64 * 1024;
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

bool SingleInstance::sendToRunningInstance(const std::vector<LaunchRequest>& requests, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message = QByteArray(kGreeting) + '\n';
    for (const LaunchRequest& request : requests) message += request.toLine() + '\n';
    if (message.size() > kMaxMessage) return false;
    socket.write(message);
    socket.write("end\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running program answers "ok" once it has read everything.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine().trimmed() == "ok";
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
        // A peer that stops halfway is dropped after the time-out.
        QTimer::singleShot(kReadTimeoutMs, raw, [socket] {
            if (socket) socket->abort();
        });
        auto buffer = std::make_shared<QByteArray>();
        connect(raw, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            if (!socket) return;
            *buffer += socket->readAll();
            if (buffer->size() > kMaxMessage + 8) {
                socket->abort();
                return;
            }
            if (!buffer->endsWith("\nend\n")) return;
            const QList<QByteArray> lines = buffer->split('\n');
            if (lines.isEmpty() || (lines.front() != kGreeting && lines.front() != kGreetingUnescaped)) {
                socket->abort();
                return;
            }
            const bool escaped = lines.front() == kGreeting;
            std::vector<LaunchRequest> requests;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                if (lines[i] == "end") break;
                if (auto request = LaunchRequest::fromLine(lines[i], escaped)) requests.push_back(*request);
            }
            buffer->clear();
            socket->write("ok\n");
            socket->flush();
            emit requestsReceived(requests);
        });
    }
}

}  // namespace app
