// The program a user starts: it reads the moment of the start before the application's libraries
// are loaded and replaces itself by the application beside it, which takes that moment.
#include "app/LaunchRequests.h"
#include "tests/app/support/AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

QByteArray bootId() {
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

bool writeScript(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A folder holding a copy of the launcher and, beside it, a stand-in application that prints what
// it was given: the variable, its own pid and its arguments, one a line.
struct Installed {
    QTemporaryDir dir;
    QString bin = dir.filePath(QStringLiteral("bin"));
    QString launcher = bin + QStringLiteral("/quillora");
    Installed(bool withApplication = true) {
        QDir().mkpath(bin);
        QFile::copy(QStringLiteral(QUILLORA_LAUNCHER), launcher);
        QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (withApplication)
            writeScript(bin + QStringLiteral("/quillora-app"),
                        "#!/bin/sh\nprintf '%s\\n' \"${QUILLORA_LAUNCHED_AT-unset}\" \"$$\"\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    }
};

struct Ran {
    int status = -1;
    QList<QByteArray> lines;
    QByteArray errors;
    quint64 before = 0, after = 0;
};

Ran run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    Ran result;
    QProcess start;
    start.setProcessEnvironment(environment);
    result.before = app::bootClockNanoseconds();
    start.start(program, arguments);
    if (!start.waitForFinished(60000)) return result;
    result.after = app::bootClockNanoseconds();
    result.status = start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -1;
    result.lines = start.readAllStandardOutput().split('\n');
    result.errors = start.readAllStandardError();
    return result;
}

TEST(Launcher, ReplacesItselfByTheApplicationBesideItTellingItTheStartsMoment) {
    Installed installed;
    // Decoys: an application of that name on the search path, and one beside a link to the
    // launcher from another folder. Neither is the one beside the launcher itself.
    const QString decoys = installed.dir.filePath(QStringLiteral("decoys"));
    QDir().mkpath(decoys);
    ASSERT_TRUE(writeScript(decoys + QStringLiteral("/quillora-app"), "#!/bin/sh\necho decoy\n"));
    ASSERT_TRUE(QFile::link(installed.launcher, decoys + QStringLiteral("/quillora")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), decoys + QStringLiteral(":") + environment.value(QStringLiteral("PATH")));
    const QStringList arguments{QStringLiteral("/photos/a b.jpg"), QStringLiteral("--shortcut=Take Photo"),
                                QStringLiteral("quillora:")};
    struct Case {
        const char* name;
        QString program;
        QString inherited;  // a variable the start was given, never passed on as its moment
    };
    const Case cases[] = {
        {"started by its path", installed.launcher, {}},
        {"started through a link elsewhere", decoys + QStringLiteral("/quillora"), {}},
        {"given a moment from elsewhere", installed.launcher, QStringLiteral("1:1:") + QString::fromLatin1(bootId())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment given = environment;
        if (!c.inherited.isEmpty()) given.insert(QString::fromLatin1(app::kLaunchedAtVariable), c.inherited);
        const Ran result = run(c.program, arguments, given);
        ASSERT_EQ(result.status, 0) << result.errors.toStdString();
        ASSERT_GE(result.lines.size(), 5) << result.lines.join('\n').toStdString();
        EXPECT_NE(result.lines[0], QByteArray("decoy"));
        // The moment is this process's (the pid is kept across the replacement), of this boot,
        // read between the start and its end.
        const QList<QByteArray> moment = result.lines[0].split(':');
        ASSERT_EQ(moment.size(), 3) << result.lines[0].toStdString();
        EXPECT_EQ(moment[1], result.lines[1]);
        EXPECT_EQ(moment[2], bootId());
        const quint64 nanoseconds = moment[0].toULongLong();
        EXPECT_GE(nanoseconds, result.before);
        EXPECT_LE(nanoseconds, result.after);
        EXPECT_EQ(app::launchedAtMoment(result.lines[0], result.lines[1].toLongLong(), bootId(), result.after),
                  nanoseconds);
        // The arguments as given.
        EXPECT_EQ(result.lines.mid(2, 3), (QList<QByteArray>{"/photos/a b.jpg", "--shortcut=Take Photo", "quillora:"}));
    }
}

TEST(Launcher, WithoutTheApplicationBesideItSaysSoAndFails) {
    Installed alone(false);
    const Ran result = run(alone.launcher, {}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(result.status, 127);
    EXPECT_TRUE(result.errors.contains("quillora: cannot start " + QFile::encodeName(alone.bin) + "/quillora-app"))
        << result.errors.toStdString();
}

TEST(Launcher, TheApplicationTakesOnlyAMomentOfItsOwnProcessAndBoot) {
    const QByteArray boot = "0f3c2a9e-1b7d-4c55-9e0a-6d2b8f1c4e77";
    const quint64 entered = 500'000'000'000ull;
    struct Case {
        const char* name;
        QByteArray said;
        quint64 taken;
    } cases[] = {
        {"the launcher's", "499000000000:4242:" + boot, 499'000'000'000ull},
        {"at the entry itself", "500000000000:4242:" + boot, entered},
        {"from the boot's first moment", "1:4242:" + boot, 1},
        {"after the entry", "500000000001:4242:" + boot, 0},
        {"another process's", "499000000000:4243:" + boot, 0},
        {"another boot's", "499000000000:4242:1f3c2a9e-1b7d-4c55-9e0a-6d2b8f1c4e77", 0},
        {"no boot", "499000000000:4242:", 0},
        {"zero", "0:4242:" + boot, 0},
        {"negative", "-5:4242:" + boot, 0},
        {"past the clock's range", "99999999999999999999:4242:" + boot, 0},
        {"trailing text", "499000000000x:4242:" + boot, 0},
        {"no pid", "499000000000::" + boot, 0},
        {"a field more", "499000000000:4242:" + boot + ":1", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(app::launchedAtMoment(c.said, 4242, boot, entered), c.taken) << c.name;
    // Where this program cannot tell its boot, nothing is taken.
    EXPECT_EQ(app::launchedAtMoment("499000000000:4242:", 4242, "", entered), 0u);

    // In this process: the variable is taken out of the environment whatever it says, so that no
    // process started later inherits it; a moment that is no launcher's leaves the entry's.
    const quint64 now = app::bootClockNanoseconds();
    const std::string mine = std::to_string(now - 1000) + ":" + std::to_string(::getpid()) + ":" + bootId().toStdString();
    for (const auto& [said, taken] : {std::pair{mine, now - 1000}, std::pair{std::string("1:1:x"), now}}) {
        ASSERT_EQ(::setenv(app::kLaunchedAtVariable, said.c_str(), 1), 0);
        EXPECT_EQ(app::startMomentOfThisProcess(now), taken) << said;
        EXPECT_EQ(std::getenv(app::kLaunchedAtVariable), nullptr);
    }
    EXPECT_EQ(app::startMomentOfThisProcess(now), now);
}

TEST(Launcher, TheApplicationHandsOverTheMomentTheLauncherRead) {
    // The real application, started as the launcher starts it (the same process, the variable
    // set), hands its request to a running program with the launcher's moment; a moment told for
    // another process is not taken, and the application's own reading goes instead.
    for (const bool itsOwn : {true, false}) {
        SCOPED_TRACE(itsOwn ? "its own process's" : "another process's");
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
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        start.setProcessEnvironment(environment);
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString pid = itsOwn ? QStringLiteral("$$") : QStringLiteral("1");
        const quint64 before = app::bootClockNanoseconds();
        start.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("export %1=\"1000:%2:$(cat /proc/sys/kernel/random/boot_id)\"; exec '%3' /photos/x.jpg")
                         .arg(QString::fromLatin1(app::kLaunchedAtVariable), pid,
                              QStringLiteral(QUILLORA_APPLICATION))});
        QLocalSocket* peer = nullptr;
        QByteArray received;
        ASSERT_TRUE(apptest::waitFor(
            [&] {
                if (!peer) peer = running.nextPendingConnection();
                if (peer) received += peer->readAll();
                return received.endsWith("\nend\n");
            },
            60000));
        peer->write("ok\n");
        peer->flush();
        ASSERT_TRUE(apptest::waitFor([&] { return start.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(start.exitCode(), 0);
        std::optional<app::StartMoment> made;
        for (const QByteArray& line : received.split('\n'))
            if (line.startsWith("made\t")) made = app::StartMoment::fromLine(line);
        ASSERT_TRUE(made) << received.toStdString();
        EXPECT_EQ(made->boot, bootId());
        if (itsOwn)
            EXPECT_EQ(made->nanoseconds, 1000u);
        else
            EXPECT_GE(made->nanoseconds, before);
    }
}

}  // namespace
