// One running program per user: the first start listens on a local socket, a later start hands
// its requests (pictures, URLs, shortcuts) to it and ends. The socket lives in the user's
// runtime folder, is made accessible to its owner only, and a connection is served only when
// the peer runs as the same user. The requests travel as lines in parts of at most 64 KiB each;
// a path travels as its bytes. One connection carries at most what a command line can hold, with
// room to spare: a connection that sends more is refused, and that is said once. A few connections
// of many parts are read at once; later ones wait until one of those has gone, and only a
// connection whose first part has arrived takes a turn (one slow to send it is refused after the
// part time-out and never holds back a start that sent its part at once). A connection whose
// requests fit in one part is read as soon as that part has arrived; one read for longer than the
// part time-out gives its place to a connection whose part waits; a connection slow to send its
// first part makes way for a new one when the waiting places are full.
// Starts made together become one program: a start claims the name (a lock on a file beside the
// socket) before it looks for a running program, and keeps the claim until it listens, so that a
// start made a moment later waits for it and then hands its requests over.
#pragma once

#include "app/LaunchRequests.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <vector>

namespace app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `serverName`: a full socket path, or a name; empty: quillora.socket in the runtime folder.
    explicit SingleInstance(QString serverName = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultServerName();

    // What one connection may carry. A start's arguments and environment together take at most
    // 6 MiB (the kernel's limit), so a start names at most about 630,000 pictures, and its
    // requests, each escaped value at most twice its bytes, fill about 200 parts.
    static constexpr qsizetype kMaxRequests = 1 << 20;
    static constexpr int kMaxParts = 1024;
    // As many parts as that of the size a start fills (64 KiB; only a single longer request
    // makes a longer part).
    static constexpr qint64 kMaxBytes = qint64{kMaxParts} * 64 * 1024;
    // How many connections of many parts are read at once: each may hold up to kMaxBytes while it
    // arrives. Up to kMaxConnectionsWaiting others wait for their first part and then their turn,
    // in the order they came, each holding at most one part meanwhile (a start waits long enough
    // for its answer); one more takes the place of the oldest whose part has not arrived, and is
    // refused when every one waiting has sent its part.
    static constexpr int kMaxConnectionsRead = 2;
    static constexpr int kMaxConnectionsWaiting = 32;
    const QString& serverName() const { return name_; }

    // What became of requests handed to a running program.
    enum class Handover {
        Delivered,      // a running program took them
        NobodyRunning,  // nobody answers on the socket: this start becomes the running program
        NotTaken,       // a program answers but did not take them (the reason says why)
    };
    // Hands the requests to a running program (also when there are none: it is raised), in parts
    // as long as they need, each waited for within the time-out.
    // The first part says when this start was made (`started`; by default the moment of this
    // call; a start says the moment it entered the program).
    Handover handOver(const std::vector<LaunchRequest>& requests, int timeoutMs = 2000,
                      QString* reason = nullptr, const StartMoment& started = StartMoment::now()) const;
    // As handOver, once this start holds the claim on the name: a start that holds it waits for it
    // (at most `timeoutMs`, then it goes on without it, and says so). Someone answering ends the
    // claim; nobody answering keeps it until listen() or listenOrHandOver(): a start made meanwhile
    // waits, and then finds this one listening.
    Handover claimOrHandOver(const std::vector<LaunchRequest>& requests, int timeoutMs,
                             QString* reason = nullptr, const StartMoment& started = StartMoment::now());
    // The file whose lock is the claim (beside the socket).
    QString claimFile() const;
    // True when a running program took them.
    bool sendToRunningInstance(const std::vector<LaunchRequest>& requests, int timeoutMs = 2000) const {
        return handOver(requests, timeoutMs) == Handover::Delivered;
    }
    // Becomes the running program: listens for later starts (a socket left by a program that
    // died is replaced). False when the socket cannot be made.
    // Ends this start's claim.
    bool listen();
    // Listens, or, when another program took the name meanwhile (one that went on without the
    // claim), hands the requests over to it as any later start does: NobodyRunning then means this
    // start is the running program (isListening() says whether it could make the socket).
    Handover listenOrHandOver(const std::vector<LaunchRequest>& requests, int timeoutMs,
                              QString* reason = nullptr, const StartMoment& started = StartMoment::now());
    bool isListening() const { return server_.isListening(); }
    // Takes no more connections (a quitting program: a later start then finds nobody running).
    void stopListening() { server_.close(); }

signals:
    // A later start's requests, in order; an empty list asks only to be raised. `started`: when
    // that start was made, on this program's own clock (bootClockNanoseconds), 0 when its sender
    // did not say or said what this program cannot trust (trustedStartMoment).
    void requestsReceived(const std::vector<app::LaunchRequest>& requests, quint64 started);

private:
    // Hands the requests over on a connection made.
    Handover deliver(QLocalSocket& socket, const std::vector<LaunchRequest>& requests, int timeoutMs,
                     QString* reason, const StartMoment& started) const;
    // Whether someone answers at the name now.
    bool answered() const;
    void takeClaim(int timeoutMs);
    void endClaim();
    void serve();
    void wait(QLocalSocket* socket);
    // `ownPlace`: it holds one of the places of those read at once until it has gone.
    void read(QLocalSocket* socket, bool ownPlace);
    void readWaiting();

    QString name_;
    QLocalServer server_;
    // The claim's file while this start holds its lock; -1 when it holds none.
    int claim_ = -1;
    // The connections read in a place of their own, with when their turn began.
    struct Turn {
        QPointer<QLocalSocket> socket;
        QElapsedTimer since;
    };
    std::vector<Turn> reading_;
    std::deque<QPointer<QLocalSocket>> waiting_;
    // Wakes the waiting when the longest turn runs past the part time-out.
    QTimer turnOver_;
};

}  // namespace app
