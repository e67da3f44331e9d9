// One running program: a later start hands its requests over a local socket; the messages, the
// command line and the display check that come before it.
#include "app/LaunchRequests.h"
#include "app/SingleInstance.h"
#include "tests/app/support/AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

using app::LaunchRequest;
using Kind = app::LaunchRequest::Kind;

TEST(SingleInstance, ASecondStartHandsItsRequestsToTheFirst) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("quillora.socket"));
    app::SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    std::vector<LaunchRequest> received;
    bool raised = false;
    QObject::connect(&first, &app::SingleInstance::requestsReceived, &first,
                     [&](const std::vector<LaunchRequest>& requests) {
                         received = requests;
                         raised = true;
                     });
    const std::vector<LaunchRequest> sent = {{Kind::File, QStringLiteral("/home/me/Pictures/a b.jpg")},
                                             {Kind::Url, QStringLiteral("quillora:")},
                                             {Kind::Shortcut, QStringLiteral("Take Photo")}};
    // The second start blocks on its socket; it runs beside this event loop.
    std::atomic<int> answer{-1};
    std::thread second([&] {
        app::SingleInstance instance(name);
        answer = instance.sendToRunningInstance(sent, 5000) ? 1 : 0;
    });
    EXPECT_TRUE(apptest::waitFor([&] { return raised && answer >= 0; }));
    second.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(received, sent);

    // Someone is listening: a third start cannot take the socket.
    app::SingleInstance third(name);
    EXPECT_FALSE(third.listen());
}

TEST(SingleInstance, NobodyListeningMeansStartingOwnAndAStaleSocketIsReplaced) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("quillora.socket"));
    app::SingleInstance lonely(name);
    EXPECT_FALSE(lonely.sendToRunningInstance({{Kind::Shortcut, QStringLiteral("Load Photo")}}, 300));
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
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("quillora.socket"));
    app::SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    int deliveries = 0;
    QObject::connect(&first, &app::SingleInstance::requestsReceived, &first,
                     [&](const std::vector<LaunchRequest>&) { ++deliveries; });
    const QByteArray messages[] = {
        "hello\nfile\t/etc/passwd\nend\n",                   // no greeting
        QByteArray(70 * 1024, 'x') + "\nend\n",               // too long
    };
    for (const QByteArray& message : messages) {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.flush();
        apptest::waitFor([&] { return socket.state() != QLocalSocket::ConnectedState; }, 2000);
    }
    EXPECT_EQ(deliveries, 0);
}

TEST(LaunchRequests, LinesAndTheCommandLine) {
    // Lines: a relative path or an unknown kind is refused.
    EXPECT_EQ(LaunchRequest::fromLine(QStringLiteral("file\t/a/b.png")), (LaunchRequest{Kind::File, "/a/b.png"}));
    EXPECT_FALSE(LaunchRequest::fromLine(QStringLiteral("file\tb.png")));
    EXPECT_FALSE(LaunchRequest::fromLine(QStringLiteral("run\t/bin/sh")));
    EXPECT_FALSE(LaunchRequest::fromLine(QStringLiteral("url\t")));
    const LaunchRequest tricky{Kind::File, QStringLiteral("/a/b\nshortcut\tTake Photo")};
    EXPECT_FALSE(tricky.toLine().contains(QLatin1Char('\n')));

    const app::CommandLine line = app::parseCommandLine(
        {QStringLiteral("photo.jpg"), QStringLiteral("/abs/x.png"), QStringLiteral("file:///tmp/y%20z.gif"),
         QStringLiteral("quillora:"), QStringLiteral("https://example.org/a.jpg"), QStringLiteral("--shortcut=Take Photo"),
         QStringLiteral("--shortcut"), QStringLiteral("Load Photo"), QStringLiteral("--verbose")},
        QStringLiteral("/home/me"));
    const std::vector<LaunchRequest> expected = {
        {Kind::File, QStringLiteral("/home/me/photo.jpg")}, {Kind::File, QStringLiteral("/abs/x.png")},
        {Kind::File, QStringLiteral("/tmp/y z.gif")},        {Kind::Url, QStringLiteral("quillora:")},
        {Kind::Shortcut, QStringLiteral("Take Photo")},      {Kind::Shortcut, QStringLiteral("Load Photo")}};
    EXPECT_EQ(line.requests, expected);
    ASSERT_EQ(line.ignored.size(), 2u);
    EXPECT_EQ(line.ignored[0].argument, QStringLiteral("https://example.org/a.jpg"));
    EXPECT_EQ(line.ignored[1].argument, QStringLiteral("--verbose"));
    for (const app::IgnoredArgument& ignored : line.ignored) EXPECT_FALSE(ignored.reason.isEmpty()) << qPrintable(ignored.argument);
}

TEST(LaunchRequests, OnlyOurOwnSchemeIsAUrlAnythingElseIsAPath) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (const char* name : {"note:1.jpg", "http:x.png"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString argument;
        std::vector<LaunchRequest> expected;  // none: ignored, with a reason
    } cases[] = {
        {QStringLiteral("note:1.jpg"), {{Kind::File, folder + QStringLiteral("/note:1.jpg")}}},
        {QStringLiteral("http:x.png"), {{Kind::File, folder + QStringLiteral("/http:x.png")}}},
        // Not there: a path still, whose opening says why it cannot be opened.
        {QStringLiteral("note:2.jpg"), {{Kind::File, folder + QStringLiteral("/note:2.jpg")}}},
        {QStringLiteral("Quillora:open"), {{Kind::Url, QStringLiteral("Quillora:open")}}},
        {QStringLiteral("file:///srv/a%3Ab.jpg"), {{Kind::File, QStringLiteral("/srv/a:b.jpg")}}},
        {QStringLiteral("ftp://example.org/a.jpg"), {}},
    };
    for (const Case& c : cases) {
        const app::CommandLine line = app::parseCommandLine({c.argument}, folder);
        EXPECT_EQ(line.requests, c.expected) << qPrintable(c.argument);
        EXPECT_EQ(line.ignored.size(), c.expected.empty() ? 1u : 0u) << qPrintable(c.argument);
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
