// One running program: a later start hands its requests over a local socket; the messages, the
// command line and the display check that come before it.
#include "app/LaunchRequests.h"
#include "app/SingleInstance.h"
#include "tests/app/support/AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QImage>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using app::LaunchRequest;
using Kind = app::LaunchRequest::Kind;

// A running program listening on a socket of its own, keeping what later starts hand to it.
struct FirstStart {
    QTemporaryDir dir;
    QString name = dir.filePath(QStringLiteral("quillora.socket"));
    app::SingleInstance first{name};
    std::vector<LaunchRequest> received;
    quint64 started = 0;
    int deliveries = 0;
    FirstStart() {
        QObject::connect(&first, &app::SingleInstance::requestsReceived, &first,
                         [this](const std::vector<LaunchRequest>& requests, quint64 when) {
                             received = requests;
                             started = when;
                             ++deliveries;
                         });
    }
};

TEST(SingleInstance, ASecondStartHandsItsRequestsToTheFirst) {
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    const QString& name = f.name;
    std::vector<LaunchRequest>& received = f.received;
    // Paths travel as their bytes: a name that is no UTF-8, one with a line break or a backslash
    // arrives as it was sent.
    const std::vector<LaunchRequest> sent = {{Kind::File, "/home/me/Pictures/a b.jpg"},
                                             {Kind::File, "/home/me/x-\xff.jpg"},
                                             {Kind::File, "/home/me/new\nline\r.jpg"},
                                             {Kind::File, "/home/me/back\\n.jpg"},
                                             {Kind::Url, "quillora:"},
                                             {Kind::Shortcut, "Take Photo"}};
    // The second start blocks on its socket; it runs beside this event loop.
    std::atomic<int> answer{-1};
    std::thread second([&] {
        app::SingleInstance instance(name);
        answer = instance.sendToRunningInstance(sent, 5000) ? 1 : 0;
    });
    EXPECT_TRUE(apptest::waitFor([&] { return f.deliveries > 0 && answer >= 0; }));
    second.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(received, sent);

    // Someone is listening: a third start cannot take the socket.
    app::SingleInstance third(name);
    EXPECT_FALSE(third.listen());
}

