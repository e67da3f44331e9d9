// The desktop's trash: a file of the home's file system goes to the home trash with its absolute
// path; a file of another volume to that volume's trash ("$topdir/.Trash/$uid" under a sound
// shared ".Trash", else "$topdir/.Trash-$uid") with its path relative to the volume's top; names
// that are not UTF-8 are recorded as their own bytes; a delete that cannot trash says why and
// leaves the picture. The volume is a folder named as the top directory where no second file
// system is at hand; a memory file system is used for real where one is.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "library/PhotoLibrary.h"
#include "library/Sidecar.h"
#include "library/Trash.h"
#include "support/LibraryFixture.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string pathLine(const fs::path& info) {
    const std::string text = textOf(info);
    const std::size_t at = text.find("\nPath=");
    if (text.rfind("[Trash Info]\n", 0) != 0 || at == std::string::npos) return "(no info file)";
    return text.substr(at + 6, text.find('\n', at + 6) - at - 6);
}

class TrashTest : public LibraryTest {};

TEST_F(TrashTest, EachFileGoesToTheTrashOfItsVolumeWithItsInfoFile) {
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        const char* what;
        std::function<void(const fs::path& top)> prepare;  // the volume before the delete
        std::string trash;                                  // relative to the top; empty: refused
    };
    const Case cases[] = {
        {"no shared trash", [](const fs::path&) {}, ".Trash-" + uid},
        {"a sound shared trash",
         [](const fs::path& top) {
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 01777);
         },
         ".Trash/" + uid},
        {"a shared trash without the sticky bit",
         [](const fs::path& top) {
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 0777);
         },
         ".Trash-" + uid},
        {"a shared trash that is a link",
         [this](const fs::path& top) {
             fs::create_directory(root_ / "elsewhere");
             ::chmod((root_ / "elsewhere").c_str(), 01777);
             fs::create_directory_symlink(root_ / "elsewhere", top / ".Trash");
         },
         ".Trash-" + uid},
        {"the user's trash is a link", [this](const fs::path& top) {
             fs::create_directory(root_ / "elsewhere");
             fs::create_directory_symlink(root_ / "elsewhere", top / (".Trash-" + std::to_string(::geteuid())));
         },
         ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path top = root_ / ("volume" + std::to_string(round++));
        fs::remove_all(root_ / "elsewhere");
        fs::create_directories(top / "Pictures");
        const fs::path file = top / "Pictures" / "a b.jpg";
        writeBytes(file, "picture");
        c.prepare(top);
        TrashLocations where;
        where.topDirectory = [&](const fs::path&) { return top; };
        where.onHomeFileSystem = [](const fs::path&, const fs::path&) { return false; };
        std::string error;
        const bool trashed = trashFile(file, &error, where);
        if (c.trash.empty()) {
            EXPECT_FALSE(trashed);
            EXPECT_NE(error.find("no trash"), std::string::npos) << error;
            EXPECT_TRUE(fs::exists(file)) << "the picture stays";
            EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
            continue;
        }
        ASSERT_TRUE(trashed) << error;
        const fs::path trash = top / c.trash;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(textOf(trash / "files" / "a b.jpg"), "picture");
        EXPECT_EQ(pathLine(trash / "info" / "a b.jpg.trashinfo"), "Pictures/a%20b.jpg") << "relative to the volume's top";
        EXPECT_NE(textOf(trash / "info" / "a b.jpg.trashinfo").find("\nDeletionDate=20"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(trash.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A second file of the name takes the next one, with its own info file.
        writeBytes(file, "second");
        ASSERT_TRUE(trashFile(file, &error, where)) << error;
        EXPECT_EQ(textOf(trash / "files" / "a b.1.jpg"), "second");
        EXPECT_EQ(pathLine(trash / "info" / "a b.1.jpg.trashinfo"), "Pictures/a%20b.jpg");
    }

    // The home's file system: the home trash, the absolute path, the name's own bytes.
    const fs::path odd = pictures_ / "x-\xFF.jpg";
    writeBytes(odd, "odd");
    std::string error;
    ASSERT_TRUE(trashFile(odd, &error)) << error;
    const fs::path home = root_ / "data" / "Trash";
    EXPECT_EQ(textOf(home / "files" / "x-\xFF.jpg"), "odd");
    EXPECT_EQ(pathLine(home / "info" / "x-\xFF.jpg.trashinfo"), pictures_.string() + "/x-%FF.jpg");
}

// The deletion date is the wall clock of the user's zone, as a file manager shows it back; a zone
// far from UTC (and one off by half an hour) shows a date written in UTC.
TEST_F(TrashTest, TheDeletionDateIsLocalTimeInTheUsersZone) {
    const char* const saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    int round = 0;
    for (const char* zone : {"Asia/Kolkata", "America/St_Johns", "UTC"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        const fs::path top = root_ / ("zone" + std::to_string(round++));
        fs::create_directories(top / "Pictures");
        const fs::path file = top / "Pictures" / "a.jpg";
        writeBytes(file, "picture");
        TrashLocations where;
        where.topDirectory = [&](const fs::path&) { return top; };
        where.onHomeFileSystem = [](const fs::path&, const fs::path&) { return false; };
        std::string error;
        ASSERT_TRUE(trashFile(file, &error, where)) << error;
        const std::string info = textOf(top / (".Trash-" + std::to_string(::geteuid())) / "info" / "a.jpg.trashinfo");
        const std::size_t at = info.find("\nDeletionDate=");
        ASSERT_NE(at, std::string::npos) << info;
        const std::string date = info.substr(at + 14, 19);
        std::tm written{};
        ASSERT_TRUE(strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &written)) << date;
        written.tm_isdst = -1;
        // Read back as local time, the date is now (give or take a slow machine).
        const std::time_t when = std::mktime(&written);
        EXPECT_LE(std::abs(std::difftime(std::time(nullptr), when)), 600.0) << date;
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(TrashTest, APictureOnAnotherFileSystemIsTrashedOnItsVolume) {
    // A memory file system, when the machine has one apart from the temporary folder's.
    const fs::path volume = "/dev/shm";
    struct stat here {}, there {};
    if (::stat(root_.c_str(), &here) != 0 || ::stat(volume.c_str(), &there) != 0 || here.st_dev == there.st_dev ||
        ::access(volume.c_str(), W_OK) != 0 || mountTopDirectory(volume) != volume)
        GTEST_SKIP() << "no second file system at hand";
    const fs::path pictures = volume / ("quillora-trash-test-" + std::to_string(::getpid()));
    const fs::path trash = volume / (".Trash-" + std::to_string(::geteuid()));
    const bool trashExisted = fs::exists(trash);
    const std::string name = "deleted-" + std::to_string(::getpid()) + ".jpg";
    struct Cleanup {
        fs::path pictures, trash;
        std::string name;
        bool trashExisted;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(pictures, ec);
            fs::remove(trash / "files" / name, ec);
            fs::remove(trash / "info" / (name + ".trashinfo"), ec);
            if (!trashExisted) fs::remove_all(trash, ec);
        }
    } cleanup{pictures, trash, name, trashExisted};
    writePicture(pictures / name);
    paths_.pictures = pictures;
    auto library = openLibrary();
    ASSERT_TRUE(library);
    auto asset = library->assetForFile(pictures / name);
    ASSERT_TRUE(asset);
    std::string error;
    ASSERT_TRUE(library->deleteAsset(*asset, &error)) << error;
    EXPECT_FALSE(fs::exists(pictures / name));
    EXPECT_TRUE(fs::exists(trash / "files" / name));
    EXPECT_EQ(pathLine(trash / "info" / (name + ".trashinfo")), pictures.filename().string() + "/" + name);
    EXPECT_FALSE(library->assetForFile(pictures / name));
}

TEST_F(TrashTest, ALivePhotoGoesWholeOrNotAtAll) {
    // Whichever part cannot be trashed (it lies on a volume whose trash cannot be used), the
    // still, its sidecar and its movie all stay, and the delete says why.
    const fs::path still = pictures_ / "live.jpg", movie = pictures_ / "live.mov";
    const fs::path top = root_ / "volume";
    fs::create_directories(top);
    fs::create_directory(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", top / (".Trash-" + std::to_string(::geteuid())));
    const fs::path home = root_ / "data" / "Trash";
    for (const char* stuck : {"live.mov", "live.jpg", "sidecar"}) {
        SCOPED_TRACE(stuck);
        PictureOptions options;
        options.contentIdentifier = "PAIR-1";
        writePicture(still, options);
        writeMovie(movie, "PAIR-1");
        auto library = openLibrary();
        ASSERT_TRUE(library);
        auto asset = library->assetForFile(still);
        ASSERT_TRUE(asset);
        ASSERT_FALSE(asset->pairedVideo.empty()) << "a Live Photo";
        ASSERT_TRUE(library->setFavorite(*asset, true));
        const fs::path sidecar = sidecarPath(still);
        ASSERT_TRUE(fs::exists(sidecar));
        const fs::path cannotGo = std::string(stuck) == "sidecar" ? sidecar : pictures_ / stuck;
        TrashLocations where;
        where.topDirectory = [&](const fs::path&) { return top; };
        where.onHomeFileSystem = [&](const fs::path& file, const fs::path&) { return file.filename() != cannotGo.filename(); };
        library->setTrashLocations(where);
        std::string error;
        EXPECT_FALSE(library->deleteAsset(*library->assetForFile(still), &error));
        EXPECT_NE(error.find(cannotGo.filename().string()), std::string::npos) << error;
        EXPECT_NE(error.find("no trash"), std::string::npos) << error;
        EXPECT_TRUE(fs::exists(still) && fs::exists(movie) && fs::exists(sidecar)) << "nothing went";
        std::error_code ec;
        EXPECT_TRUE(!fs::exists(home / "files", ec) || fs::is_empty(home / "files", ec)) << "nothing left in the trash";
        EXPECT_TRUE(!fs::exists(home / "info", ec) || fs::is_empty(home / "info", ec));
        auto again = library->assetForFile(still);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->pairedVideo.empty()) << "still a Live Photo";
    }
    // With a trash for every part, all of them go.
    auto library = openLibrary();
    std::string error;
    ASSERT_TRUE(library->deleteAsset(*library->assetForFile(still), &error)) << error;
    EXPECT_FALSE(fs::exists(still) || fs::exists(movie) || fs::exists(sidecarPath(still)));
    EXPECT_FALSE(library->assetForFile(movie)) << "no lone movie";
}

}  // namespace
}  // namespace library::test
