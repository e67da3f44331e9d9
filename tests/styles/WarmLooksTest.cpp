// The markers of warm looks: their key changes with whatever leaves Mesa's disk cache without the
// code made before (another build, renderer, driver or LLVM build, another count of CPUs, the
// CPUs of the affinity mask as `taskset` leaves them), a changed key trusts nothing marked before,
// and a marker holds exactly for the program keys it lists.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "styles/WarmLooks.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TemporaryFolder.h"

// Renames refused while set, as a disk that takes no new name refuses them.
std::atomic<bool> refuseRenames{false};

extern "C" int rename(const char* from, const char* to) {
    if (refuseRenames) {
        errno = EROFS;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace {

using test_support::TemporaryFolder;


// Whatever leaves Mesa's disk cache without the code made before gives another key: a run on one
// CPU fewer (Mesa's cache keys llvmpipe's code by the CPUs it counts), another driver or LLVM.
TEST(WarmLooks, MarkersAreKeyedByBuildRendererCpusAndDriverLibraries) {
    const styles::WarmLooksKeyFields base{"build-id 1234", "llvmpipe\nMesa 22.3", 7, "swrast_dri.so ab12\n",
                                          "libLLVM-15.so.1 cd34\n"};
    const std::string key = styles::warmLooksKey(base);
    struct Case {
        const char* what;
        styles::WarmLooksKeyFields fields;
        bool same;
    } cases[] = {
        {"the same", base, true},
        {"another build", {"build-id 1235", base.renderer, 7, base.driverBuild, base.llvmBuild}, false},
        {"another Mesa", {base.build, "llvmpipe\nMesa 23.0", 7, base.driverBuild, base.llvmBuild}, false},
        {"one CPU fewer", {base.build, base.renderer, 6, base.driverBuild, base.llvmBuild}, false},
        {"another driver build", {base.build, base.renderer, 7, "swrast_dri.so ab13\n", base.llvmBuild}, false},
        {"another LLVM build", {base.build, base.renderer, 7, base.driverBuild, "libLLVM-15.so.1 cd35\n"}, false},
        {"the parts run together", {"build-id 1234llvmpipe", "\nMesa 22.3", 7, base.driverBuild, base.llvmBuild},
         false},
        {"a build moved between libraries", {base.build, base.renderer, 7, "", base.driverBuild + base.llvmBuild},
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(styles::warmLooksKey(c.fields) == key, c.same) << c.what;

    // This process's fields: the CPUs it may run on, and the driver and LLVM it loaded, by build-id.
    const styles::WarmLooksKeyFields here = styles::warmLooksKeyFieldsHere();
    ASSERT_FALSE(here.renderer.empty()) << "no OpenGL ES 3 context";
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(here.cpus, CPU_COUNT(&set));
    if (here.renderer.find("llvmpipe") != std::string::npos) {
        EXPECT_NE(here.driverBuild.find("_dri.so "), std::string::npos) << here.driverBuild;
        EXPECT_NE(here.llvmBuild.find("libLLVM"), std::string::npos) << here.llvmBuild;
        EXPECT_EQ(here.driverBuild.find(" none"), std::string::npos) << here.driverBuild;
    }

    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const styles::WarmLooks oldBuild(folder.path / "markers", "key-a");
    const styles::WarmLooks newBuild(folder.path / "markers", "key-b");
    const styles::ProgramKeyHashes programs = {7, 0xfedcba9876543210ull};
    EXPECT_FALSE(oldBuild.isWarm("cartoonStyle", programs));
    oldBuild.markWarm("cartoonStyle", programs);
    EXPECT_TRUE(oldBuild.isWarm("cartoonStyle", programs));
    EXPECT_FALSE(oldBuild.isWarm("retroStyle", programs));
    // A changed key trusts nothing marked before, and its first mark clears the old ones away.
    EXPECT_FALSE(newBuild.isWarm("cartoonStyle", programs));
    newBuild.markWarm("retroStyle", programs);
    EXPECT_TRUE(newBuild.isWarm("retroStyle", programs));
    EXPECT_FALSE(oldBuild.isWarm("cartoonStyle", programs));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "markers" / "key-a"));
    // A class name is a file name only as letters, digits, '-' and '_'.
    newBuild.markWarm("../escape", programs);
    EXPECT_TRUE(newBuild.isWarm("../escape", programs));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "escape"));
}

// The CPUs a marker's key counts are those the process may run on, as `taskset` leaves them: a
// child pinned to one core, then to two, counts one, then two, whatever the machine has.
TEST(WarmLooks, TheMarkersKeyCountsTheCpusOfTheAffinityMask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    for (const int pinned : {1, 2}) {
        if (pinned > static_cast<int>(cores.size())) break;
        SCOPED_TRACE(pinned);
        // The child starts again from the test's executable (no GL of this process in it), pins
        // itself, makes its context and ends with the count its key was made from.
        EXPECT_EXIT(
            {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int i = 0; i < pinned; ++i) CPU_SET(cores[static_cast<std::size_t>(i)], &set);
                if (::sched_setaffinity(0, sizeof set, &set) != 0) std::exit(100);
                const styles::WarmLooksKeyFields here = styles::warmLooksKeyFieldsHere();
                std::exit(here.renderer.empty() ? 101 : here.cpus);
            },
            ::testing::ExitedWithCode(pinned), "");
    }
}