// Whether another open of the claim's file can take its lock now (it is then let go at once).
bool claimFree(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(SingleInstance, AStartThatFindsNobodyHoldsTheClaimUntilItListens) {
    // A start that finds nobody holds the claim while it does its slow start-up, and lets it go
    // once it listens; a start that hands over lets it go once it has found the running program.
    FirstStart f;
    EXPECT_TRUE(claimFree(f.first.claimFile()));
    ASSERT_EQ(f.first.claimOrHandOver({}, 5000), app::SingleInstance::Handover::NobodyRunning);
    EXPECT_FALSE(claimFree(f.first.claimFile())) << "nobody running, and no claim on the name";
    ASSERT_TRUE(f.first.listen());
    EXPECT_TRUE(claimFree(f.first.claimFile())) << "the claim is kept after listening";
    std::atomic<int> answer{-1};
    std::thread second([&] {
        app::SingleInstance instance(f.name);
        answer = static_cast<int>(instance.claimOrHandOver({{Kind::Shortcut, "Load Photo"}}, 5000));
    });
    EXPECT_TRUE(apptest::waitFor([&] { return f.deliveries > 0 && answer >= 0; }));
    second.join();
    EXPECT_EQ(answer, static_cast<int>(app::SingleInstance::Handover::Delivered));
    EXPECT_TRUE(claimFree(f.first.claimFile()));
}

TEST(SingleInstance, AStartMadeWhileTheFirstHoldsTheClaimWaitsAndHandsItsRequestsOver) {
    // The first start found nobody and is still starting up; a start made meanwhile waits for it
    // to listen and hands its requests to it instead of becoming a second program.
    FirstStart f;
    ASSERT_EQ(f.first.claimOrHandOver({}, 5000), app::SingleInstance::Handover::NobodyRunning);
    const std::vector<LaunchRequest> sent = {{Kind::File, "/home/me/Pictures/green.jpg"}};
    std::atomic<int> answer{-1};
    std::atomic<bool> trying{false};
    std::thread second([&] {
        app::SingleInstance instance(f.name);
        trying = true;
        answer = static_cast<int>(instance.claimOrHandOver(sent, 60000));
    });
    ASSERT_TRUE(apptest::waitFor([&] { return trying.load(); }));
    // The first start's slow part: the later start has its time to go wrong meanwhile.
    apptest::pauseFor(300);
    EXPECT_EQ(answer, -1) << "the later start did not wait for the claim";
    ASSERT_TRUE(f.first.listen());
    EXPECT_TRUE(apptest::waitFor([&] { return answer >= 0 && f.deliveries > 0; }, 20000));
    second.join();
    EXPECT_EQ(answer, static_cast<int>(app::SingleInstance::Handover::Delivered));
    EXPECT_EQ(f.received, sent);
}

TEST(SingleInstance, AClaimHeldTooLongIsGoneOnWithoutAndSaid) {
    // Another start stopped while it holds the claim (a debugger, Ctrl+Z) keeps no start waiting
    // for good: past the hand-over's time-out the start goes on as the running program.
    FirstStart f;
    const int fd =
        ::open(QFile::encodeName(f.first.claimFile()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    testing::internal::CaptureStderr();
    QElapsedTimer waited;
    waited.start();
    const app::SingleInstance::Handover handover = f.first.claimOrHandOver({}, 400);
    const qint64 took = waited.elapsed();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handover, app::SingleInstance::Handover::NobodyRunning);
    EXPECT_GE(took, 400);
    EXPECT_NE(said.find("going on without it"), std::string::npos) << said;
    ::close(fd);
    EXPECT_TRUE(f.first.listen());
}

TEST(SingleInstance, AStartThatFindsTheNameTakenWhenItListensHandsItsRequestsOver) {
    // A program that took the name without the claim while this start was starting up: this start
    // hands its requests to it as any later start does, and listens on nothing.
    FirstStart f;
    const std::vector<LaunchRequest> sent = {{Kind::File, "/home/me/Pictures/red.jpg"}};
    app::SingleInstance late(f.name);
    ASSERT_EQ(late.claimOrHandOver({}, 5000), app::SingleInstance::Handover::NobodyRunning);
    ASSERT_TRUE(f.first.listen());
    std::atomic<int> answer{-1};
    std::thread starting([&] { answer = static_cast<int>(late.listenOrHandOver(sent, 5000)); });
    EXPECT_TRUE(apptest::waitFor([&] { return answer >= 0 && f.deliveries > 0; }, 20000));
    starting.join();
    EXPECT_EQ(answer, static_cast<int>(app::SingleInstance::Handover::Delivered));
    EXPECT_FALSE(late.isListening());
    EXPECT_EQ(f.received, sent);
}

TEST(SingleInstance, ManyLongPathsArriveWholeInOneDelivery) {
    // 1,500 paths of about 250 bytes, as "Open with" hands them over: about 400 KB, several parts.
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    std::vector<LaunchRequest> sent;
    for (int i = 0; i < 1500; ++i) {
        QByteArray path = "/home/me/Pictures/" + QByteArray(220, static_cast<char>('a' + i % 26)) + '/';
        path += QByteArray::number(i) + (i % 7 == 0 ? "\n\\x.jpg" : ".jpg");
        sent.push_back({Kind::File, path});
    }
    sent.push_back({Kind::Shortcut, "Load Photo"});
    std::atomic<int> answer{-1};
    std::thread second([&] {
        app::SingleInstance instance(f.name);
        answer = instance.sendToRunningInstance(sent, 5000) ? 1 : 0;
    });
    EXPECT_TRUE(apptest::waitFor([&] { return answer == 0 || (f.deliveries > 0 && answer >= 0); }, 20000));
    second.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(f.deliveries, 1) << "one start, one delivery";
    EXPECT_EQ(f.received.size(), sent.size());
    EXPECT_EQ(f.received, sent);
}

TEST(SingleInstance, AProgramThatIsThereButDoesNotTakeTheRequestsIsNotNobody) {
    // A socket that accepts and never answers (a running program that hangs or refuses): the
    // second start must learn that someone is there, whatever the size of its requests.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("quillora.socket"));
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(name));
    std::vector<LaunchRequest> many;
    for (int i = 0; i < 400; ++i)
        many.push_back({Kind::File, "/p/" + QByteArray(300, 'x') + QByteArray::number(i)});
    const std::vector<LaunchRequest> cases[] = {{{Kind::Shortcut, "Load Photo"}}, many};
    for (const std::vector<LaunchRequest>& requests : cases) {
        std::atomic<int> answer{-1};
        QString reason;
        std::thread second([&] {
            app::SingleInstance instance(name);
            answer = static_cast<int>(instance.handOver(requests, 300, &reason));
        });
        EXPECT_TRUE(apptest::waitFor([&] { return answer >= 0; }, 10000));
        second.join();
        EXPECT_EQ(answer, static_cast<int>(app::SingleInstance::Handover::NotTaken)) << requests.size();
        EXPECT_FALSE(reason.isEmpty());
    }
    // Nobody at all is told apart from that.
    silent.close();
    app::SingleInstance lonely(name);
    EXPECT_EQ(lonely.handOver({}, 300), app::SingleInstance::Handover::NobodyRunning);
}

TEST(SingleInstance, NobodyListeningMeansStartingOwnAndAStaleSocketIsReplaced) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("quillora.socket"));
    app::SingleInstance lonely(name);
    EXPECT_FALSE(lonely.sendToRunningInstance({{Kind::Shortcut, "Load Photo"}}, 300));
    // A socket file left by a program that died.
    {
        app::SingleInstance dead(name);
        ASSERT_TRUE(dead.listen());
    }
    QFile stale(name);
    if (!stale.exists()) {
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
    }
    EXPECT_TRUE(lonely.listen());
}

TEST(SingleInstance, MalformedMessagesAreDropped) {
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    const QString& name = f.name;
    const QByteArray messages[] = {
        "hello\nfile\t/etc/passwd\nend\n",                                         // no greeting
        QByteArray(70 * 1024, 'x') + "\nend\n",                                    // no greeting, long
        "quillora-requests 2\nfile\t/" + QByteArray(600 * 1024, 'x') + "\nend\n",  // a part too long
    };
    for (const QByteArray& message : messages) {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.flush();
        apptest::waitFor([&] { return socket.state() != QLocalSocket::ConnectedState; }, 2000);
    }
    EXPECT_EQ(f.deliveries, 0);
}

