#include "platform/process/Starts.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace platform {

namespace {

// What the process was told to refuse (the test seam), and the kinds of failure said already.
struct Starts {
    std::atomic<bool> threadsFail{false};
    std::atomic<bool> processesFail{false};
    std::mutex mutex;
    std::set<std::string, std::less<>> said;  // under mutex
};

Starts& starts() {
    static Starts* state = new Starts;  // lives for the process: threads may fail to start at its end
    return *state;
}

}  // namespace

void sayNotStarted(std::string_view what, int error, std::string_view outcome) {
    {
        Starts& state = starts();
        std::lock_guard lock(state.mutex);
        if (!state.said.emplace(what).second) return;
    }
    char reason[128] = "";
    const char* text = ::strerror_r(error, reason, sizeof reason);
    std::fprintf(stderr, "quillora: could not start %.*s (%s); %.*s\n", static_cast<int>(what.size()), what.data(),
                 text, static_cast<int>(outcome.size()), outcome.data());
    std::fflush(stderr);
}

bool threadStartsAllowed() {
    return !starts().threadsFail.load(std::memory_order_relaxed);
}

bool processStartsAllowed() {
    return !starts().processesFail.load(std::memory_order_relaxed);
}

void testing::failStarts(bool threads, bool processes) {
    Starts& state = starts();
    state.threadsFail = threads;
    state.processesFail = processes;
    std::lock_guard lock(state.mutex);
    state.said.clear();
}

}  // namespace platform
