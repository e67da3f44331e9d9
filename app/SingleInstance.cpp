#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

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
// The line of the first part that says when the start was made is StartMoment's ("made<TAB>...").
// Earlier programs sent "started<TAB>ticks", the start time of the process, which an exec keeps:
// that line is passed over, and such a start taken in the order it arrives.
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

// Whether a whole part has arrived on a connection that waits (one longer than a part may be is
// read too, and refused there).
bool partArrived(QLocalSocket& socket) {
    if (socket.bytesAvailable() > kMaxPart) return true;
    const QByteArray arrived = socket.peek(socket.bytesAvailable());
    return arrived.endsWith(QByteArray("\n") + kEndLine + '\n') || arrived.endsWith(QByteArray("\n") + kMoreLine + '\n');
}

// Whether what has arrived on a connection whose part has arrived is all it sends: its first part
// is its last (or it is refused at once for a part too long).
bool onePart(QLocalSocket& socket) {
    if (socket.bytesAvailable() > kMaxPart) return true;
    return socket.peek(socket.bytesAvailable()).endsWith(QByteArray("\n") + kEndLine + '\n');
}

}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), name_(serverName.isEmpty() ? defaultServerName() : std::move(serverName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
    turnOver_.setSingleShot(true);
    connect(&turnOver_, &QTimer::timeout, this, &SingleInstance::readWaiting);
}

SingleInstance::~SingleInstance() {
    endClaim();
    // The connections still open go with the server, after this object's own work has ended.
    for (QLocalSocket* socket : server_.findChildren<QLocalSocket*>()) socket->disconnect(this);
}

QString SingleInstance::defaultServerName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return QStringLiteral("quillora-%1").arg(static_cast<long>(getuid()));
    return folder + QStringLiteral("/quillora.socket");
}

SingleInstance::Handover SingleInstance::handOver(const std::vector<LaunchRequest>& requests, int timeoutMs,
                                                  QString* reason, const StartMoment& started) const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return Handover::NobodyRunning;
    return deliver(socket, requests, timeoutMs, reason, started);
}

QString SingleInstance::claimFile() const {
    // A bare name's socket is made in the temporary folder.
    const QString socket =
        name_.startsWith(QLatin1Char('/')) ? name_ : QDir::tempPath() + QLatin1Char('/') + name_;
    return socket + QStringLiteral(".lock");
}

void SingleInstance::takeClaim(int timeoutMs) {
    if (claim_ >= 0) return;
    // The file is ours alone: one that is a link, or another user's (who could hold it for good),
    // is no claim of ours, and the start goes on as it would without it.
    const QByteArray path = QFile::encodeName(claimFile());
    const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        std::fprintf(
            stderr,
            "quillora: cannot claim %s (%s); a start made at the same moment may open its own window\n",
            path.constData(), std::strerror(errno));
        return;
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || status.st_uid != ::getuid() || !S_ISREG(status.st_mode)) {
        std::fprintf(stderr,
                     "quillora: cannot claim %s: it is not this user's file; a start made at the same moment "
                     "may open its own window\n",
                     path.constData());
        ::close(file);
        return;
    }
    // Another start holds it only until it listens or has handed over (a moment); one held up
    // longer (stopped, or busy on a loaded machine) is waited for no longer than a hand-over is.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::chrono::milliseconds pause{1};
    while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
            std::fprintf(stderr, "quillora: another start has held %s for %d ms; going on without it\n",
                         path.constData(), timeoutMs);
            ::close(file);
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    claim_ = file;
}

void SingleInstance::endClaim() {
    if (claim_ < 0) return;
    ::close(claim_);  // the lock goes with the file
    claim_ = -1;
}