TEST(SingleInstance, AConnectionThatSendsMoreThanAStartCanIsRefusedAndSaidOnce) {
    // A peer that goes on sending parts, each answered, as a start never could: the running
    // program drops the connection at the bound, keeps none of it, and says so in one line.
    using app::SingleInstance;
    const QByteArray greeting = "quillora-requests 2\n";
    const QByteArray shortRequest = "file\t/a\n";
    const QByteArray longRequest = "file\t/" + QByteArray(500 * 1024, 'x') + '\n';
    const qsizetype longPart = greeting.size() + longRequest.size() + 5;
    struct Case {
        const char* what;
        int parts;
        int requestsPerPart;
        QByteArray request;
        qsizetype answered;  // parts taken before the connection is refused
    } cases[] = {
        {"one part more than the bound", SingleInstance::kMaxParts + 1, 1, shortRequest, SingleInstance::kMaxParts},
        {"requests past the bound in full parts", 1 << 20, 8000, shortRequest, SingleInstance::kMaxRequests / 8000},
        {"bytes past the bound in long parts", 1 << 20, 1, longRequest, SingleInstance::kMaxBytes / longPart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirstStart f;
        ASSERT_TRUE(f.first.listen());
        QByteArray part = greeting;
        for (int i = 0; i < c.requestsPerPart; ++i) part += c.request;
        part += "more\n";
        std::atomic<int> answered{0};
        std::atomic<bool> done{false};
        testing::internal::CaptureStderr();
        std::thread peer([&] {
            QLocalSocket socket;
            socket.connectToServer(f.name);
            if (socket.waitForConnected(5000)) {
                for (int i = 0; i < c.parts; ++i) {
                    socket.write(part);
                    if (!socket.waitForBytesWritten(5000)) break;
                    while (!socket.canReadLine())
                        if (!socket.waitForReadyRead(5000)) break;
                    if (socket.readLine().trimmed() != "ok") break;
                    ++answered;
                }
            }
            done = true;
        });
        EXPECT_TRUE(apptest::waitFor([&] { return done.load(); }, 50000));
        peer.join();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.deliveries, 0);
        EXPECT_EQ(answered.load(), c.answered);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("was refused"), std::string::npos) << said;
    }
}

TEST(SingleInstance, ASecondStartWithMoreRequestsThanTheBoundSaysSoAndSendsNothing) {
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    const std::vector<LaunchRequest> many(static_cast<std::size_t>(app::SingleInstance::kMaxRequests) + 1,
                                          LaunchRequest{Kind::File, "/a"});
    QString reason;
    EXPECT_EQ(app::SingleInstance(f.name).handOver(many, 2000, &reason), app::SingleInstance::Handover::NotTaken);
    EXPECT_TRUE(reason.contains(QLatin1String("more than"))) << reason.toStdString();
    EXPECT_EQ(f.deliveries, 0);
}

TEST(SingleInstance, AnOlderSendersLinesAreReadAsTheyWere) {
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    QLocalSocket socket;
    socket.connectToServer(f.name);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("quillora-requests 1\nfile\t/a/b\\n.png\nshortcut\tTake Photo\nend\n");
    socket.flush();
    ASSERT_TRUE(apptest::waitFor([&] { return !f.received.empty(); }));
    EXPECT_EQ(f.received, (std::vector<LaunchRequest>{{Kind::File, "/a/b\\n.png"}, {Kind::Shortcut, "Take Photo"}}));
}

TEST(SingleInstance, AStartSaysWhenItWasMadeAndAnOlderSenderSaysNothing) {
    // The moment goes with the requests, in their first part, also when they take many parts; a
    // sender that does not say it is taken as saying nothing, and its requests are all there.
    struct Case {
        const char* name;
        int requests;
        bool told;
    };
    for (const Case& c : {Case{"one part", 1, true}, Case{"many parts", 3000, true}, Case{"not told", 2, false}}) {
        SCOPED_TRACE(c.name);
        FirstStart f;
        ASSERT_TRUE(f.first.listen());
        std::vector<LaunchRequest> requests;
        for (int i = 0; i < c.requests; ++i)
            requests.push_back({Kind::File, "/photos/a-long-folder-name-for-the-trip/meadow-" + QByteArray::number(i) + ".jpg"});
        const app::StartMoment made = c.told ? app::StartMoment::now() : app::StartMoment{};
        std::atomic<int> handed{-1};
        std::thread start([&] {
            handed = static_cast<int>(app::SingleInstance(f.name).handOver(requests, 10000, nullptr, made));
        });
        const bool answered = apptest::waitFor([&] { return handed.load() >= 0; }, 20000);
        start.join();
        ASSERT_TRUE(answered);
        ASSERT_EQ(f.deliveries, 1);
        EXPECT_EQ(f.received, requests);
        EXPECT_EQ(f.started, made.nanoseconds);
        if (c.told) {
            EXPECT_GT(f.started, 0u);
        }
    }
}