// A marker says which programs were warmed: a look is warm exactly when every key of its programs
// now is listed, so a look whose programs changed keys (a builder changed by an update, another
// animation) is warmed again although its marker is kept.
TEST(WarmLooks, AMarkerHoldsOnlyForTheProgramKeysItLists) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const styles::WarmLooks markers(folder.path / "markers", "key");
    const styles::ProgramKeyHashes marked = {0x11, 0x22, 0x33};
    markers.markWarm("cartoonStyle", marked);
    struct Case {
        const char* what;
        styles::ProgramKeyHashes now;
        bool warm;
    } cases[] = {
        {"the same keys", {0x11, 0x22, 0x33}, true},
        {"the same keys in another order", {0x33, 0x11, 0x22}, true},
        {"fewer programs, all warmed", {0x11, 0x33}, true},
        {"one key changed", {0x11, 0x22, 0x34}, false},
        {"one program more", {0x11, 0x22, 0x33, 0x44}, false},
        {"no keys known", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(markers.isWarm("cartoonStyle", c.now), c.warm) << c.what;
    // Marking the changed set keeps what was warmed before: either set is warm afterwards.
    markers.markWarm("cartoonStyle", {0x11, 0x22, 0x34});
    EXPECT_TRUE(markers.isWarm("cartoonStyle", {0x11, 0x22, 0x34}));
    EXPECT_TRUE(markers.isWarm("cartoonStyle", marked));
    // A marker from before markers listed keys (an empty file) holds for nothing.
    std::ofstream(folder.path / "markers" / "key" / "retroStyle").flush();
    EXPECT_FALSE(markers.isWarm("retroStyle", marked));
}

// A marker whose list cannot take its name (the rename refused) is not written: the look stays
// cold, no half-made list is left, and the markers of other builds stay, as they go only once
// this build's marker is in place.
TEST(WarmLooks, AMarkerWhoseRenameFailsIsNotTakenAsWritten) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const styles::WarmLooks before(folder.path / "markers", "before");
    before.markWarm("cartoonStyle", {0x11, 0x22});
    ASSERT_TRUE(before.isWarm("cartoonStyle", {0x11, 0x22}));
    const styles::WarmLooks markers(folder.path / "markers", "key");
    refuseRenames = true;
    markers.markWarm("cartoonStyle", {0x33});
    refuseRenames = false;
    EXPECT_FALSE(markers.isWarm("cartoonStyle", {0x33}));
    EXPECT_TRUE(before.isWarm("cartoonStyle", {0x11, 0x22}))
        << "another build's markers went for a marker never written";
    EXPECT_FALSE(std::filesystem::exists(folder.path / "markers" / "key" / "cartoonStyle.new"));
}

// What a user's disk may hold in place of a look's marker, its ".new" or its note that it went: the
// look's check returns (a pipe's open would hold the renderer for ever), finds the look cold, and
// the look's marking replaces it, said once; the look is warm after.
class WarmLooksBesideNoFile : public ::testing::TestWithParam<test_support::InPlace> {};

TEST_P(WarmLooksBesideNoFile, AMarkersPlaceHoldingNoFileIsReplacedAndSaidOnce) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const styles::WarmLooks markers(folder.path / "markers", "key");
    const styles::ProgramKeyHashes programs = {0x11, 0x22};
    const std::filesystem::path place = folder.path / "markers" / "key";
    for (const char* name : {"cartoonStyle", "cartoonStyle.new", "cartoonStyle.went"}) {
        SCOPED_TRACE(name);
        int socketFd = -1;
        ASSERT_TRUE(test_support::makeInPlace(GetParam(), place / name, &socketFd));
        bool warm = true;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(test_support::returnsWithin(
            [&] {
                warm = markers.isWarm("cartoonStyle", programs);
                markers.markWarm("cartoonStyle", programs);
                markers.noteWent("cartoonStyle");
            },
            place / name));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(warm);
        EXPECT_TRUE(markers.isWarm("cartoonStyle", programs)) << "the marker was not written anew";
        EXPECT_TRUE(markers.wentBefore("cartoonStyle")) << "the note was not written anew";
        EXPECT_EQ(said.find("was not a regular file"), said.rfind("was not a regular file")) << said;
        EXPECT_NE(said.find((place / name).string()), std::string::npos) << said;
        if (socketFd >= 0) ::close(socketFd);
        if (std::string_view(name).ends_with(".went")) {
            // What stands in the note's place is no note.
            ASSERT_TRUE(test_support::makeInPlace(GetParam(), place / name, &socketFd));
            bool went = true;
            EXPECT_TRUE(test_support::returnsWithin([&] { went = markers.wentBefore("cartoonStyle"); }, place / name));
            EXPECT_FALSE(went);
            if (socketFd >= 0) ::close(socketFd);
        }
        if (socketFd >= 0) ::close(socketFd);
        std::error_code error;
        std::filesystem::remove_all(place, error);
    }
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, WarmLooksBesideNoFile,
                         ::testing::Values(test_support::InPlace::NamedPipe, test_support::InPlace::Socket,
                                           test_support::InPlace::Folder, test_support::InPlace::LinkToDevice),
                         [](const auto& info) { return std::string(test_support::inPlaceName(info.param)); });

}  // namespace
