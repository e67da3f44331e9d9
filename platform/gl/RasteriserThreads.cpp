#include "platform/gl/RasteriserThreads.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/process/TaskLimit.h"

namespace platform {

namespace {

// Each of the rasteriser's threads comes with one of its compute pool's; both are started once for
// the display, whatever the contexts made on it.
constexpr long long kTasksPerThread = 2;
// Left beside them: the driver's program-cache writers (four) and a few of the program's own.
constexpr long long kTasksBeside = 8;

// The count a caller gave in LP_NUM_THREADS; none where unset or not a count.
std::optional<int> callersCount() {
    const char* text = std::getenv("LP_NUM_THREADS");
    if (text == nullptr || text[0] == '\0') return std::nullopt;
    const std::string_view given(text);
    int count = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), count);
    if (error != std::errc() || end != given.data() + given.size() || count < 0) return std::nullopt;
    return count;
}

}  // namespace

int rasteriserThreadsFor(std::optional<long long> freeTasks, int wanted) {
    wanted = std::max(0, wanted);
    if (!freeTasks) return wanted;
    const long long room = std::max(0ll, *freeTasks - kTasksBeside) / kTasksPerThread;
    return static_cast<int>(std::min<long long>(wanted, room));
}

void fitRasteriserToTaskLimit() {
    const std::optional<int> asked = callersCount();
    const int wanted = asked.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const int given = rasteriserThreadsFor(process::freeTasks(), wanted);
    if (given >= wanted) return;
    char count[16] = "";
    *std::to_chars(count, count + sizeof count - 1, given).ptr = '\0';
    ::setenv("LP_NUM_THREADS", count, 1);
    std::fprintf(stderr,
                 "quillora: the task limit leaves room for %d of the rasteriser's %d threads; it draws on %s\n",
                 given, wanted, given == 0 ? "the renderer's thread alone" : "those");
    std::fflush(stderr);
}

}  // namespace platform