TEST(SingleInstance, AMomentTheRunningProgramCannotTrustIsTakenAsNotSaid) {
    // Peers that say a moment of their own making, as an older program, a program in another time
    // namespace or a hostile one would: only a moment on this program's own clock, not ahead of
    // it, is passed on, however long ago; the requests arrive whatever was said.
    const app::StartMoment here = app::StartMoment::now();
    constexpr quint64 kTwoMinutes = 120'000'000'000ull;
    ASSERT_GT(here.nanoseconds, kTwoMinutes) << "the machine has been up for too short";
    ASSERT_FALSE(here.boot.isEmpty());
    const QByteArray ns = QByteArray::number(here.nanoseconds - 1'000'000'000ull);
    auto made = [&](const QByteArray& nanoseconds, const QByteArray& boot, const QByteArray& timeNamespace) {
        return "made\t" + nanoseconds + '\t' + boot + '\t' + timeNamespace + '\n';
    };
    const quint64 second = here.nanoseconds - 1'000'000'000ull;
    const quint64 longAgo = here.nanoseconds - kTwoMinutes;
    struct Case {
        const char* name;
        QByteArray lines;  // between the greeting and the request
        quint64 trusted;   // what is passed on
    };
    const Case cases[] = {
        {"a start a second ago", made(ns, here.boot, here.timeNamespace), second},
        {"a start held two minutes before its hand-over",
         made(QByteArray::number(longAgo), here.boot, here.timeNamespace), longAgo},
        {"the old form, past any clock", "started\t18446744073709551615\n", 0},
        {"the old form beside a moment",
         "started\t18446744073709551615\n" + made(ns, here.boot, here.timeNamespace), second},
        {"past any clock", made("18446744073709551615", here.boot, here.timeNamespace), 0},
        {"an hour ahead",
         made(QByteArray::number(here.nanoseconds + 3'600'000'000'000ull), here.boot, here.timeNamespace), 0},
        {"another boot", made(ns, "00000000-0000-0000-0000-000000000000", here.timeNamespace), 0},
        {"another time namespace", made(ns, here.boot, "time:[1]"), 0},
        {"no boot", made(ns, "", here.timeNamespace), 0},
        {"not a number", made(ns + "x", here.boot, here.timeNamespace), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstStart f;
        ASSERT_TRUE(f.first.listen());
        f.started = 1;
        QLocalSocket socket;
        socket.connectToServer(f.name);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write("quillora-requests 2\n" + c.lines + "file\t/photos/lime.jpg\nend\n");
        socket.flush();
        ASSERT_TRUE(apptest::waitFor([&] { return f.deliveries == 1; }));
        EXPECT_EQ(f.received, (std::vector<LaunchRequest>{{Kind::File, "/photos/lime.jpg"}}));
        EXPECT_EQ(f.started, c.trusted);
    }
}

TEST(LaunchRequests, AStartsMomentIsTrustedOnlyOnTheRunningProgramsOwnClock) {
    const app::StartMoment here{500'000'000'000ull, "boot-a", "time:[4026531834]"};
    struct Case {
        const char* name;
        app::StartMoment said;
        quint64 trusted;
    };
    const Case cases[] = {
        {"just made", {here.nanoseconds, "boot-a", "time:[4026531834]"}, here.nanoseconds},
        {"a minute before",
         {here.nanoseconds - 60'000'000'000ull, "boot-a", "time:[4026531834]"},
         here.nanoseconds - 60'000'000'000ull},
        {"held since the boot's first moment", {1, "boot-a", "time:[4026531834]"}, 1},
        {"ahead of our clock", {here.nanoseconds + 1, "boot-a", "time:[4026531834]"}, 0},
        {"another boot", {here.nanoseconds - 1, "boot-b", "time:[4026531834]"}, 0},
        {"another time namespace", {here.nanoseconds - 1, "boot-a", "time:[4026532001]"}, 0},
        {"no time namespaces said", {here.nanoseconds - 1, "boot-a", ""}, 0},
        {"not told", {0, "boot-a", "time:[4026531834]"}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(app::trustedStartMoment(c.said, here), c.trusted) << c.name;
    // Where the running program cannot tell its own boot, nothing is trusted.
    EXPECT_EQ(app::trustedStartMoment({1, "", ""}, {2, "", ""}), 0u);

    // The moment travels as a line that comes back as it was; what is no moment of ours is refused.
    const app::StartMoment now = app::StartMoment::now();
    ASSERT_GT(now.nanoseconds, 0u);
    EXPECT_EQ(app::StartMoment::fromLine(now.toLine()), now);
    EXPECT_EQ(app::trustedStartMoment(now, app::StartMoment::now()), now.nanoseconds);
    EXPECT_TRUE(app::StartMoment{}.toLine().isEmpty());
    for (const QByteArray& line : {QByteArray("made\t12"), QByteArray("made\t-1\tb\tt"), QByteArray("made\t0\tb\tt"),
                                  QByteArray("made\t99999999999999999999\tb\tt"), QByteArray("started\t12\tb\tt")})
        EXPECT_FALSE(app::StartMoment::fromLine(line)) << line.toStdString();
}

// The names of the threads of a process.
std::vector<QByteArray> threadNames(qint64 pid) {
    std::vector<QByteArray> names;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(task));
        if (comm.open(QIODevice::ReadOnly)) names.push_back(comm.readAll().trimmed());
    }
    return names;
}

TEST(SingleInstance, AStartThatOnlyHandsItsRequestOverStartsNoPoolThreads) {
    // A real second start, whose running program has its part and has not answered yet: the start
    // waits for the answer, and its threads are looked at then. None is Qt's pool's.
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QLocalServer running;
    ASSERT_TRUE(running.listen(runtime + QStringLiteral("/quillora.socket")));
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), dir.path());
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(QStringLiteral(QUILLORA_PROGRAM), {QStringLiteral("/photos/meadow.jpg")});
    QLocalSocket* peer = nullptr;
    ASSERT_TRUE(apptest::waitFor(
        [&] {
            if (!peer) peer = running.nextPendingConnection();
            return peer && peer->bytesAvailable() > 0 && peer->peek(peer->bytesAvailable()).endsWith("\nend\n");
        },
        60000));
    const std::vector<QByteArray> names = threadNames(start.processId());
    EXPECT_FALSE(names.empty());
    for (const QByteArray& name : names) EXPECT_NE(name, QByteArray("Thread (pooled)"));
    EXPECT_TRUE(peer->readAll().contains("file\t/photos/meadow.jpg\n"));
    peer->write("ok\n");
    peer->flush();
    ASSERT_TRUE(apptest::waitFor([&] { return start.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(start.exitCode(), 0);
}

TEST(FirstStart, ATaskLimitWithNoRoomForDrawingIsSaidAtOnceAndEndsTheStart) {
    // A first start under a task limit that leaves no thread for Qt's image work: it says so and
    // ends with a failure at once, never a window that waits for good. The limit is a user's: the
    // start runs as nobody, whose tasks it alone makes.
    if (::geteuid() != 0) GTEST_SKIP() << "a user's task limit of its own needs another user";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther);
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), dir.path() + QStringLiteral("/") + QString::fromLatin1(name));
    start.setProcessEnvironment(environment);
    start.setChildProcessModifier([] {
        const rlimit three{3, 3};
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &three) != 0)
            ::_exit(101);
    });
    start.start(QStringLiteral(QUILLORA_PROGRAM), {});
    ASSERT_TRUE(start.waitForStarted(60000));
    ASSERT_TRUE(apptest::waitFor([&] { return start.state() == QProcess::NotRunning; }, 60000))
        << "the start went on under the limit";
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 1);
    EXPECT_TRUE(start.readAllStandardError().contains("the task limit leaves no room for the threads drawing needs"));
}