SingleInstance::Handover SingleInstance::claimOrHandOver(const std::vector<LaunchRequest>& requests,
                                                         int timeoutMs, QString* reason,
                                                         const StartMoment& started) {
    takeClaim(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return Handover::NobodyRunning;  // the claim is kept
    // The name is the running program's: other starts need not wait for this one's hand-over.
    endClaim();
    return deliver(socket, requests, timeoutMs, reason, started);
}

SingleInstance::Handover SingleInstance::listenOrHandOver(const std::vector<LaunchRequest>& requests,
                                                          int timeoutMs, QString* reason,
                                                          const StartMoment& started) {
    // A program that took the name while this start held no claim is the running one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (listen()) return Handover::NobodyRunning;
        const Handover handed = handOver(requests, timeoutMs, reason, started);
        if (handed != Handover::NobodyRunning) return handed;
    }
    return Handover::NobodyRunning;
}

SingleInstance::Handover SingleInstance::deliver(QLocalSocket& socket,
                                                 const std::vector<LaunchRequest>& requests, int timeoutMs,
                                                 QString* reason, const StartMoment& started) const {
    // Someone is there from here on: whatever goes wrong, the requests were not taken, and this
    // start must not open a window of its own beside the running one.
    auto notTaken = [&](const QString& why) {
        if (reason) *reason = why;
        return Handover::NotTaken;
    };
    if (static_cast<qsizetype>(requests.size()) > kMaxRequests)
        return notTaken(QStringLiteral("more than %1 requests").arg(kMaxRequests));
    std::vector<QByteArray> parts;
    const QByteArray greeting = QByteArray(kGreeting) + '\n';
    constexpr qsizetype kLastLine = 5;  // "more\n" or "end\n"
    // When this start was made, so that starts reaching the running program out of the order
    // they were made in are put back in it (a program that knows no such line passes it over).
    const QByteArray said = started.toLine();
    const QByteArray first = said.isEmpty() ? greeting : greeting + said + '\n';
    QByteArray part = first;
    qsizetype lines = 0;
    for (const LaunchRequest& request : requests) {
        const QByteArray line = request.toLine() + '\n';
        if (first.size() + line.size() + kLastLine > kMaxPart)
            return notTaken(QStringLiteral("a request is longer than %1 bytes")
                                .arg(kMaxPart - first.size() - kLastLine));
        if (lines > 0 && part.size() + line.size() + kLastLine > kPartSize) {
            parts.push_back(part + kMoreLine + '\n');
            part = greeting;
            lines = 0;
        }
        part += line;
        ++lines;
    }
    parts.push_back(part + kEndLine + '\n');
    qint64 bytes = 0;
    for (const QByteArray& p : parts) bytes += p.size();
    if (parts.size() > static_cast<std::size_t>(kMaxParts) || bytes > kMaxBytes)
        return notTaken(QStringLiteral("the requests need more than %1 parts or %2 MiB")
                            .arg(kMaxParts)
                            .arg(kMaxBytes >> 20));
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

bool SingleInstance::answered() const {
    QLocalSocket probe;
    probe.connectToServer(name_);
    return probe.waitForConnected(500);
}

bool SingleInstance::listen() {
    // Someone answers there: not ours to take. Nobody answers: whatever is left at the name
    // (a socket of a program that died) is removed first.
    if (answered()) {
        endClaim();
        return false;
    }
    QLocalServer::removeServer(name_);
    const bool listening = server_.listen(name_);
    endClaim();
    return listening;
}

void SingleInstance::serve() {
    while (QLocalSocket* raw = server_.nextPendingConnection()) {
        // No connection holds more than a part before it is read.
        raw->setReadBufferSize(kMaxPart + 8);
        connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        if (peerUser(raw->socketDescriptor()) != static_cast<long>(getuid())) {
            std::fprintf(stderr, "quillora: a connection on %s was refused: it comes from another user\n",
                         qPrintable(name_));
            raw->abort();
            raw->deleteLater();
            continue;
        }
        std::erase_if(waiting_, [](const QPointer<QLocalSocket>& socket) {
            return !socket || socket->state() != QLocalSocket::ConnectedState;
        });
        if (static_cast<int>(waiting_.size()) >= kMaxConnectionsWaiting) {
            // Connections that send nothing cannot keep a start out: the oldest of those whose part
            // has not arrived makes way.
            const auto silent = std::find_if(waiting_.begin(), waiting_.end(),
                                             [](const QPointer<QLocalSocket>& socket) { return !partArrived(*socket); });
            if (silent != waiting_.end()) {
                std::fprintf(stderr,
                             "quillora: a connection on %s was refused: its part had not arrived when the %d "
                             "places of those waiting were full\n",
                             qPrintable(name_), kMaxConnectionsWaiting);
                const QPointer<QLocalSocket> evicted = *silent;
                waiting_.erase(silent);
                evicted->abort();
                if (evicted) evicted->deleteLater();
            }
        }
        if (static_cast<int>(waiting_.size()) < kMaxConnectionsWaiting) {
            wait(raw);
        } else {
            std::fprintf(stderr, "quillora: a connection on %s was refused: %d others wait already\n",
                         qPrintable(name_), kMaxConnectionsWaiting);
            raw->abort();
            raw->deleteLater();
        }
    }
    readWaiting();
}

void SingleInstance::wait(QLocalSocket* raw) {
    // A connection waits until its first part has arrived, then for its turn: one that is slow to
    // send holds no place among those read, so a start that sends its part at once is read at
    // once however many slow ones came before it. One whose part does not arrive within the
    // time-out is refused; one whose part has arrived waits for its turn however long that takes.
    waiting_.emplace_back(raw);
    auto* watch = new QObject(raw);
    watch->setObjectName(QStringLiteral("waiting"));
    connect(raw, &QLocalSocket::readyRead, watch, [this] { readWaiting(); });
    auto* timeout = new QTimer(watch);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, watch, [socket = QPointer<QLocalSocket>(raw), name = name_] {
        if (!socket || partArrived(*socket)) return;
        std::fprintf(stderr, "quillora: a connection on %s was refused: a part did not arrive in time\n",
                     qPrintable(name));
        socket->abort();
        if (socket) socket->deleteLater();
    });
    timeout->start(kReadTimeoutMs);
}

