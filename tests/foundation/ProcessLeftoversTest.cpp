// Leftovers of killed processes: private folders and partial files named with the tag of a process
// that ended are removed, those of running processes and everything not ours stay, and no link is
// ever followed out of the folder swept.
#include "foundation/ProcessLeftovers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using foundation::LeftoverKind;

// A process id that no longer runs: a child that ended and was reaped.
long endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "leftovers-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

void touch(const fs::path& path) {
    std::ofstream(path) << "bytes";
}

TEST(ProcessLeftovers, TagsNameTheProcessAndItsStart) {
    const std::optional<foundation::ProcessTag> mine =
        foundation::leadingProcessTag(foundation::processTag() + "-x");
    ASSERT_TRUE(mine.has_value()) << foundation::processTag();
    EXPECT_EQ(mine->pid, static_cast<long>(::getpid()));
    EXPECT_GT(mine->start, 0u) << "the start time comes from /proc";
    EXPECT_TRUE(foundation::processRuns(*mine));
    EXPECT_FALSE(foundation::processRuns({mine->pid, mine->start + 1})) << "the id given to another process";
    EXPECT_FALSE(foundation::processRuns({endedPid(), 0}));
    for (const char* text : {"", "12", "12-", "12-34", "-12-34-x", "x12-34-x", "12-x-", "0-5-x", "12--x"})
        EXPECT_FALSE(foundation::leadingProcessTag(text).has_value()) << text;
}

TEST(ProcessLeftovers, OnlyTheLeftoversOfEndedProcessesGo) {
    Folder sweep;
    Folder outside;
    touch(outside.path / "keep.txt");
    const std::string ended = std::to_string(endedPid()) + "-0";
    const std::string mine = foundation::processTag();
    const std::string reused = std::to_string(::getpid()) + "-" +
                               std::to_string(foundation::leadingProcessTag(mine + "-")->start + 1);
    const std::string parent = [] {
        // The parent runs; its tag as it would have written it.
        std::ifstream stat("/proc/" + std::to_string(::getppid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        text = text.substr(text.rfind(')') + 2);
        std::string field;
        std::istringstream fields(text);
        for (int i = 3; i <= 22; ++i) fields >> field;
        return std::to_string(::getppid()) + "-" + field;
    }();

    // Folders: an ended process's with files, a folder and a link to the outside in it; ours; one
    // whose id another process took; one named like ours but a link; and folders of other programs.
    const fs::path dead = sweep.path / ("quillora-" + ended + "-a1B2c3");
    fs::create_directories(dead / "inner" / "deeper");
    touch(dead / "movie.mov");
    touch(dead / "inner" / "deeper" / "frame.png");
    fs::create_directory_symlink(outside.path, dead / "inner" / "outside");
    fs::create_directory(sweep.path / ("quillora-" + mine + "-d4E5f6"));
    fs::create_directory(sweep.path / ("quillora-" + parent + "-g7H8i9"));
    fs::create_directory(sweep.path / ("quillora-" + reused + "-j1K2l3"));
    fs::create_directory_symlink(outside.path, sweep.path / ("quillora-" + ended + "-link"));
    fs::create_directory(sweep.path / "quillora-programs-m4N5o6");
    fs::create_directory(sweep.path / "quillora-123456");
    touch(sweep.path / ("quillora-" + ended + "-file"));

    std::vector<std::string> removed =
        foundation::removeLeftovers(sweep.path, "quillora-", LeftoverKind::Folder);
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = {"quillora-" + ended + "-a1B2c3", "quillora-" + reused + "-j1K2l3"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const std::string& name : expected)
        EXPECT_FALSE(fs::exists(fs::symlink_status(sweep.path / name))) << name;
    for (const std::string& name : std::vector<std::string>{
             "quillora-" + mine + "-d4E5f6", "quillora-" + parent + "-g7H8i9", "quillora-" + ended + "-link",
             "quillora-programs-m4N5o6", "quillora-123456", "quillora-" + ended + "-file"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(sweep.path / name))) << name;
    EXPECT_TRUE(fs::exists(outside.path / "keep.txt")) << "a link was followed out of the folder";

    // Partial files beside their targets: an ended writer's go, a running writer's stay, and a
    // folder or link named like a partial file is not one.
    const fs::path pictures = sweep.path / "Pictures";
    fs::create_directory(pictures);
    touch(pictures / (".quillora-partial-" + ended + "-Zx81Qa"));
    touch(pictures / (".quillora-pair-" + ended + "-0.mov"));
    touch(pictures / (".quillora-partial-" + mine + "-Ty72Pb"));
    fs::create_directory(pictures / (".quillora-partial-" + ended + "-folder"));
    fs::create_symlink(outside.path / "keep.txt", pictures / (".quillora-partial-" + ended + "-link"));
    touch(pictures / "photo.jpg");
    foundation::removeLeftoversOfEndedProcesses({}, {pictures});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(pictures))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    expected = {".quillora-partial-" + ended + "-folder", ".quillora-partial-" + ended + "-link",
                ".quillora-partial-" + mine + "-Ty72Pb", "photo.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::exists(outside.path / "keep.txt"));
}

}  // namespace
