// Temporary names: numbered while names are held, free again once given back, removal only in
// the private folder; atomic writes replace whole files or nothing, and every finished file
// (stills, GIFs, movies) reaches the disk with its folder before and after it is renamed into
// place; copies into a folder stream the bytes and never replace a file, even one made meanwhile.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/ProcessLeftovers.h"
#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/ShareController.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "tests/media/support/MovieProbe.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/media/support/TestImages.h"

namespace {

// Every fsync of this program, recorded: what the descriptor named, whether it was a folder,
// and whether the watched target existed at that moment.
struct SyncEvent {
    std::filesystem::path path;
    bool folder = false;
    bool targetExisted = false;
};
std::mutex syncMutex;
std::vector<SyncEvent> syncEvents;
std::filesystem::path syncTarget;

}  // namespace

// Stands in for the C library's fsync in this test program (the libraries are linked in
// statically, so their calls come here), then syncs for real.
extern "C" int fsync(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char name[4096];
    ssize_t n = ::readlink(link, name, sizeof name - 1);
    struct stat info {};
    ::fstat(fd, &info);
    {
        std::lock_guard lock(syncMutex);
        SyncEvent event;
        if (n > 0) event.path = std::string(name, static_cast<std::size_t>(n));
        event.folder = S_ISDIR(info.st_mode);
        struct stat target {};
        event.targetExisted = !syncTarget.empty() && ::lstat(syncTarget.c_str(), &target) == 0;
        syncEvents.push_back(event);
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// Hard links refused while set, as a file system without them refuses them.
std::atomic<bool> refuseHardLinks{false};

extern "C" int link(const char* from, const char* to) {
    if (refuseHardLinks) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

// How this program's changes of a file's owner are refused while set, as a file system without
// owners (or a process without the right) refuses them: none refused, a change of owner refused
// (a change of group alone allowed), or every change refused.
enum class Owners { Given, GroupOnly, Kept };
std::atomic<Owners> ownerChanges{Owners::Given};

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
    const Owners refused = ownerChanges.load();
    if (refused == Owners::Kept || (refused == Owners::GroupOnly && owner != static_cast<uid_t>(-1))) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fchown, fd, owner, group));
}

namespace media {
namespace {

namespace fs = std::filesystem;

TEST(FileUtility, UniqueNames) {
    EXPECT_FALSE(HMFileUtility::uniqueFilename(std::optional<std::string>()));
    fs::path dir = HMFileUtility::temporaryDirectory();
    ASSERT_FALSE(dir.empty());
    std::string a = (dir / "a.mov").string();
    HMFileUtility::markUniqueFilename(a, true);
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), (dir / "a1.mov").string());
    HMFileUtility::markUniqueFilename((dir / "a1.mov").string(), true);
    // a1 is handed out and held: a2 next.
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), (dir / "a2.mov").string());
    // Handed-out names stay reserved until given back, even without being held.
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), (dir / "a3.mov").string());
    EXPECT_EQ(HMFileUtility::uniqueFilename((dir / "a").string(), 1), (dir / "a1.").string());
    for (const char* name : {"a.mov", "a1.mov", "a2.mov", "a3.mov"}) {
        HMFileUtility::markUniqueFilename((dir / name).string(), false);
        HMFileUtility::markUniqueFilenameForDelete((dir / name).string());
    }
    EXPECT_EQ(HMFileUtility::uniqueFilename(a), a);
    HMFileUtility::markUniqueFilenameForDelete(a);
}

TEST(FileUtility, GivingBackRemovesOnlyPrivateFiles) {
    std::string mine = HMFileUtility::temporaryFilename("given.txt");
    ASSERT_FALSE(mine.empty());
    std::ofstream(mine) << "x";
    fs::path outsider = test::makeTestFolder("outsider") / "keep.txt";
    std::ofstream(outsider) << "x";
    HMFileUtility::markUniqueFilename(mine, true);
    HMFileUtility::markUniqueFilenameForDelete(mine);
    EXPECT_TRUE(fs::exists(mine)) << "held names are not removed";
    HMFileUtility::markUniqueFilename(mine, false);
    EXPECT_FALSE(fs::exists(mine));
    HMFileUtility::markUniqueFilenameForDelete(outsider.string());
    HMFileUtility::markUniqueFilenameForDelete(
        (HMFileUtility::temporaryDirectory() / ".." / outsider.filename()).string());
    EXPECT_TRUE(fs::exists(outsider));
    fs::remove_all(outsider.parent_path());
}

TEST(FileUtility, AtomicWrite) {
    fs::path dir = test::makeTestFolder("atomic");
    std::vector<std::uint8_t> first{1, 2, 3}, second{4, 5};
    EXPECT_TRUE(writeFileAtomically(dir / "f", first));
    EXPECT_TRUE(writeFileAtomically(dir / "f", second));
    EXPECT_EQ(readFile(dir / "f"), second);
    EXPECT_FALSE(writeFileAtomically(dir / "no" / "f", first));
    EXPECT_FALSE(writeFileAtomically(dir, first)) << "a folder in the way";
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    fs::remove_all(dir);
}

TEST(FileUtility, AWriteThatFailsSaysWhyAndLeavesNothing) {
    // Every writer a save goes through names the system's cause of a failed write (here a
    // file-size limit standing in for a full disk) and leaves neither the file nor a partial one.
    const fs::path dir = test::makeTestFolder("full-disk");
    // Noise, so that no file of it fits in the limit.
    auto noise = Bitmap::create(160, 120);
    std::uint32_t seed = 1;
    for (std::uint8_t& byte : noise->data)
        byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    const auto picture = Image::create(noise);
    std::vector<GifFrame> frames;
    for (int i = 0; i < 2; ++i) frames.push_back({test::patternBitmap(32, 24), 10});
    const std::vector<std::uint8_t> bytes(64 * 1024, 7);
    std::vector<ImageRef> noisy;
    for (int i = 0; i < 4; ++i) {
        auto frame = Bitmap::create(160, 120);
        for (std::uint8_t& byte : frame->data)
            byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        noisy.push_back(Image::create(frame));
    }
    ASSERT_TRUE(imagesToVideoFile(noisy, {160, 120}, 0.4, 0.1, dir / "source.mov").ok());
    const VideoAssetRef source = VideoAsset::open(dir / "source.mov");
    ASSERT_TRUE(source);
    struct Case {
        const char* name;
        fs::path target;
        std::function<bool(std::string*)> write;
        rlim_t room;  // less than the file takes
    };
    const Case cases[] = {
        {"bytes written atomically", dir / "bytes.bin",
         [&](std::string* error) { return writeFileAtomically(dir / "bytes.bin", bytes, error); }, 4096},
        {"a GIF file", dir / "frames.gif",
         [&](std::string* error) { return writeGifFile(dir / "frames.gif", frames, 0, error); }, 256},
        {"a still picture", dir / "still.png",
         [&](std::string* error) {
             return writeImage(*picture, dir, "still", ImageSaveType::PNG, nullptr, true, error).has_value();
         },
         4096},
        {"an encoded movie", dir / "encoded.mov",
         [&](std::string* error) {
             const MovieResult movie = imagesToVideoFile(noisy, {160, 120}, 0.4, 0.1, dir / "encoded.mov");
             *error = movie.error;
             return movie.ok();
         },
         4096},
        {"a movie passed through", dir / "passed.mov",
         [&](std::string* error) { return writeAVAssetToUrl(*source, dir / "passed.mov", nullptr, error).has_value(); },
         4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        bool written = false;
        {
            quillora_test::FileSizeLimit full(c.room);
            written = c.write(&error);
        }
        EXPECT_FALSE(written);
        EXPECT_NE(error.find(quillora_test::FileSizeLimit::cause()), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(c.target));
        // With room again, the same write succeeds.
        error.clear();
        EXPECT_TRUE(c.write(&error)) << error;
    }
    std::size_t hidden = 0;
    for (const auto& e : fs::directory_iterator(dir)) hidden += e.path().filename().string()[0] == '.';
    EXPECT_EQ(hidden, 0u) << "no partial file is left";
    fs::remove_all(dir);
}

// A copy over a user's file (a movie, or a Live Photo's still and movie together) leaves the old
// files as they were when any step fails: on a full disk (a file-size limit standing in for it)
// while the bytes are copied, or when a later file of a pair cannot be put in place after an
// earlier one was. The cause is said and no partial file is left.
TEST(FileUtility, CopiesOverFilesLeaveTheOldOnesWhenAnyStepFails) {
    const fs::path dir = test::makeTestFolder("copy-over");
    const fs::path sources = dir / "sources";
    const fs::path out = dir / "out";
    fs::create_directories(sources);
    auto put = [](const fs::path& path, std::size_t size, std::uint8_t value) {
        ASSERT_TRUE(writeFileAtomically(path, std::vector<std::uint8_t>(size, value)));
    };
    put(sources / "small.jpg", 1000, 1);
    put(sources / "large.mov", 64 * 1024, 2);
    const std::string tooLong(300, 'n');
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, fs::path>> copies;
        bool oldFiles;   // the targets were there before
        rlim_t room;     // 0: no limit
        std::string cause;
        bool hardLinks = true;  // whether the file system has them
    };
    const Case cases[] = {
        {"a movie over an old one, the disk full", {{sources / "large.mov", out / "movie.mov"}}, true, 4096,
         quillora_test::FileSizeLimit::cause()},
        {"a movie where there was none, the disk full", {{sources / "large.mov", out / "movie.mov"}}, false, 4096,
         quillora_test::FileSizeLimit::cause()},
        {"a pair whose movie does not fit",
         {{sources / "small.jpg", out / "LivePhoto.jpg"}, {sources / "large.mov", out / "LivePhoto.mov"}}, true, 4096,
         quillora_test::FileSizeLimit::cause()},
        {"a pair whose movie cannot take its name after the still took its own",
         {{sources / "small.jpg", out / "LivePhoto.jpg"}, {sources / "large.mov", out / (tooLong + ".mov")}}, true, 0,
         std::strerror(ENAMETOOLONG)},
        {"a pair new to the folder whose movie cannot take its name",
         {{sources / "small.jpg", out / "LivePhoto.jpg"}, {sources / "large.mov", out / (tooLong + ".mov")}}, false, 0,
         std::strerror(ENAMETOOLONG)},
        {"a pair whose movie cannot take its name, on a file system without hard links",
         {{sources / "small.jpg", out / "LivePhoto.jpg"}, {sources / "large.mov", out / (tooLong + ".mov")}}, true, 0,
         std::strerror(ENAMETOOLONG), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::optional<std::vector<std::uint8_t>>> before;
        for (std::size_t i = 0; i < c.copies.size(); ++i) {
            if (c.oldFiles && c.copies[i].second.filename().string().size() < 255)
                put(c.copies[i].second, 3000 + i, static_cast<std::uint8_t>(9 + i));
            before.push_back(readFile(c.copies[i].second));
        }
        std::string error;
        bool copied = false;
        refuseHardLinks = !c.hardLinks;
        if (c.room > 0) {
            quillora_test::FileSizeLimit full(c.room);
            copied = copyFilesOver(c.copies, &error);
        } else {
            copied = copyFilesOver(c.copies, &error);
        }
        refuseHardLinks = false;
        EXPECT_FALSE(copied);
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        for (std::size_t i = 0; i < c.copies.size(); ++i)
            EXPECT_EQ(readFile(c.copies[i].second), before[i]) << c.copies[i].second.filename();
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.copies.size(); ++i)
            if (before[i]) expected.push_back(c.copies[i].second.filename().string());
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << "only the old files, and no partial one";
    }
    // With room, the pair replaces both old files, each taking the mode every file we write gets.
    fs::remove_all(out);
    fs::create_directories(out);
    put(out / "LivePhoto.jpg", 10, 9);
    put(out / "LivePhoto.mov", 10, 9);
    std::string error;
    ASSERT_TRUE(copyFilesOver({{sources / "small.jpg", out / "LivePhoto.jpg"}, {sources / "large.mov", out / "LivePhoto.mov"}},
                              &error))
        << error;
    EXPECT_EQ(readFile(out / "LivePhoto.jpg"), readFile(sources / "small.jpg"));
    EXPECT_EQ(readFile(out / "LivePhoto.mov"), readFile(sources / "large.mov"));
    // And where the file system has no hard links.
    refuseHardLinks = true;
    const bool withoutLinks =
        copyFilesOver({{sources / "large.mov", out / "LivePhoto.jpg"}, {sources / "small.jpg", out / "LivePhoto.mov"}}, &error);
    refuseHardLinks = false;
    ASSERT_TRUE(withoutLinks) << error;
    EXPECT_EQ(readFile(out / "LivePhoto.jpg"), readFile(sources / "large.mov"));
    EXPECT_EQ(readFile(out / "LivePhoto.mov"), readFile(sources / "small.jpg"));
    ASSERT_TRUE(copyFileOver(sources / "small.jpg", out / "LivePhoto.mov", &error)) << error;
    EXPECT_EQ(readFile(out / "LivePhoto.mov"), readFile(sources / "small.jpg"));
    struct stat info {};
    ASSERT_EQ(::stat((out / "LivePhoto.mov").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, newFileMode());
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
    fs::remove_all(dir);
}

// A copy's source that is no regular file (a pipe with no writer reads as empty at once, a folder
// not at all) is refused with its cause: never an empty or short file put in place as a success,
// and the target as it was.
TEST(FileUtility, ACopyFromWhatIsNoRegularFileIsRefusedAndLeavesTheTarget) {
    const fs::path dir = test::makeTestFolder("copy-not-regular");
    const fs::path pipe = dir / "pipe.mov";
    const fs::path folder = dir / "folder.mov";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(folder);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::vector<std::uint8_t> old(100, 7);
    ASSERT_TRUE(writeFileAtomically(out / "movie.mov", old));
    for (const fs::path& source : {pipe, folder}) {
        SCOPED_TRACE(source.filename().string());
        std::string error;
        EXPECT_FALSE(copyFileOver(source, out / "movie.mov", &error));
        EXPECT_NE(error.find("cannot copy " + source.string()), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(copyFilesOver({{source, out / "movie.mov"}}, &error));
        EXPECT_NE(error.find("cannot copy " + source.string()), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(copyFileIntoFolder(source, out, [](int n) { return "copy-" + std::to_string(n) + ".mov"; }, &error));
        EXPECT_NE(error.find("cannot copy " + source.string()), std::string::npos) << error;
        std::ifstream in(out / "movie.mov", std::ios::binary);
        EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), old);
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
        EXPECT_EQ(files, 1u);
    }
    fs::remove_all(dir);
}

// A copy over a user's file keeps that file's mode (a private 0600 file stays private) and, where
// the process may give it, its owner and group; a file new to the folder takes the mode every file
// we write gets. Alone and as one of a pair, with and without hard links for the pair's old files.
TEST(FileUtility, ACopyOverAFileKeepsItsModeAndOwner) {
    const fs::path dir = test::makeTestFolder("copy-keeps-mode");
    const fs::path source = dir / "source.mov";
    ASSERT_TRUE(writeFileAtomically(source, std::vector<std::uint8_t>(3000, 4)));
    const mode_t mask = ::umask(022);
    struct Case {
        const char* name;
        mode_t old;  // 0: no old file
        bool pair;
        bool hardLinks;
    };
    const Case cases[] = {
        {"a private file", 0600, false, true},       {"a file its group reads", 0640, false, true},
        {"a file anyone may run", 0755, false, true}, {"a private file of a pair", 0600, true, true},
        {"a private pair, no hard links", 0600, true, false}, {"a new file", 0, false, true},
        {"a new pair", 0, true, true},
    };
    // Owned by another user where this process may give files away (as root).
    const bool giveAway = ::geteuid() == 0;
    const uid_t other = 65534;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::pair<fs::path, fs::path>> copies{{source, out / "LivePhoto.mov"}};
        if (c.pair) copies.push_back({source, out / "LivePhoto.jpg"});
        if (c.old != 0)
            for (const auto& [from, to] : copies) {
                ASSERT_TRUE(writeFileAtomically(to, std::vector<std::uint8_t>(10, 9)));
                ASSERT_EQ(::chmod(to.c_str(), c.old), 0);
                if (giveAway) {
                    ASSERT_EQ(::chown(to.c_str(), other, other), 0);
                }
            }
        std::string error;
        refuseHardLinks = !c.hardLinks;
        const bool copied = c.pair ? copyFilesOver(copies, &error) : copyFileOver(source, copies[0].second, &error);
        refuseHardLinks = false;
        ASSERT_TRUE(copied) << error;
        for (const auto& [from, to] : copies) {
            struct stat info {};
            ASSERT_EQ(::stat(to.c_str(), &info), 0);
            EXPECT_EQ(info.st_size, 3000) << to.filename();
            EXPECT_EQ(info.st_mode & 07777, c.old != 0 ? c.old : newFileMode()) << to.filename();
            if (giveAway) {
                EXPECT_EQ(info.st_uid, c.old != 0 ? other : ::geteuid()) << to.filename();
                EXPECT_EQ(info.st_gid, c.old != 0 ? other : ::getegid()) << to.filename();
            }
        }
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())),
                  copies.size())
            << "no partial file is left";
    }
    ::umask(mask);
    fs::remove_all(dir);
}

// Every writer that replaces a user's file (bytes written whole, a copy, a finished file put in
// place, a GIF) keeps the old file's mode and owner: a private 0600 file of another user stays
// private and theirs. The set-user and set-group bits and the sticky bit stay with the owner they
// were given for; where the owner cannot be given to the new file (a file system that keeps no
// owners, a process without the right) both set-id bits go, and where only the group cannot, the
// set-group bit goes, as chmod would have it for the new file's own owner.
TEST(FileUtility, EveryWriterOverAFileKeepsItsModeAndOwnerAndSetIdBitsOnlyWithTheirOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "files are given to another owner only as root";
    const fs::path dir = test::makeTestFolder("writers-keep-mode");
    const fs::path source = dir / "source.bin";
    ASSERT_TRUE(writeFileAtomically(source, std::vector<std::uint8_t>(3000, 4)));
    const fs::path out = dir / "out";
    const ImageRef image = Image::create(test::patternBitmap(4, 4));
    struct Writer {
        const char* name;
        std::function<bool(const fs::path&, std::string*)> write;
    };
    const Writer writers[] = {
        {"bytes written whole",
         [](const fs::path& p, std::string* e) {
             return writeFileAtomically(p, std::vector<std::uint8_t>{1, 2}, e);
         }},
        {"a copy", [&](const fs::path& p, std::string* e) { return copyFileOver(source, p, e); }},
        {"a finished file put in place",
         [&](const fs::path& p, std::string* e) {
             const fs::path finished = out / "finished.partial";
             std::ofstream(finished) << "finished";
             const bool put = commitFile(finished, p, e);
             if (!put) fs::remove(finished);  // left for its caller
             return put;
         }},
        {"a GIF",
         [&](const fs::path& p, std::string* e) {
             return writeGifFile(p, {{image->bitmap(), 10}}, 0, e);
         }},
    };
    const uid_t me = ::geteuid();
    const gid_t myGroup = ::getegid();
    struct Case {
        const char* name;
        mode_t old;
        uid_t owner;
        gid_t group;
        Owners changes;
        mode_t mode;  // the new file's
        uid_t newOwner;
        gid_t newGroup;
    };
    const Case cases[] = {
        {"a private file of another user", 0600, 1234, 2345, Owners::Given, 0600, 1234, 2345},
        {"a program that runs as its owner", 04755, 1234, 2345, Owners::Given, 04755, 1234, 2345},
        {"a program that runs in its group", 02750, 1234, 2345, Owners::Given, 02750, 1234, 2345},
        {"both set-id bits", 06711, 1234, 2345, Owners::Given, 06711, 1234, 2345},
        {"the sticky bit", 01644, 1234, 2345, Owners::Given, 01644, 1234, 2345},
        {"set-id, no owner can be given", 06755, 1234, 2345, Owners::Kept, 0755, me, myGroup},
        {"set-id, only the group can be given", 06755, 1234, 2345, Owners::GroupOnly, 0755, me, 2345},
        {"set-id of our own, the group cannot be given", 06755, me, 2345, Owners::Kept, 04755, me, myGroup},
        {"the sticky bit, no owner can be given", 01640, 1234, 2345, Owners::Kept, 01640, me, myGroup},
    };
    for (const Writer& w : writers)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            fs::remove_all(out);
            fs::create_directories(out);
            const fs::path target = out / "file";
            ASSERT_TRUE(writeFileAtomically(target, std::vector<std::uint8_t>(10, 9)));
            ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.old), 0);
            std::string error;
            ownerChanges = c.changes;
            const bool written = w.write(target, &error);
            ownerChanges = Owners::Given;
            ASSERT_TRUE(written) << error;
            struct stat info {};
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            EXPECT_NE(info.st_size, 10) << "the new bytes";
            EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << (info.st_mode & 07777);
            EXPECT_EQ(info.st_uid, c.newOwner);
            EXPECT_EQ(info.st_gid, c.newGroup);
            EXPECT_EQ(test::folderEntries(out).size(), 1u) << "no partial file is left";
        }
    // A rename that fails (a folder holds the name) is a failure of every writer, said, and leaves
    // the folder and no partial file.
    for (const Writer& w : writers) {
        SCOPED_TRACE(std::string(w.name) + ", a folder in the way");
        fs::remove_all(out);
        fs::create_directories(out / "file" / "inside");
        std::string error;
        EXPECT_FALSE(w.write(out / "file", &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(fs::is_directory(out / "file" / "inside"));
        EXPECT_EQ(test::folderEntries(out).size(), 1u) << "no partial file is left";
    }
    fs::remove_all(dir);
}

TEST(FileUtility, WrittenFilesTakeTheModeLessTheUmask) {
    // Stills, GIFs and movies alike: 0644 less the umask, whatever the writer made its temporary
    // file with.
    fs::path dir = test::makeTestFolder("modes");
    const ImageRef image = Image::create(test::patternBitmap(3, 2));
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        const mode_t before = ::umask(mask);
        const std::string suffix = std::to_string(mask);
        ASSERT_TRUE(writeFileAtomically(dir / ("raw" + suffix), std::vector<std::uint8_t>{1, 2}));
        ASSERT_TRUE(writePngRepresentationWithMetadata(*image, nullptr, dir / ("still" + suffix + ".png")));
        ASSERT_TRUE(writeGifFile(dir / ("moving" + suffix + ".gif"), {{image->bitmap(), 10}}));
        ASSERT_TRUE(imagesToVideoFile({image}, {16, 16}, 0.2, 0.1, dir / ("movie" + suffix + ".mov")).ok());
        ::umask(before);
        for (const char* name : {"raw", "still", "moving", "movie"}) {
            const std::string n = name;
            const std::string extension = n == "still" ? ".png" : n == "moving" ? ".gif" : n == "movie" ? ".mov" : "";
            struct stat info {};
            ASSERT_EQ(::stat((dir / (name + suffix + extension)).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask) << name << " under umask 0" << std::oct << mask;
        }
    }
    fs::remove_all(dir);
}

TEST(FileUtility, FinishedFilesReachTheDiskWithTheirFolder) {
    // Each writer: its file synced while still under its temporary name, then, once renamed
    // into place, its folder synced; a crash leaves the old file or the whole new one.
    const fs::path dir = test::makeTestFolder("synced");
    ASSERT_TRUE(test::makeTestMovie(dir / "source.mov", 32, 24, 4, 15, std::nullopt, false));
    const VideoAssetRef source = VideoAsset::open(dir / "source.mov");
    ASSERT_TRUE(source);
    const ImageRef image = Image::create(test::patternBitmap(16, 16));
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> write;
    };
    const Case cases[] = {
        {"raw", [](const fs::path& p) { return writeFileAtomically(p, std::vector<std::uint8_t>{1, 2, 3}); }},
        {"still.png", [&](const fs::path& p) { return writePngRepresentationWithMetadata(*image, nullptr, p); }},
        {"moving.gif", [&](const fs::path& p) { return writeGifFile(p, {{image->bitmap(), 10}}); }},
        {"frames.mov", [&](const fs::path& p) { return imagesToVideoFile({image}, {16, 16}, 0.2, 0.1, p).ok(); }},
        {"passed.mov", [&](const fs::path& p) { return writeAVAssetToUrl(*source, p, nullptr).has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / c.name;
        {
            std::lock_guard lock(syncMutex);
            syncEvents.clear();
            syncTarget = target;
        }
        ASSERT_TRUE(c.write(target));
        std::vector<SyncEvent> events;
        {
            std::lock_guard lock(syncMutex);
            events = syncEvents;
            syncTarget.clear();
        }
        std::size_t fileSync = events.size(), folderSync = events.size();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (fileSync == events.size() && !events[i].folder && events[i].path.parent_path() == dir &&
                !events[i].targetExisted)
                fileSync = i;
            if (events[i].folder && events[i].path == dir && events[i].targetExisted) folderSync = i;
        }
        EXPECT_LT(fileSync, events.size()) << "the file is synced before it takes its name";
        EXPECT_LT(folderSync, events.size()) << "the folder is synced once the file has its name";
        EXPECT_LT(fileSync, folderSync);
    }
    fs::remove_all(dir);
}

TEST(FileUtility, CopiesIntoAFolderNeverReplaceAFileMadeMeanwhile) {
    // Another program makes the file's name in the folder while our copy is being written: the
    // user's file keeps its bytes and the copy takes the next name.
    const fs::path dir = test::makeTestFolder("race");
    const fs::path folder = dir / "chosen";
    fs::create_directories(folder);
    const fs::path source = dir / "IMG_1.jpg";
    const std::vector<std::uint8_t> ours(4u << 20, 0x5A);
    ASSERT_TRUE(writeFileAtomically(source, ours));
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    std::atomic<bool> raced{false};
    std::thread other([&] {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        // Our partial copy has appeared: the user's file takes the name now.
        int fd = ::open((folder / "IMG_1.jpg").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return;
        raced = ::write(fd, "user", 4) == 4;
        ::close(fd);
    });
    std::string error;
    const std::vector<fs::path> copies = saveFilesToFolder({source}, folder, &error);
    other.join();
    ::close(watch);
    ASSERT_EQ(copies.size(), 1u) << error;
    EXPECT_EQ(readFile(copies[0]), ours);
    if (raced) {
        EXPECT_EQ(readFile(folder / "IMG_1.jpg"), (std::vector<std::uint8_t>{'u', 's', 'e', 'r'}));
        EXPECT_EQ(copies[0], folder / "IMG_1 2.jpg");
    }
    EXPECT_EQ(test::folderEntries(folder).size(), raced ? 2u : 1u) << "no partial copy is left";
    fs::remove_all(dir);
}

// A writer killed after its partial copy was written but before it was renamed into place leaves
// the hidden file, named with its tag; the next start removes it and keeps a running writer's.
// The private folder is named with the tag as well.
TEST(FileUtility, AKilledWritersPartialCopyGoesAtTheNextStart) {
    const fs::path dir = test::makeTestFolder("killed");
    const fs::path folder = dir / "Pictures";
    fs::create_directories(folder);
    const fs::path source = dir / "IMG_1.jpg";
    ASSERT_TRUE(writeFileAtomically(source, std::vector<std::uint8_t>(1u << 20, 0x5A)));
    const fs::path running =
        folder / (std::string(foundation::kPartialFilePrefix) + foundation::processTag() + "-ab12CD");
    std::ofstream(running) << "being written";
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed once the bytes are in the partial copy, as it asks for the first name.
        copyFileIntoFolder(source, folder, [](int) -> std::string {
            ::raise(SIGKILL);
            return "IMG_1.jpg";
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> entries = test::folderEntries(folder);
    ASSERT_EQ(entries.size(), 2u) << "the killed writer left its partial copy";

    foundation::removeLeftoversOfEndedProcesses({}, {folder});
    entries = test::folderEntries(folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(folder / entries[0], running) << "a running writer's partial copy stays";
    EXPECT_EQ(HMFileUtility::temporaryDirectory().filename().string().rfind(
                  std::string(foundation::kTemporaryFolderPrefix) + foundation::processTag() + "-", 0),
              0u);
    fs::remove_all(dir);
}

TEST(FileUtility, ReadsOnlyRegularFilesWithinTheirLimit) {
    fs::path dir = test::makeTestFolder("reads");
    ASSERT_TRUE(writeFileAtomically(dir / "f", std::vector<std::uint8_t>(100, 7)));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(readFileChecked(dir / "fifo", 4, [](auto) { return std::size_t(1000); }, &error))
        << "a FIFO is refused at once rather than waited on";
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(readFileChecked(dir, 4, [](auto) { return std::size_t(1000); }, &error));
    EXPECT_FALSE(readFile(dir / "f", 99)) << "one byte over the cap";
    EXPECT_EQ(readFile(dir / "f", 100)->size(), 100u);
    // The limit is chosen from the header, which is read first.
    std::size_t headerSeen = 0;
    auto bytes = readFileChecked(dir / "f", 4, [&](std::span<const std::uint8_t> header) {
        headerSeen = header.size();
        return header[0] == 7 ? std::size_t(0) : std::size_t(1000);
    }, &error);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(headerSeen, 4u);
    EXPECT_NE(error.find("not a file of a kind"), std::string::npos) << error;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace media