// A user's home of its own for real starts of the program, with nothing running in it: its
// runtime folder (where the socket and the claim are), its settings, data and cache, and two photos
// outside the picture folder, each watched for being opened.
struct StartsHome {
    QTemporaryDir dir;
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    QString red = dir.filePath(QStringLiteral("red.png"));
    QString green = dir.filePath(QStringLiteral("green.png"));
    int watch = -1;
    int redWatch = -1, greenWatch = -1;
    int redOpened = 0, greenOpened = 0;
    StartsHome() {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto& [file, colour] : {std::pair{red, Qt::red}, std::pair{green, Qt::green}}) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(colour);
            image.save(file);
        }
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        redWatch = ::inotify_add_watch(watch, QFile::encodeName(red).constData(), IN_OPEN);
        greenWatch = ::inotify_add_watch(watch, QFile::encodeName(green).constData(), IN_OPEN);
    }
    ~StartsHome() { ::close(watch); }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
        // No warm-up processes beside the test's own.
        environment.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
    // Counts the openings of the photos so far (only the running program opens them).
    void readOpenings() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->wd == redWatch) ++redOpened;
                if (event->wd == greenWatch) ++greenOpened;
                at += sizeof(inotify_event) + event->len;
            }
    }
    // A start of the program asking only to be raised, through the socket: answered once the
    // running program has handled what came before it.
    bool raised() const {
        QLocalSocket socket;
        socket.connectToServer(runtime + QStringLiteral("/quillora.socket"));
        if (!socket.waitForConnected(10000)) return false;
        socket.write("quillora-requests 2\nend\n");
        if (!socket.waitForBytesWritten(10000)) return false;
        // Answered once the photo before it opened: a wait as long as the machine's (and the
        // sanitizers') slowing asks.
        apptest::waitFor(
            [&] {
                if (!socket.canReadLine()) socket.waitForReadyRead(100);
                return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState;
            },
            30000);
        return socket.canReadLine() && socket.readLine().trimmed() == "ok";
    }
};

// Whether a start has passed its entry, where it took its moment: the launcher, which reads it
// first thing, has replaced itself by the application (or the start has ended).
bool pastItsEntry(const QProcess& start) {
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(start.processId()));
    return start.state() == QProcess::NotRunning || executable.isEmpty() ||
           executable.endsWith(QStringLiteral("/quillora-app"));
}

