// Real first starts of the program whose image pool could not start all its threads (a task limit
// taken by other work, stood in for by a preloaded library that refuses the pool's threads past a
// count): Qt waits at its end for every pool thread it asked for, so a start whose pool kept none
// ends at once with the sentence and status 1, and one that kept some but lost others ends when it
// is asked to quit. Neither waits for good.
#include "tests/app/support/AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/Sanitized.h"

namespace {

struct LostCase {
    const char* name;
    int poolThreads;   // the pool threads that may start
    bool askToQuit;    // quit as Ctrl+Q does once the window is there
    int status;        // the status the start ends with
    const char* said;  // on standard error
};

TEST(PoolThreadsLost, AStartWhosePoolLostThreadsEndsAndNeverWaitsForThem) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizers start threads through a pthread_create of their own";
#endif
    const LostCase cases[] = {
        {"the pool kept no thread", 0, false, 1,
         "quillora: the task limit leaves no room for the threads drawing needs; end other programs or raise "
         "the "
         "limit"},
        {"the pool kept one thread of several", 1, true, 0,
         "could not start some of the image pool's threads"},
    };
    for (const LostCase& lost : cases) {
        SCOPED_TRACE(lost.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = home.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(name), folder);
        }
        // No warm-up processes, whose own end the quit could wait for instead.
        environment.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLORA_POOL_STAND_IN));
        environment.insert(QStringLiteral("QUILLORA_TEST_POOL_THREADS"), QString::number(lost.poolThreads));
        const QString fifo = home.filePath(QStringLiteral("quit.fifo"));
        if (lost.askToQuit) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            environment.insert(QStringLiteral("QUILLORA_TEST_QUIT_FIFO"), fifo);
        }
        QProcess start;
        start.setProcessEnvironment(environment);
        start.setWorkingDirectory(home.path());
        start.setProcessChannelMode(QProcess::SeparateChannels);
        start.start(QStringLiteral(QUILLORA_PROGRAM), {});
        ASSERT_TRUE(start.waitForStarted(30000));
        if (lost.askToQuit) {
            // The program's reader opens the FIFO at load; the quit waits there for the window.
            int out = -1;
            EXPECT_TRUE(apptest::waitFor(
                [&] {
                    out = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    return out >= 0 || start.state() == QProcess::NotRunning;
                },
                60000))
                << "the stand-in never read its FIFO";
            if (out >= 0) {
                EXPECT_EQ(::write(out, "q", 1), 1);
                ::close(out);
            }
        }
        const bool ended = apptest::waitFor([&] { return start.state() == QProcess::NotRunning; }, 60000);
        if (!ended) {
            start.kill();
            start.waitForFinished(30000);
        }
        const QByteArray said = start.readAllStandardError();
        ASSERT_TRUE(ended) << "the start never ended: " << said.toStdString();
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(start.exitCode(), lost.status) << said.toStdString();
        EXPECT_TRUE(said.contains(lost.said)) << said.toStdString();
        if (lost.askToQuit) {
            EXPECT_TRUE(said.contains("pool stand-in: quit asked")) << said.toStdString();
        }
    }
}

}  // namespace
