#include "platform/gl/GL.h"

#include <EGL/egl.h>

#include <charconv>
#include <mutex>

namespace gl {
namespace {

Table realTable() {
    Table t;
#define QUILLORA_GL_REAL(r, n, p, a) t.n = &::gl##n;
    QUILLORA_GL_CORE_FUNCTIONS(QUILLORA_GL_REAL)
#undef QUILLORA_GL_REAL
    return t;
}

Table gTable = realTable();
Table gExtensions;  // resolved extension entry points, kept for restoreTable()
std::once_flag gExtensionsOnce;

const char* const kNames[] = {
#define QUILLORA_GL_NAME(r, n, p, a) #n,
    QUILLORA_GL_CORE_FUNCTIONS(QUILLORA_GL_NAME) QUILLORA_GL_EXTENSION_FUNCTIONS(QUILLORA_GL_NAME)
#undef QUILLORA_GL_NAME
};

std::mutex gTraceMutex;
std::vector<std::string> gTraceCalls;

}  // namespace

namespace detail {
std::atomic<std::uint64_t> gCounts[static_cast<int>(Fn::Count)];
std::atomic<bool> gTracing{false};

void record(Fn fn, std::string args) {
    std::lock_guard lock(gTraceMutex);
    gTraceCalls.push_back(std::string(kNames[static_cast<int>(fn)]) + "(" + args + ")");
}

void appendArg(std::string& s, double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, res.ptr);
}
}  // namespace detail

Table& table() { return gTable; }

// Resolved once for the process, by the first thread that makes a context current: what
// eglGetProcAddress answers does not depend on the display or the context (EGL 1.5, and libglvnd's
// dispatch stubs on Mesa), so every thread's contexts share one table, written before any other
// thread can read it (call_once orders it before every later call) and never again.
void loadExtensionFunctions() {
    std::call_once(gExtensionsOnce, [] {
#define QUILLORA_GL_LOAD(r, n, p, a) \
    gExtensions.n = reinterpret_cast<decltype(gExtensions.n)>(eglGetProcAddress("gl" #n));
        QUILLORA_GL_EXTENSION_FUNCTIONS(QUILLORA_GL_LOAD)
#undef QUILLORA_GL_LOAD
#define QUILLORA_GL_COPY(r, n, p, a) gTable.n = gExtensions.n;
        QUILLORA_GL_EXTENSION_FUNCTIONS(QUILLORA_GL_COPY)
#undef QUILLORA_GL_COPY
    });
}

void restoreTable() {
    gTable = realTable();
#define QUILLORA_GL_COPY(r, n, p, a) gTable.n = gExtensions.n;
    QUILLORA_GL_EXTENSION_FUNCTIONS(QUILLORA_GL_COPY)
#undef QUILLORA_GL_COPY
}

const char* name(Fn fn) { return kNames[static_cast<int>(fn)]; }

std::uint64_t callCount(Fn fn) { return detail::gCounts[static_cast<int>(fn)].load(std::memory_order_relaxed); }

void resetCallCounts() {
    for (auto& c : detail::gCounts) c.store(0, std::memory_order_relaxed);
}

std::uint64_t totalCallCount() {
    std::uint64_t sum = 0;
    for (auto& c : detail::gCounts) sum += c.load(std::memory_order_relaxed);
    return sum;
}

Trace::Trace() {
    clear();
    detail::gTracing.store(true);
}

Trace::~Trace() { detail::gTracing.store(false); }

std::vector<std::string> Trace::calls() const {
    std::lock_guard lock(gTraceMutex);
    return gTraceCalls;
}

std::vector<std::string> Trace::calls(Fn fn) const {
    std::string prefix = std::string(name(fn)) + "(";
    std::vector<std::string> out;
    std::lock_guard lock(gTraceMutex);
    for (const auto& c : gTraceCalls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void Trace::clear() {
    std::lock_guard lock(gTraceMutex);
    gTraceCalls.clear();
}

}  // namespace gl