TEST(FirstStart, TwoStartsMadeTogetherWithNothingRunningBecomeOneProgram) {
    // Two starts a few milliseconds apart, nothing running: one of them becomes the running
    // program and the other hands its photo over and ends, and the photo that opens is that of
    // the start made last. A start's moment is the one it entered the program at: when the first
    // had not reached it yet as the second was made, either may be the one made last, and one
    // photo opens.
    for (const int apart : {0, 5, 10, 20, 50}) {
        SCOPED_TRACE(testing::Message() << apart << " ms apart");
        StartsHome home;
        QProcess first, second;
        for (QProcess* start : {&first, &second}) {
            start->setProcessEnvironment(home.environment());
            start->setWorkingDirectory(home.dir.path());
            start->setProcessChannelMode(QProcess::SeparateChannels);
        }
        first.start(QStringLiteral(QUILLORA_PROGRAM), {home.red});
        ASSERT_TRUE(first.waitForStarted(30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(apart));
        const bool firstMadeFirst = pastItsEntry(first);
        second.start(QStringLiteral(QUILLORA_PROGRAM), {home.green});
        ASSERT_TRUE(second.waitForStarted(30000));
        ASSERT_TRUE(apptest::waitFor(
            [&] { return first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning; },
            60000))
            << "two programs";
        QProcess& handed = first.state() == QProcess::NotRunning ? first : second;
        QProcess& running = &handed == &first ? second : first;
        EXPECT_EQ(handed.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(handed.exitCode(), 0) << handed.readAllStandardError().toStdString();
        ASSERT_EQ(running.state(), QProcess::Running);
        // The running program reads the photo that opens (which of them the in-process cases of
        // the root screen prove; one that gives way may be looked at, never shown).
        const bool opened = apptest::waitFor(
            [&] {
                home.readOpenings();
                return firstMadeFirst ? home.greenOpened > 0 : home.redOpened + home.greenOpened > 0;
            },
            60000);
        EXPECT_TRUE(opened) << (firstMadeFirst ? "the photo of the start made last was not read"
                                               : "no photo was read");
        // One program listens: it answers a start.
        EXPECT_TRUE(home.raised());
        EXPECT_EQ(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished(30000);
        const QByteArray said = running.readAllStandardError() + handed.readAllStandardError();
        EXPECT_FALSE(said.contains("cannot listen")) << said.toStdString();
    }
}

TEST(LaunchRequests, LinesCarryAnyPathAndTheCommandLineItsBytes) {
    // Lines: a relative path or an unknown kind is refused.
    EXPECT_EQ(LaunchRequest::fromLine("file\t/a/b.png"), (LaunchRequest{Kind::File, "/a/b.png"}));
    EXPECT_FALSE(LaunchRequest::fromLine("file\tb.png"));
    EXPECT_FALSE(LaunchRequest::fromLine("run\t/bin/sh"));
    EXPECT_FALSE(LaunchRequest::fromLine("url\t"));
    // Every path comes back from its line as it was, on one line.
    const LaunchRequest paths[] = {
        {Kind::File, "/a/b\nshortcut\tTake Photo"}, {Kind::File, "/a/new\nline.jpg"}, {Kind::File, "/a/cr\r.jpg"},
        {Kind::File, "/a/back\\slash\\n.jpg"},    {Kind::File, "/a/x-\xff\xfe.jpg"}, {Kind::File, "/a/end\\"},
    };
    for (const LaunchRequest& request : paths) {
        const QByteArray line = request.toLine();
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << line.toStdString();
        EXPECT_EQ(LaunchRequest::fromLine(line), request) << line.toStdString();
    }

    const app::CommandLine line = app::parseCommandLine(
        {"photo.jpg", "/abs/x.png", "file:///tmp/y%20z.gif", "quillora:", "https://example.org/a.jpg",
         "--shortcut=Take Photo", "--shortcut", "Load Photo", "--verbose", "x-\xff.jpg", "file:///tmp/%FF.jpg",
         "../up/./z.jpg"},
        "/home/me");
    const std::vector<LaunchRequest> expected = {
        {Kind::File, "/home/me/photo.jpg"},     {Kind::File, "/abs/x.png"},         {Kind::File, "/tmp/y z.gif"},
        {Kind::Url, "quillora:"},               {Kind::Shortcut, "Take Photo"},     {Kind::Shortcut, "Load Photo"},
        {Kind::File, "/home/me/x-\xff.jpg"}, {Kind::File, "/tmp/\xff.jpg"}, {Kind::File, "/home/up/z.jpg"}};
    EXPECT_EQ(line.requests, expected);
    ASSERT_EQ(line.ignored.size(), 2u);
    EXPECT_EQ(line.ignored[0].argument, QByteArray("https://example.org/a.jpg"));
    EXPECT_EQ(line.ignored[1].argument, QByteArray("--verbose"));
    for (const app::IgnoredArgument& ignored : line.ignored) EXPECT_FALSE(ignored.reason.isEmpty()) << ignored.argument.toStdString();
}

TEST(LaunchRequests, OnlyOurOwnSchemeIsAUrlAnythingElseIsAPath) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const char* name : {"note:1.jpg", "http:x.png"}) {
        QFile file(dir.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        QByteArray argument;
        std::vector<LaunchRequest> expected;  // none: ignored, with a reason
    } cases[] = {
        {"note:1.jpg", {{Kind::File, folder + "/note:1.jpg"}}},
        {"http:x.png", {{Kind::File, folder + "/http:x.png"}}},
        // Not there: a path still, whose opening says why it cannot be opened.
        {"note:2.jpg", {{Kind::File, folder + "/note:2.jpg"}}},
        {"Quillora:open", {{Kind::Url, "Quillora:open"}}},
        {"file:///srv/a%3Ab.jpg", {{Kind::File, "/srv/a:b.jpg"}}},
        {"ftp://example.org/a.jpg", {}},
    };
    for (const Case& c : cases) {
        const app::CommandLine line = app::parseCommandLine({c.argument}, folder.toStdString());
        EXPECT_EQ(line.requests, c.expected) << c.argument.toStdString();
        EXPECT_EQ(line.ignored.size(), c.expected.empty() ? 1u : 0u) << c.argument.toStdString();
        if (!line.ignored.empty()) {
            EXPECT_TRUE(line.ignored[0].reason.contains(QLatin1String("quillora:")));
        }
    }
}

TEST(LaunchRequests, NoDisplayIsSaidInOneLine) {
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const char* n : names) qunsetenv(n);
    const QString message = app::missingDisplayMessage();
    qputenv("DISPLAY", ":99");
    const QString withDisplay = app::missingDisplayMessage();
    for (int i = 0; i < 3; ++i)
        if (saved[i].isEmpty()) qunsetenv(names[i]); else qputenv(names[i], saved[i]);
    EXPECT_TRUE(message.contains(QLatin1String("xvfb-run")));
    EXPECT_FALSE(message.contains(QLatin1Char('\n')));
    EXPECT_TRUE(withDisplay.isEmpty());
}

}  // namespace