void SingleInstance::readWaiting() {
    // The ones that gave up while they waited have gone (their start said so), and so have the
    // places of those read that went.
    std::erase_if(waiting_, [](const QPointer<QLocalSocket>& socket) {
        return !socket || socket->state() != QLocalSocket::ConnectedState;
    });
    std::erase_if(reading_, [](const Turn& turn) { return !turn.socket; });
    // The first parts that have arrived are read in the order their connections came; a message of
    // one part is read whole at once (it holds no more than it has sent already).
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        QLocalSocket* next = *it;
        if (!partArrived(*next)) {
            ++it;
            continue;
        }
        if (!onePart(*next) && static_cast<int>(reading_.size()) >= kMaxConnectionsRead) {
            // Every place is taken: the longest turn, once past the part time-out, gives its place.
            const auto longest = std::max_element(reading_.begin(), reading_.end(), [](const Turn& a, const Turn& b) {
                return a.since.elapsed() < b.since.elapsed();
            });
            const qint64 held = longest->since.elapsed();
            if (held < kReadTimeoutMs) {
                if (!turnOver_.isActive()) turnOver_.start(static_cast<int>(kReadTimeoutMs - held) + 1);
                ++it;
                continue;
            }
            std::fprintf(stderr, "quillora: a connection on %s was refused: it sends too slowly while others wait\n",
                         qPrintable(name_));
            const QPointer<QLocalSocket> slow = longest->socket;
            reading_.erase(longest);
            slow->abort();
            if (slow) slow->deleteLater();
        }
        it = waiting_.erase(it);
        delete next->findChild<QObject*>(QStringLiteral("waiting"), Qt::FindDirectChildrenOnly);
        read(next, !onePart(*next));
    }
}

