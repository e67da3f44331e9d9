// Preloaded into a real start of the program by its tests: a task limit that lets Qt's image pool
// start only some of its threads, and a way to ask the program to quit as Ctrl+Q does.
//
// QUILLORA_TEST_POOL_THREADS=N: the first N threads of Qt's pools start, later ones are refused
// with EAGAIN (as a task limit does); every other thread starts. The process sees two cores at
// least, so that its image pool asks for more than one thread on any machine.
// QUILLORA_TEST_QUIT_FIFO=PATH: a byte written to that FIFO triggers the main window's quit action
// (once the window is there), and "pool stand-in: quit asked" is said on standard error.
// Both are taken out of the environment at load, so that processes the program starts run as
// they would.
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int> gPoolThreadsLeft{-1};  // -1: any number
bool gAtLeastTwoCores = false;

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
Create realCreate() {
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

// Whether `caller` lies in QThread::start, whose argument is then the thread being started.
bool inQThreadStart(void* caller) {
    Dl_info info{};
    return ::dladdr(caller, &info) != 0 && info.dli_sname != nullptr &&
           std::strncmp(info.dli_sname, "_ZN7QThread5start", 17) == 0;
}

void triggerQuit() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* quit = widget->findChild<QAction*>(QStringLiteral("quit"))) {
            std::fprintf(stderr, "pool stand-in: quit asked\n");
            quit->trigger();
            return;
        }
    QTimer::singleShot(50, qApp, triggerQuit);  // no window yet
}

void waitForQuit(std::string fifo) {
    const int in = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // blocks until the test opens it
    char byte = 0;
    if (in < 0 || ::read(in, &byte, 1) != 1) return;
    ::close(in);
    // The application is made before the window that the test waits for.
    while (QCoreApplication::instance() == nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QMetaObject::invokeMethod(QCoreApplication::instance(), triggerQuit, Qt::QueuedConnection);
}

[[gnu::constructor]] void takeTheEnvironment() {
    if (const char* threads = std::getenv("QUILLORA_TEST_POOL_THREADS")) {
        int allowed = -1;
        std::from_chars(threads, threads + std::strlen(threads), allowed);
        gPoolThreadsLeft = allowed;
        gAtLeastTwoCores = true;
        ::unsetenv("QUILLORA_TEST_POOL_THREADS");
    }
    if (const char* fifo = std::getenv("QUILLORA_TEST_QUIT_FIFO")) {
        std::thread(waitForQuit, std::string(fifo)).detach();
        ::unsetenv("QUILLORA_TEST_QUIT_FIFO");
    }
    // Nothing the program starts loads this again.
    ::unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    if (gPoolThreadsLeft.load() >= 0 && inQThreadStart(__builtin_return_address(0))) {
        const auto* started = static_cast<const QThread*>(argument);
        if (std::strcmp(started->metaObject()->className(), "QThreadPoolThread") == 0 ||
            started->objectName() == QLatin1String("Thread (pooled)")) {
            for (int left = gPoolThreadsLeft.load();;) {
                if (left == 0) return EAGAIN;
                if (gPoolThreadsLeft.compare_exchange_weak(left, left - 1)) break;
            }
        }
    }
    return realCreate()(thread, attributes, start, argument);
}

extern "C" int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) {
    using Get = int (*)(pid_t, size_t, cpu_set_t*);
    static const auto real = reinterpret_cast<Get>(::dlsym(RTLD_NEXT, "sched_getaffinity"));
    const int answer = real(pid, size, set);
    if (answer == 0 && gAtLeastTwoCores && size >= sizeof(cpu_set_t) && CPU_COUNT_S(size, set) < 2) {
        CPU_SET_S(0, size, set);
        CPU_SET_S(1, size, set);
    }
    return answer;
}
