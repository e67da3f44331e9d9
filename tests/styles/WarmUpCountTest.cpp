// How many warm-up processes the machine takes: the cores this process may run on (its affinity
// mask, its cgroups' CPU quota, of the unified hierarchy or version 1), the load, the memory free,
// the tasks its task limits leave (the pids cgroups, the user's RLIMIT_NPROC), and the rule that
// one or two processes cost more than they save whatever bounded them.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "styles/ProgramWarmer.h"

namespace {

using styles::ProgramWarmer;
using Capacity = ProgramWarmer::Capacity;

constexpr long long kGB = 1ll << 30;

TEST(WarmUpCount, ALooksWarmUpTakesThreeOrMoreProcessesOrNone) {
    const struct {
        const char* why;
        Capacity capacity;
        int processes;
    } cases[] = {
        {"two cores", {2, 0.0, 64 * kGB}, 0},
        {"three cores", {3, 0.0, 64 * kGB}, 3},
        {"four cores", {4, 0.0, 64 * kGB}, 4},
        {"fifteen cores, memory unknown", {15, 0.0, std::nullopt}, 15},
        {"fifteen cores, thirteen of them busy", {15, 13.0, 64 * kGB}, 0},
        {"fifteen cores, all busy", {15, 40.0, 64 * kGB}, 0},
        {"fifteen cores, memory for one", {15, 0.0, kGB * 8 / 10}, 0},
        {"fifteen cores, memory for two", {15, 0.0, kGB * 16 / 10}, 0},
        {"fifteen cores, memory for three", {15, 0.0, kGB * 24 / 10}, 3},
        {"fifteen cores, no memory", {15, 0.0, 0}, 0},
    };
    for (const auto& [why, capacity, processes] : cases)
        EXPECT_EQ(ProgramWarmer::processCount(capacity), processes) << why;
}

TEST(WarmUpCount, TheBackgroundWarmUpTakesOneAtLeastButNoneWithoutTheMemoryOneTakes) {
    const struct {
        const char* why;
        Capacity capacity;
        int processes;
    } cases[] = {
        {"two cores", {2, 0.0, 64 * kGB}, 1},
        // Half the budget (three at least) is left to a look's warm-up.
        {"eight cores", {8, 0.0, 64 * kGB}, 4},
        {"fifteen cores", {15, 0.0, 64 * kGB}, 7},
        {"fifteen cores, memory for two", {15, 0.0, kGB * 16 / 10}, 1},
        {"fifteen cores, 300 MB free", {15, 0.0, 300ll << 20}, 0},
        {"one core, nothing free", {1, 0.0, 0}, 0},
        {"memory unknown", {4, 0.0, std::nullopt}, 1},
        {"six cores, memory unknown", {6, 0.0, std::nullopt}, 3},
    };
    for (const auto& [why, capacity, processes] : cases)
        EXPECT_EQ(ProgramWarmer::backgroundProcessCount(capacity), processes) << why;
}

// A look's warm-up and the background warm-up take their processes out of one budget: what one
// holds the other does not take again (each used to count from the same cores and memory, 26
// processes and 4.8 GB on 15 cores), and the load those held make is theirs, not other work.
TEST(WarmUpCount, ALooksAndTheBackgroundWarmUpShareOneBudget) {
    const struct {
        const char* why;
        Capacity capacity;
        int look;
        int background;
    } cases[] = {
        {"none held", {15, 0.0, 64 * kGB, 0, 0}, 15, 7},
        {"the background's seven held, their load", {15, 7.0, 64 * kGB, 0, 7}, 8, 1},
        {"the background's seven held, before their load shows", {15, 0.0, 64 * kGB, 0, 7}, 8, 1},
        {"the background's thirteen held", {15, 13.0, 64 * kGB, 0, 13}, 0, 1},
        {"a look's eight held", {15, 8.0, 64 * kGB, 8, 0}, 7, 1},
        {"busy beside the background's held", {15, 9.0, 64 * kGB, 0, 6}, 6, 1},
        // Their memory is out of the memory free: counted back, not twice.
        {"memory for eight free, four held besides", {15, 4.0, kGB * 64 / 10, 0, 4}, 6, 1},
    };
    for (const auto& [why, capacity, look, background] : cases) {
        SCOPED_TRACE(why);
        const int held = capacity.lookProcesses + capacity.backgroundProcesses;
        const int budget = ProgramWarmer::processBudget(capacity);
        EXPECT_EQ(ProgramWarmer::processCount(capacity), look);
        EXPECT_EQ(ProgramWarmer::backgroundProcessCount(capacity), background);
        EXPECT_LE(ProgramWarmer::processCount(capacity) + held, std::max(budget, held));
    }
    // The background warm-up started first and a look's after it together stay within the cores.
    const Capacity start{15, 2.0, 64 * kGB, 0, 0};
    const int background = ProgramWarmer::backgroundProcessCount(start);
    const Capacity then{15, 2.0 + background, 64 * kGB, 0, background};
    EXPECT_LE(background + ProgramWarmer::processCount(then), 15);
    EXPECT_GE(ProgramWarmer::processCount(then), 3) << "a look's warm-up finds no room";
}

// While a user's frame, or a look's warm-up before it, is drawn the background's processes are
// held still: a look's warm-up then finds their cores free, but not their memory.
TEST(WarmUpCount, TheBackgroundsProcessesHeldStillLeaveALooksWarmUpTheirCoresButNotTheirMemory) {
    const struct {
        const char* why;
        Capacity capacity;
        int look;
    } cases[] = {
        {"thirteen cores, the background's ten running", {13, 10.0, 64 * kGB, 0, 10, false}, 3},
        {"thirteen cores, the background's ten held still", {13, 10.0, 64 * kGB, 0, 10, true}, 13},
        {"held still, before their load shows", {13, 0.0, 64 * kGB, 0, 10, true}, 13},
        {"held still, other work on four cores", {13, 14.0, 64 * kGB, 0, 10, true}, 9},
        {"held still, a look's five held besides", {15, 12.0, 64 * kGB, 5, 7, true}, 10},
        {"held still, every core taken by other work", {15, 40.0, 64 * kGB, 0, 7, true}, 0},
        {"held still, memory unknown", {13, 10.0, std::nullopt, 0, 10, true}, 13},
        // Memory for eight free: with the four held, ten in all, six of them new.
        {"held still, memory for eight free", {15, 4.0, kGB * 64 / 10, 0, 4, true}, 6},
        {"held still, memory for two free", {15, 4.0, kGB * 16 / 10, 0, 4, true}, 0},
    };
    for (const auto& [why, capacity, look] : cases) EXPECT_EQ(ProgramWarmer::processCount(capacity), look) << why;
}

// A warm-up process takes a thread a core for its rasteriser, as many workers and a few threads of
// its own (33 on 15 cores): half the tasks free bounds them, the other half is the application's
// (five processes that took 95 of 100 tasks left the application none to start its painter's and
// its listing's threads).
TEST(WarmUpCount, TheTasksFreeBoundTheProcessesAndLeaveHalfToTheApplication) {
    const struct {
        const char* why;
        Capacity capacity;
        int look;
        int background;
    } cases[] = {
        {"no task limit", {15, 0.0, 64 * kGB, 0, 0, false, std::nullopt, 34}, 15, 7},
        {"a limit far above", {15, 0.0, 64 * kGB, 0, 0, false, 4000, 34}, 15, 7},
        {"700 tasks free", {15, 0.0, 64 * kGB, 0, 0, false, 700, 34}, 10, 5},
        {"300 tasks free", {15, 0.0, 64 * kGB, 0, 0, false, 300, 34}, 4, 1},
        {"200 tasks, 120 free", {15, 0.0, 64 * kGB, 0, 0, false, 120, 34}, 0, 1},
        {"100 tasks, 60 free: not one process and as many beside it", {15, 0.0, 64 * kGB, 0, 0, false, 60, 34}, 0, 0},
        {"no task free", {15, 0.0, 64 * kGB, 0, 0, false, 0, 34}, 0, 0},
        // What the processes held take is out of the tasks free: counted back, not twice.
        {"the background's one held, 230 free", {15, 1.0, 64 * kGB, 0, 1, false, 230, 34}, 0, 1},
        {"a look's four held, 180 free", {15, 4.0, 64 * kGB, 4, 0, false, 180, 34}, 0, 1},
        {"memory tighter than the tasks", {15, 0.0, kGB * 24 / 10, 0, 0, false, 4000, 34}, 3, 1},
        {"held still: their cores free, not their tasks", {15, 6.0, 64 * kGB, 0, 6, true, 130, 34}, 0, 1},
        {"held still, tasks for more", {15, 6.0, 64 * kGB, 0, 6, true, 700, 34}, 7, 1},
    };
    for (const auto& [why, capacity, look, background] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(ProgramWarmer::processCount(capacity), look);
        EXPECT_EQ(ProgramWarmer::backgroundProcessCount(capacity), background);
    }
}

TEST(WarmUpCount, ACgroupsCpuQuotaIsReadAsCores) {
    const struct {
        const char* text;
        std::optional<double> cores;
    } cases[] = {
        {"max 100000\n", std::nullopt},  // no quota
        {"200000 100000\n", 2.0},
        {"150000 100000", 1.5},
        {"50000 100000\n", 0.5},
        {"", std::nullopt},
        {"100000", std::nullopt},
        {"0 100000", std::nullopt},
        {"-5 100000", std::nullopt},
        {"lots 100000", std::nullopt},
        {"100000 0", std::nullopt},
    };
    for (const auto& [text, cores] : cases) EXPECT_EQ(ProgramWarmer::cpuQuota(text), cores) << text;
}

TEST(WarmUpCount, TheTightestQuotaOfTheProcesssCgroupAndItsParentsHolds) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quillora-cgroup-" + std::to_string(::getpid()));
    const auto write = [&root](const std::string& folder, const std::string& text) {
        std::filesystem::create_directories(root / folder);
        std::ofstream(root / folder / "cpu.max") << text;
    };
    write("user.slice", "max 100000\n");
    write("user.slice/app", "400000 100000\n");
    write("user.slice/app/quillora", "max 100000\n");
    write("user.slice/pinned", "max 100000\n");
    write("user.slice/pinned/one", "100000 100000\n");
    std::filesystem::create_directories(root / "free");
    const struct {
        const char* self;
        std::optional<double> cores;
    } cases[] = {
        {"0::/user.slice/app/quillora\n", 4.0},  // a parent's quota holds below it
        {"0::/user.slice/pinned/one\n", 1.0},
        {"0::/free\n", std::nullopt},
        {"0::/\n", std::nullopt},
        {"4:memory:/user.slice/app\n1:cpu:/\n", std::nullopt},  // no unified hierarchy
        {"4:memory:/x\n0::/user.slice/app\n", 4.0},
        {"0::/no/such/cgroup\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [self, cores] : cases)
        EXPECT_EQ(ProgramWarmer::cgroupCpuQuota(root, self), cores) << self;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// A folder of cgroup hierarchies of the test's own, removed at its end.
struct CgroupFolder {
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("quillora-cgroups-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    CgroupFolder() { std::filesystem::create_directories(root); }
    ~CgroupFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    CgroupFolder(const CgroupFolder&) = delete;
    CgroupFolder& operator=(const CgroupFolder&) = delete;
    void write(const std::string& file, const std::string& text) const {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    }
};

// A version 1 quota is cpu.cfs_quota_us over cpu.cfs_period_us, -1 for none, in the cpu
// controller's hierarchy, mounted under its controllers' names (a v1 quota of two cores was read as
// none, and twelve warm-up processes ran on its two cores' time).
TEST(WarmUpCount, AVersionOneCpuQuotaIsReadAsTheUnifiedOnesIs) {
    const CgroupFolder cgroups;
    cgroups.write("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    cgroups.write("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    cgroups.write("cpu,cpuacct/service/cpu.cfs_quota_us", "200000\n");
    cgroups.write("cpu,cpuacct/service/cpu.cfs_period_us", "100000\n");
    cgroups.write("cpu,cpuacct/service/worker/cpu.cfs_quota_us", "-1\n");
    cgroups.write("cpu,cpuacct/service/worker/cpu.cfs_period_us", "100000\n");
    cgroups.write("cpu,cpuacct/free/cpu.cfs_quota_us", "-1\n");
    cgroups.write("cpu,cpuacct/free/cpu.cfs_period_us", "100000\n");
    cgroups.write("cpu,cpuacct/half/cpu.cfs_quota_us", "50000\n");
    cgroups.write("cpu,cpuacct/half/cpu.cfs_period_us", "100000\n");
    cgroups.write("cpu/alone/cpu.cfs_quota_us", "300000\n");
    cgroups.write("cpu/alone/cpu.cfs_period_us", "100000\n");
    // Beside version 1 hierarchies the unified one is mounted at "unified".
    cgroups.write("unified/app/cpu.max", "100000 100000\n");
    const struct {
        const char* self;
        std::optional<double> cores;
    } cases[] = {
        {"3:cpu,cpuacct:/service\n", 2.0},
        {"3:cpu,cpuacct:/service/worker\n", 2.0},  // a parent's quota holds below it
        {"3:cpu,cpuacct:/free\n", std::nullopt},
        {"3:cpu,cpuacct:/half\n", 0.5},
        {"3:cpuacct,cpu:/service\n", std::nullopt},  // a mount of that name is not there
        {"2:cpu:/alone\n", 3.0},
        {"4:memory:/service\n", std::nullopt},  // not the cpu controller's
        {"3:cpu,cpuacct:/service\n0::/app\n", 1.0},  // the tighter of both hierarchies
        {"3:cpu,cpuacct:/free\n0::/app\n", 1.0},
    };
    for (const auto& [self, cores] : cases)
        EXPECT_EQ(ProgramWarmer::cgroupCpuQuota(cgroups.root, self), cores) << self;

    std::ofstream(cgroups.root / "self") << "3:cpu,cpuacct:/service\n";
    EXPECT_EQ(ProgramWarmer::usableCores(cgroups.root, cgroups.root / "self"),
              std::min(2, ProgramWarmer::usableCores(cgroups.root, cgroups.root / "no-such-file")));
}

// A version 1 hierarchy of several controllers mounted under its controller's name alone, where no
// folder is named for all of them: its quota is found there all the same.
TEST(WarmUpCount, AVersionOneCpuQuotaIsFoundUnderTheControllersOwnName) {
    const CgroupFolder cgroups;
    cgroups.write("cpu/service/cpu.cfs_quota_us", "200000\n");
    cgroups.write("cpu/service/cpu.cfs_period_us", "100000\n");
    cgroups.write("cpuacct/service/cpuacct.usage", "0\n");
    const struct {
        const char* self;
        std::optional<double> cores;
    } cases[] = {
        {"3:cpu,cpuacct:/service\n", 2.0},
        {"3:cpuacct,cpu:/service\n", 2.0},
        {"2:cpuacct:/service\n", std::nullopt},  // not the cpu controller's
    };
    for (const auto& [self, cores] : cases)
        EXPECT_EQ(ProgramWarmer::cgroupCpuQuota(cgroups.root, self), cores) << self;
}

// The pids controller: pids.max less pids.current, the fewest of the cgroup and its parents, in
// the unified hierarchy and a version 1 pids hierarchy alike.
TEST(WarmUpCount, TheTasksFreeAreTheFewestThePidsControllerLeaves) {
    const CgroupFolder cgroups;
    cgroups.write("service/pids.max", "200\n");
    cgroups.write("service/pids.current", "45\n");
    cgroups.write("service/app/pids.max", "max\n");
    cgroups.write("service/app/pids.current", "40\n");
    cgroups.write("service/tight/pids.max", "100\n");
    cgroups.write("service/tight/pids.current", "40\n");
    cgroups.write("service/over/pids.max", "30\n");
    cgroups.write("service/over/pids.current", "40\n");  // the limit lowered below what runs
    cgroups.write("open/pids.max", "max\n");
    cgroups.write("open/pids.current", "12\n");
    cgroups.write("pids/box/pids.max", "100\n");
    cgroups.write("pids/box/pids.current", "64\n");
    cgroups.write("pids/box/inner/pids.max", "max\n");
    cgroups.write("pids/box/inner/pids.current", "60\n");
    const struct {
        const char* self;
        std::optional<long long> free;
    } cases[] = {
        {"0::/service\n", 155},
        {"0::/service/app\n", 155},  // a parent's limit holds below it
        {"0::/service/tight\n", 60},
        {"0::/service/over\n", 0},
        {"0::/open\n", std::nullopt},
        {"0::/\n", std::nullopt},
        {"8:pids:/box\n", 36},
        {"8:pids:/box/inner\n", 36},
        {"8:pids:/box/inner\n0::/service/tight\n", 36},  // the fewer of both hierarchies
        {"8:pids:/\n0::/service/tight\n", 60},
        {"4:memory:/box\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [self, free] : cases) EXPECT_EQ(ProgramWarmer::cgroupFreeTasks(cgroups.root, self), free) << self;

    std::ofstream(cgroups.root / "self") << "0::/service/tight\n";
    const std::optional<long long> free = ProgramWarmer::freeTasks(cgroups.root, cgroups.root / "self");
    ASSERT_TRUE(free);
    EXPECT_LE(*free, 60) << "the cgroup's limit was not taken";
}

// RLIMIT_NPROC counts every thread of the user's processes (by real user), whoever else runs.
TEST(WarmUpCount, TheUsersTaskLimitLessTheThreadsOfTheUsersProcessesIsFree) {
    const CgroupFolder proc;
    const auto process = [&proc](const std::string& pid, const std::string& uid, int threads) {
        proc.write(pid + "/status", "Name:\tx\nUid:\t" + uid + "\t0\t0\t0\nGid:\t0\t0\t0\t0\nThreads:\t" +
                                        std::to_string(threads) + "\n");
    };
    process("1", "0", 1);
    process("310", "1000", 19);
    process("311", "1000", 19);
    process("400", "1001", 50);
    // Of the real user 1001 though its effective user is 1000: counted for 1001.
    proc.write("401/status", "Name:\tx\nUid:\t1001\t1000\t1000\t1000\nThreads:\t7\n");
    process("self", "1000", 3);  // no process's number: not a process of its own
    proc.write("loadavg", "0.0\n");
    const struct {
        unsigned uid;
        long long limit;
        long long free;
    } cases[] = {
        {1000, 100, 62},
        {1000, 38, 0},
        {1000, 20, 0},
        {1001, 100, 43},
        {1002, 100, 100},
    };
    for (const auto& [uid, limit, free] : cases)
        EXPECT_EQ(ProgramWarmer::userFreeTasks(proc.root, uid, limit), free) << uid << " " << limit;
}

// The cores the calling thread may run on.
std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    return cores;
}

TEST(WarmUpCount, TheCoresAreThoseOfTheAffinityMask) {
    const std::vector<int> allowed = allowedCores();
    ASSERT_FALSE(allowed.empty());
    for (const std::size_t pinned : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (pinned > allowed.size()) break;
        SCOPED_TRACE(pinned);
        // On a thread of its own, pinned as `taskset` pins a process.
        int seen = 0;
        std::optional<ProgramWarmer::Apart> shares;
        std::thread pinnedThread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < pinned; ++i) CPU_SET(allowed[i], &set);
            if (::sched_setaffinity(0, sizeof set, &set) != 0) return;
            seen = ProgramWarmer::usableCores();
            // A warm-up process started from here takes no more shares than the cores.
            const std::string share = "0/" + std::to_string(pinned + 1);
            shares = ProgramWarmer::parseApart(
                {ProgramWarmer::kApartArgument, "7", "1", "Noise", "96x72", share, "2", ""});
        });
        pinnedThread.join();
        EXPECT_GE(seen, 1);
        EXPECT_LE(seen, static_cast<int>(pinned));
        EXPECT_EQ(shares, std::nullopt);
    }
}

// The cores counted are the affinity mask's, cut down to the cgroup's quota (never below one) and
// never raised by it: read from a cgroup hierarchy and a /proc/self/cgroup of the test's own.
TEST(WarmUpCount, TheCoresCountedAreTheMasksCutToTheCgroupsQuota) {
    const int mask = static_cast<int>(allowedCores().size());
    ASSERT_GE(mask, 1);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quillora-cgroup-cores-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "app");
    std::ofstream(root / "self") << "0::/app\n";
    const struct {
        const char* cpuMax;
        int cores;
    } cases[] = {
        {"100000 100000\n", 1},
        {"50000 100000\n", 1},  // half a core's time: one core still
        {"250000 100000\n", std::min(mask, 2)},
        {"max 100000\n", mask},
        {"100000000 100000\n", mask},  // a quota of more cores than the mask holds
    };
    for (const auto& [cpuMax, cores] : cases) {
        SCOPED_TRACE(cpuMax);
        std::ofstream(root / "app" / "cpu.max", std::ios::trunc) << cpuMax;
        EXPECT_EQ(ProgramWarmer::usableCores(root, root / "self"), cores);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace
