// The bench's outputs on a full disk: each run writes over files of an earlier one on a small file
// system of the test's own (a tmpfs in a mount namespace of a child process, filled to the last
// byte). The old files stay byte for byte, no partial file is left, the run fails and says "No
// space left on device". Where the system lets the test make no mount namespace, the cases skip;
// FileUtilityTest's copies over files under a file-size limit always run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/Bitmap.h"
#include "media/FileUtility.h"
#include "media/Image.h"
#include "media/ImageFiles.h"
#include "tests/support/ProgramCache.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestVideo.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCannotSetUp = 77;

bool writeText(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// Takes a mount namespace of this (single-threaded, forked) process whose mounts reach no other
// process, as root or else as root of a user namespace of its own.
bool ownMountNamespace() {
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!writeText("/proc/self/setgroups", "deny") || !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Fills the file system of the folder to the last byte, then frees `room` bytes of it again (whole
// pages, as the small disk counts them).
void fill(const fs::path& folder, std::size_t room) {
    const int fd = ::open((folder / "filling").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    char one = 'x';
    while (::write(fd, &one, 1) > 0) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (room > 0 && size > static_cast<off_t>(room)) (void)::ftruncate(fd, size - static_cast<off_t>(room));
    ::close(fd);
}

// What a run left: its exit status, what it said, and every file on the full disk but the filling.
struct Outcome {
    int status = -1;
    std::string said;
    std::map<std::string, std::vector<std::uint8_t>> files;  // by path below the disk
};

// In a child: a 256 KiB disk at `disk`, the old files put on it, the disk filled (but for `room`
// bytes), then the bench run with the arguments (`@` standing for the disk's path) and what it left
// copied out to `report`. Skips the calling test when no mount namespace can be had.
std::optional<Outcome> runOnFullDisk(const fs::path& disk, const fs::path& report,
                                     const std::map<std::string, std::vector<std::uint8_t>>& oldFiles,
                                     std::vector<std::string> arguments, std::size_t room = 0) {
    fs::create_directories(disk);
    fs::create_directories(report);
    for (std::string& a : arguments)
        if (!a.empty() && a[0] == '@') a = disk.string() + a.substr(1);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (!ownMountNamespace() || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) ::_exit(kCannotSetUp);
        for (const auto& [name, bytes] : oldFiles) {
            fs::create_directories((disk / name).parent_path());
            if (!media::writeFileAtomically(disk / name, bytes)) ::_exit(1);
        }
        fill(disk, room);
        const int said = ::open((report / "said").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t bench = ::fork();
        if (bench == 0) {
            ::dup2(said, 2);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            std::vector<char*> argv{const_cast<char*>(QUILLORA_BENCH)};
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(QUILLORA_BENCH, argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (bench < 0 || ::waitpid(bench, &status, 0) != bench) ::_exit(1);
        ::close(said);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (!writeText(report / "status", std::to_string(code))) ::_exit(1);
        // The disk's files, copied out of the namespace for the test to read.
        std::error_code error;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(disk, error)) {
            if (!e.is_regular_file() || e.path().filename() == "filling") continue;
            const fs::path copy = report / "files" / fs::relative(e.path(), disk);
            fs::create_directories(copy.parent_path());
            fs::copy_file(e.path(), copy);
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
    if (WEXITSTATUS(status) == kCannotSetUp) return Outcome{kCannotSetUp, {}, {}};
    if (WEXITSTATUS(status) != 0) return std::nullopt;
    Outcome out;
    const std::vector<std::uint8_t> code = media::readFile(report / "status").value_or(std::vector<std::uint8_t>{});
    out.status = std::atoi(std::string(code.begin(), code.end()).c_str());
    const std::vector<std::uint8_t> said = media::readFile(report / "said").value_or(std::vector<std::uint8_t>{});
    out.said.assign(said.begin(), said.end());
    std::error_code error;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(report / "files", error))
        if (e.is_regular_file())
            out.files[fs::relative(e.path(), report / "files").string()] = *media::readFile(e.path());
    return out;
}

std::vector<std::uint8_t> bytesOf(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

class BenchOutputsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        quillora_test::useTestProgramCache(quillora_test::ProgramCacheScope::Run);
        folder_ = new test_support::TemporaryFolder("quillora-bench-outputs");
        quillora::test::TestVideoOptions video;
        // Frames large enough that the new movie takes more than the page an old one frees; small
        // ones where there is no old one.
        video.width = 320;
        video.height = 240;
        video.frameRate = 10;
        video.seconds = 0.2;
        video.sound = false;
        std::string error;
        ASSERT_TRUE(quillora::test::makeTestVideo(folder_->path / "clip.mov", video, &error)) << error;
        video.width = 32;
        video.height = 24;
        video.seconds = 0.2;
        ASSERT_TRUE(quillora::test::makeTestVideo(folder_->path / "short.mov", video, &error)) << error;
        auto bitmap = media::Bitmap::create(48, 32);
        for (std::size_t i = 0; i < bitmap->data.size(); ++i) bitmap->data[i] = static_cast<std::uint8_t>(i * 13);
        const std::vector<std::uint8_t> png = media::pngRepresentationWithMetadata(*media::Image::create(bitmap), nullptr);
        ASSERT_TRUE(media::writeFileAtomically(folder_->path / "photo.png", png));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static test_support::TemporaryFolder* folder_;
};
test_support::TemporaryFolder* BenchOutputsTest::folder_ = nullptr;

// Runs each case on a full disk of its own and checks what it left.
struct FullDiskCase {
    const char* name;
    std::map<std::string, std::vector<std::uint8_t>> oldFiles;
    std::vector<std::string> arguments;
    std::size_t room = 0;  // bytes left free on the full disk
};
void runFullDiskCases(const fs::path& folder, const std::vector<FullDiskCase>& cases) {
    int run = 0;
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = folder / ("run" + std::to_string(run++));
        const std::optional<Outcome> outcome = runOnFullDisk(place / "disk", place / "report", c.oldFiles, c.arguments, c.room);
        ASSERT_TRUE(outcome);
        if (outcome->status == kCannotSetUp) GTEST_SKIP() << "no mount namespace with a file system of our own here";
        EXPECT_NE(outcome->status, 0) << outcome->said;
        EXPECT_NE(outcome->said.find("No space left on device"), std::string::npos) << outcome->said;
        // Every old file as it was, and nothing else: no partial file, no new one.
        std::vector<std::string> left, before;
        for (const auto& [name, bytes] : outcome->files) left.push_back(name);
        for (const auto& [name, bytes] : c.oldFiles) {
            before.push_back(name);
            const auto found = outcome->files.find(name);
            EXPECT_TRUE(found != outcome->files.end() && found->second == bytes) << name << " is not as it was";
        }
        EXPECT_EQ(left, before);
    }
}

TEST_F(BenchOutputsTest, AReRenderedVideoOnAFullDiskLeavesTheOldMovieAndSaysNoSpaceLeft) {
    const std::string clip = (folder_->path / "clip.mov").string();
    const std::string shortClip = (folder_->path / "short.mov").string();
    runFullDiskCases(folder_->path / "video",
                     {
                         {"over an old movie", {{"out.mov", bytesOf(100, 1)}},
                          {"--video", clip, "--video-processes", "1", "--movie", "@/out.mov"}},
                         {"where there was no movie", {}, {"--video", shortClip, "--video-processes", "1", "--movie", "@/out.mov"}},
                     });
}

TEST_F(BenchOutputsTest, APhotosOutputsOnAFullDiskLeaveTheOldOnesAndSayNoSpaceLeft) {
    const std::string photo = (folder_->path / "photo.png").string();
    runFullDiskCases(folder_->path / "photo",
                     {
                         {"a movie and a Live Photo over old ones",
                          {{"five.mov", bytesOf(100, 2)},
                           {"live/LivePhoto.jpg", bytesOf(100, 3)},
                           {"live/LivePhoto.mov", bytesOf(100, 4)}},
                          {"--input", photo, "--size", "256", "--frames", "2", "--movie", "@/five.mov", "--live", "@/live"}},
                         {"a GIF over an old one", {{"boil.gif", bytesOf(100, 5)}},
                          {"--input", photo, "--size", "256", "--frames", "2", "--gif", "@/boil.gif"}},
                         {"the pictures over old ones", {{"out/Moxel-0.png", bytesOf(100, 6)}, {"out/Moxel-full.png", bytesOf(100, 7)}},
                          {"--input", photo, "--size", "256", "--frames", "2", "--out", "@/out"}},
                     });
}

// The still and the movie of a Live Photo go onto the disk together: where there is room for the
// new still but not for the new movie, neither old file is replaced (putting the still in place
// first would leave a new still beside the old movie).
TEST_F(BenchOutputsTest, ALivePhotoWhoseMovieHasNoRoomAfterItsStillLeavesBothOldFiles) {
    // A checkerboard, whose drawn still and movie take several pages each.
    auto board = media::Bitmap::create(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            std::uint8_t* pixel = board->row(y) + x * 4;
            pixel[0] = pixel[1] = pixel[2] = ((x / 8 + y / 8) % 2) != 0 ? 255 : 0;
            pixel[3] = 255;
        }
    const fs::path photo = folder_->path / "checker.png";
    ASSERT_TRUE(media::writeFileAtomically(photo, media::pngRepresentationWithMetadata(*media::Image::create(board), nullptr)));
    const std::vector<std::string> arguments{"--input", photo.string(), "--size", "256", "--frames", "2"};
    // The pair's sizes, from a run with room.
    const fs::path roomy = folder_->path / "live-with-room";
    const pid_t bench = ::fork();
    ASSERT_GE(bench, 0);
    if (bench == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        std::vector<std::string> all = arguments;
        all.push_back("--live");
        all.push_back(roomy.string());
        std::vector<char*> argv{const_cast<char*>(QUILLORA_BENCH)};
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(QUILLORA_BENCH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(bench, &status, 0), bench);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    constexpr std::size_t kPage = 4096;
    const auto pages = [&](const fs::path& file) { return (fs::file_size(file) + kPage - 1) / kPage; };
    const std::size_t still = pages(roomy / "LivePhoto.jpg");
    const std::size_t movie = pages(roomy / "LivePhoto.mov");
    // Room for the still with a page to spare; the movie needs more than that spare page and the
    // old still's page together.
    ASSERT_GT(movie, 2u) << "the movie is too small for the case";
    std::vector<std::string> live = arguments;
    live.push_back("--live");
    live.push_back("@/live");
    runFullDiskCases(folder_->path / "live",
                     {
                         {"room for the still alone",
                          {{"live/LivePhoto.jpg", bytesOf(100, 8)}, {"live/LivePhoto.mov", bytesOf(100, 9)}},
                          live,
                          (still + 1) * kPage},
                     });
}

// The bench's outputs written over files the user made private, of another owner (as root): each
// new file keeps the old one's mode 0600 and its owner and group.
TEST_F(BenchOutputsTest, OutputsOverPrivateFilesOfAnotherOwnerKeepTheirModeAndOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "files are given to another owner only as root";
    const fs::path out = folder_->path / "private";
    fs::create_directories(out / "out");
    const std::vector<fs::path> outputs{out / "boil.gif", out / "five.mov", out / "out" / "Moxel-0.png"};
    for (const fs::path& file : outputs) {
        ASSERT_TRUE(media::writeFileAtomically(file, bytesOf(100, 1)));
        ASSERT_EQ(::chown(file.c_str(), 1234, 2345), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    const std::string photo = (folder_->path / "photo.png").string();
    const std::vector<std::string> arguments{QUILLORA_BENCH,
                                             "--input",
                                             photo,
                                             "--size",
                                             "128",
                                             "--frames",
                                             "2",
                                             "--gif",
                                             outputs[0].string(),
                                             "--movie",
                                             outputs[1].string(),
                                             "--out",
                                             (out / "out").string()};
    const pid_t bench = ::fork();
    ASSERT_GE(bench, 0);
    if (bench == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QUILLORA_BENCH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(bench, &status, 0), bench);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const fs::path& file : outputs) {
        SCOPED_TRACE(file.filename().string());
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_GT(info.st_size, 100) << "the bench's new file";
        EXPECT_EQ(info.st_mode & 07777, 0600u) << std::oct << (info.st_mode & 07777);
        EXPECT_EQ(info.st_uid, 1234u);
        EXPECT_EQ(info.st_gid, 2345u);
    }
}

}  // namespace