TEST(SingleInstance, AFewConnectionsAreReadAtOnceAndTheOthersWaitTheirTurn) {
    // Each connection read may hold its bound while it arrives; six at once must not hold six.
    // Every peer sends a first part and waits: only the first few are answered, and each that
    // goes lets one that waited in.
    using app::SingleInstance;
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    constexpr int kPeers = SingleInstance::kMaxConnectionsRead * 3;
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(f.name);
        ASSERT_TRUE(peers.back()->waitForConnected(2000));
        peers.back()->write("quillora-requests 2\nfile\t/a" + QByteArray::number(i) + "\nmore\n");
        peers.back()->flush();
    }
    std::vector<bool> answered(kPeers, false);
    auto countAnswered = [&] {
        int n = 0;
        for (int i = 0; i < kPeers; ++i) {
            if (!answered[i] && peers[i] && peers[i]->canReadLine()) answered[i] = peers[i]->readLine().trimmed() == "ok";
            n += answered[i];
        }
        return n;
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int reading = SingleInstance::kMaxConnectionsRead * round;
        ASSERT_TRUE(apptest::waitFor([&] { return countAnswered() >= reading; }));
        // The connections read end their message and leave; everything sent before has arrived by
        // then, and the others are still unanswered.
        const int before = f.deliveries;
        for (int i = 0; i < kPeers; ++i)
            if (answered[i] && peers[i]) {
                peers[i]->write("quillora-requests 2\nend\n");
                peers[i]->flush();
            }
        ASSERT_TRUE(apptest::waitFor([&] { return f.deliveries == before + SingleInstance::kMaxConnectionsRead; }));
        EXPECT_EQ(countAnswered(), reading);
        for (int i = 0; i < kPeers; ++i)
            if (answered[i] && peers[i]) peers[i].reset();
    }
    EXPECT_EQ(f.deliveries, kPeers);
}

namespace {

// A peer on the socket that sends the start of a greeting and then nothing, as a stalled or
// hostile program would; the descriptor, or -1.
int slowPeer(const QString& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    if (fd < 0 || path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, "quillora-req", 12, MSG_NOSIGNAL) != 12) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the running program has closed the peer's connection.
bool closedByTheOtherSide(int fd) {
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

TEST(SingleInstance, SlowConnectionsNeverHoldBackAStartThatSendsAtOnce) {
    // Eight peers connect first and stall halfway through their greeting; a real start then
    // hands its photo over. It is read at once: every slow peer is still connected when it has
    // been answered (before, it waited for slow peers to be refused, one time-out for each two,
    // and gave up after ten seconds), and the slow peers are refused later.
    using app::SingleInstance;
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    std::vector<int> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(slowPeer(f.name));
        ASSERT_GE(slow.back(), 0) << std::strerror(errno);
    }
    // The running program takes the slow connections in first (the kernel queues them in order).
    const std::vector<LaunchRequest> requests = {{Kind::File, "/photos/meadow.jpg"}};
    std::atomic<int> handed{-1};
    std::thread start([&] { handed = static_cast<int>(SingleInstance(f.name).handOver(requests, 60000)); });
    const bool answered = apptest::waitFor([&] { return handed.load() >= 0; }, 60000);
    std::vector<bool> closedThen;
    for (int fd : slow) closedThen.push_back(closedByTheOtherSide(fd));
    start.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(handed.load(), static_cast<int>(SingleInstance::Handover::Delivered));
    ASSERT_EQ(f.deliveries, 1);
    ASSERT_EQ(f.received.size(), 1u);
    EXPECT_EQ(f.received.front().value, QByteArray("/photos/meadow.jpg"));
    for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_FALSE(closedThen[i]) << "slow peer " << i << " went first";
    // Those that never finish their part are refused once it is overdue.
    for (int fd : slow) {
        EXPECT_TRUE(apptest::waitFor([&] { return closedByTheOtherSide(fd); }));
        ::close(fd);
    }
}

TEST(SingleInstance, AConnectionWhosePartHasArrivedIsNeverRefusedForWaiting) {
    // Six peers each send a first part of many and then stall. Two are read; the others wait
    // behind them well past the part time-out (the last two for two turns), and each is read in
    // its turn: none is refused for the time it waited.
    using app::SingleInstance;
    FirstStart f;
    ASSERT_TRUE(f.first.listen());
    constexpr int kPeers = SingleInstance::kMaxConnectionsRead * 3;
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(f.name);
        ASSERT_TRUE(peers.back()->waitForConnected(2000));
        peers.back()->write("quillora-requests 2\nfile\t/a" + QByteArray::number(i) + "\nmore\n");
        peers.back()->flush();
    }
    std::vector<bool> answered(kPeers, false);
    auto allAnswered = [&] {
        bool all = true;
        for (int i = 0; i < kPeers; ++i) {
            if (!answered[i] && peers[i]->canReadLine()) answered[i] = peers[i]->readLine().trimmed() == "ok";
            all = all && answered[i];
        }
        return all;
    };
    EXPECT_TRUE(apptest::waitFor(allAnswered, 30000));
    for (int i = 0; i < kPeers; ++i) EXPECT_TRUE(answered[i]) << "peer " << i << " was refused while it waited";
    EXPECT_EQ(f.deliveries, 0);
}