void SingleInstance::read(QLocalSocket* raw, bool ownPlace) {
    QPointer<QLocalSocket> socket(raw);
    // Its place goes to a waiting connection once it has gone.
    if (ownPlace) {
        reading_.push_back(Turn{socket, {}});
        reading_.back().since.start();
        connect(raw, &QObject::destroyed, this,
                [this] { QMetaObject::invokeMethod(this, &SingleInstance::readWaiting, Qt::QueuedConnection); });
    }
    // A connection refused is said once, and nothing it sent is kept.
    auto delivered = std::make_shared<bool>(false);
    auto refuse = [socket, name = name_](const char* why) {
        std::fprintf(stderr, "quillora: a connection on %s was refused: %s\n", qPrintable(name), why);
        if (!socket) return;
        socket->abort();
        socket->deleteLater();
    };
    // A peer that stops halfway is dropped when a part takes longer than the time-out.
    auto* timeout = new QTimer(raw);
    timeout->setSingleShot(true);
    // One that idles once it has delivered is closed without a word.
    connect(timeout, &QTimer::timeout, raw, [socket, delivered, refuse] {
        if (!*delivered) refuse("a part did not arrive in time");
        else if (socket) socket->abort();
    });
    timeout->start(kReadTimeoutMs);
    auto buffer = std::make_shared<QByteArray>();
    auto received = std::make_shared<std::vector<LaunchRequest>>();
    auto parts = std::make_shared<int>(0);
    auto bytes = std::make_shared<qint64>(0);
    auto started = std::make_shared<quint64>(0);
    const auto readPart = [this, socket, buffer, received, parts, bytes, delivered, timeout, refuse, started] {
        if (!socket) return;
        if (*delivered) {
            refuse("it goes on after its last part");
            return;
        }
        const QByteArray arrived = socket->readAll();
        if ((*bytes += arrived.size()) > kMaxBytes) {
            *received = {};
            refuse("it sends more bytes than a start's command line can fill");
            return;
        }
        *buffer += arrived;
        if (buffer->size() > kMaxPart + 8) {
            refuse("a part is too long");
            return;
        }
        const bool last = buffer->endsWith(QByteArray("\n") + kEndLine + '\n');
        if (!last && !buffer->endsWith(QByteArray("\n") + kMoreLine + '\n')) return;
        const QList<QByteArray> lines = buffer->split('\n');
        if (lines.isEmpty() || (lines.front() != kGreeting && lines.front() != kGreetingUnescaped)) {
            refuse("it does not speak the language of a later start");
            return;
        }
        if (++*parts > kMaxParts) {
            *received = {};
            refuse("it sends more parts than a start's command line can fill");
            return;
        }
        const bool escaped = lines.front() == kGreeting;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i] == kEndLine || lines[i] == kMoreLine) break;
            if (lines[i].startsWith("made\t")) {
                // Only the first part says it; it is weighed against our clock as it arrives.
                if (const auto said = StartMoment::fromLine(lines[i]); said && *parts == 1)
                    *started = trustedStartMoment(*said, StartMoment::now());
                continue;
            }
            auto request = LaunchRequest::fromLine(lines[i], escaped);
            if (!request) continue;
            if (static_cast<qsizetype>(received->size()) >= kMaxRequests) {
                *received = {};
                refuse("it sends more requests than a start's command line can hold");
                return;
            }
            received->push_back(std::move(*request));
        }
        buffer->clear();
        socket->write("ok\n");
        socket->flush();
        timeout->start(kReadTimeoutMs);
        if (!last) return;
        // A start hands over one message: its last part ends the connection's work.
        *delivered = true;
        const std::vector<LaunchRequest> requests = std::move(*received);
        received->clear();
        emit requestsReceived(requests, *started);
    };
    connect(raw, &QLocalSocket::readyRead, this, readPart);
    // What a connection that waited its turn sent meanwhile is read now.
    if (raw->bytesAvailable() > 0) QMetaObject::invokeMethod(this, readPart, Qt::QueuedConnection);
}

}  // namespace app