namespace {

// A peer that sends a part of many now and another every `everyMs`, never the last.
struct SlowSender {
    QLocalSocket socket;
    QTimer timer;
    SlowSender(const QString& name, int everyMs) {
        socket.connectToServer(name);
        socket.waitForConnected(2000);
        send();
        QObject::connect(&timer, &QTimer::timeout, &socket, [this] { send(); });
        timer.start(everyMs);
    }
    void send() {
        if (socket.state() != QLocalSocket::ConnectedState) return;
        socket.readAll();
        socket.write("quillora-requests 2\nfile\t/slow.jpg\nmore\n");
        socket.flush();
    }
};

}  // namespace

TEST(SingleInstance, SlowOrSilentConnectionsNeverKeepAStartFromItsPhoto) {
    // Silent peers fill the places of those waiting and more; slow peers hold the places of those
    // read, sending a part every 2.5 s. A real start (with the time-out a start waits) hands over
    // its photo all the same, whether its requests fit in one part or take many.
    using app::SingleInstance;
    struct Case {
        const char* name;
        int silent;
        int slow;
        bool manyParts;
    };
    const Case cases[] = {
        {"34 silent peers, one part", SingleInstance::kMaxConnectionsWaiting + 2, 0, false},
        {"34 silent peers, many parts", SingleInstance::kMaxConnectionsWaiting + 2, 0, true},
        {"3 slow peers, one part", 0, SingleInstance::kMaxConnectionsRead + 1, false},
        {"3 slow peers, many parts", 0, SingleInstance::kMaxConnectionsRead + 1, true},
        // As many slow peers as places: nothing but the turn's end wakes the start that waits.
        {"2 slow peers, many parts", 0, SingleInstance::kMaxConnectionsRead, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstStart f;
        ASSERT_TRUE(f.first.listen());
        std::vector<int> silent;
        for (int i = 0; i < c.silent; ++i) {
            silent.push_back(slowPeer(f.name));
            ASSERT_GE(silent.back(), 0) << std::strerror(errno);
        }
        std::vector<std::unique_ptr<SlowSender>> slow;
        for (int i = 0; i < c.slow; ++i) slow.push_back(std::make_unique<SlowSender>(f.name, 2500));
        // The slow ones have taken their places (or wait with their part) before the start comes.
        apptest::pauseFor(300);
        std::vector<LaunchRequest> requests;
        const int count = c.manyParts ? 3000 : 1;
        for (int i = 0; i < count; ++i)
            requests.push_back({Kind::File, "/photos/a-long-folder-name-for-the-trip/meadow-" + QByteArray::number(i) + ".jpg"});
        std::atomic<int> handed{-1};
        std::thread start([&] { handed = static_cast<int>(SingleInstance(f.name).handOver(requests, 10000)); });
        const bool answered = apptest::waitFor([&] { return handed.load() >= 0; }, 40000);
        // A start of one part holds no place of those read: it is read at once, before any slow
        // peer has been refused.
        int slowStillConnected = 0;
        for (const auto& peer : slow) slowStillConnected += peer->socket.state() == QLocalSocket::ConnectedState;
        start.join();
        ASSERT_TRUE(answered);
        EXPECT_EQ(handed.load(), static_cast<int>(SingleInstance::Handover::Delivered));
        if (!c.manyParts) {
            EXPECT_EQ(slowStillConnected, c.slow);
        }
        ASSERT_EQ(f.deliveries, 1);
        EXPECT_EQ(f.received.size(), requests.size());
        EXPECT_EQ(f.received.back().value, requests.back().value);
        for (int fd : silent) ::close(fd);
    }
}
