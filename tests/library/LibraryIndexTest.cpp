// The index after the start-up scan of a temporary picture folder: what is listed and how, the
// smart albums as queries, Live Photo pairs by their content identifier, the index made again
// from the folders (also when it is found damaged), and files and folders that cannot be read.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "library/ImageHeader.h"
#include "library/Sidecar.h"
#include "support/LibraryFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NotRegularFiles.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

class LibraryIndexTest : public LibraryTest {
protected:
    // A small library: two pictures at the top, an album with a Live Photo pair, a turned
    // picture and a panorama, a movie, a hidden folder and a file that is no picture.
    void fillFolder() {
        writePicture(pictures_ / "b.jpg", {.dateOriginal = "2020:05:01 10:00:00",
                                           .location = media::Location{48.5, -3.25, 10, 5, {}}});
        writePicture(pictures_ / "a.png", {.width = 5, .height = 4});
        writePicture(pictures_ / "Trips" / "pair.jpg", {.dateOriginal = "2021:01:01 00:00:00", .contentIdentifier = "PAIR-1"});
        writeMovie(pictures_ / "Trips" / "PAIR.mov", "PAIR-1");
        writePicture(pictures_ / "Trips" / "turned.jpg", {.width = 8, .height = 6, .exifOrientation = 6});
        writePicture(pictures_ / "Trips" / "wide.tiff", {.width = 20, .height = 6});
        writeBytes(pictures_ / "clip.mp4", "a clip");
        writePicture(pictures_ / ".hidden" / "secret.jpg");
        writeBytes(pictures_ / "notes.txt", "hello");
    }
    std::vector<std::string> paths(const FetchResult& r) {
        std::vector<std::string> out;
        for (const Asset& a : r.assets) out.push_back(a.relativePath);
        return out;
    }
};

TEST_F(LibraryIndexTest, ScanListsPicturesWithTheirFactsAndPairsLivePhotos) {
    fillFolder();
    auto library = openLibrary();
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->scanErrors().empty());
    EXPECT_TRUE(fs::exists(paths_.indexFile)) << "a real database file in the XDG data folder";
    EXPECT_EQ(paths_.indexFile.parent_path().parent_path(), root_ / "data");

    auto all = library->fetchAssets(library->smartAlbum(kSmartAlbumUserLibrary), {.includeVideos = true});
    ASSERT_EQ(all.count(), 6u) << "hidden folders, text files and the paired movie are not assets";

    auto b = library->assetForFile(pictures_ / "b.jpg");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mediaType, MediaType::Image);
    EXPECT_EQ(b->pixelWidth, 8);
    EXPECT_EQ(b->pixelHeight, 6);
    EXPECT_EQ(b->album, "");
    ASSERT_TRUE(b->latitude && b->longitude);
    EXPECT_NEAR(*b->latitude, 48.5, 1e-4);
    EXPECT_NEAR(*b->longitude, -3.25, 1e-4);
    std::tm tm{};
    tm.tm_year = 120, tm.tm_mon = 4, tm.tm_mday = 1, tm.tm_hour = 10, tm.tm_isdst = -1;
    EXPECT_EQ(b->creationDate, static_cast<std::int64_t>(std::mktime(&tm)) * 1000) << "the EXIF original date";

    auto pair = library->assetForFile(pictures_ / "Trips" / "pair.jpg");
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->isLivePhoto());
    EXPECT_EQ(pair->pairedVideo, "Trips/PAIR.mov");
    auto turned = library->assetForFile(pictures_ / "Trips" / "turned.jpg");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelWidth, 6) << "the size as shown";
    EXPECT_EQ(turned->pixelHeight, 8);
    auto clip = library->assetForFile(pictures_ / "clip.mp4");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->mediaType, MediaType::Video);

    // Fetch order: oldest first; images only unless videos are asked for.
    auto images = library->fetchAssets(library->smartAlbum(kSmartAlbumUserLibrary));
    EXPECT_EQ(images.count(), 5u);
    EXPECT_EQ(images.assets.front().relativePath, "b.jpg");
    EXPECT_EQ(images.assets[1].relativePath, "Trips/pair.jpg");

    struct Case {
        int subtype;
        std::vector<std::string> expected;
    } cases[] = {
        {kSmartAlbumLivePhotos, {"Trips/pair.jpg"}},
        {kSmartAlbumPanoramas, {"Trips/wide.tiff"}},
        {kSmartAlbumVideos, {"clip.mp4"}},
        {kSmartAlbumFavorites, {}},
        {kSmartAlbumSelfPortraits, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths(library->fetchAssets(library->smartAlbum(c.subtype), {.includeVideos = true})), c.expected)
            << c.subtype;
    EXPECT_EQ(library->fetchAssets(library->smartAlbum(kSmartAlbumRecentlyAdded)).count(), 5u);

    auto albums = library->albums();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].localizedTitle, "Trips");
    EXPECT_EQ(library->fetchAssets(albums[0]).count(), 3u);
}

TEST_F(LibraryIndexTest, FavouritesLiveInTheSidecarAndSurviveARebuild) {
    fillFolder();
    auto library = openLibrary();
    auto a = library->assetForFile(pictures_ / "a.png");
    ASSERT_TRUE(a);
    std::string error;
    {
        // A disk that takes no more: the favourite is not set, and the error says why.
        quillora_test::FileSizeLimit full(1);
        EXPECT_FALSE(library->setFavorite(*a, true, &error));
    }
    EXPECT_NE(error.find("a.png.xmp: File too large"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(pictures_ / "a.png.xmp"));
    ASSERT_TRUE(library->setFavorite(*a, true, &error)) << error;
    EXPECT_TRUE(fs::exists(pictures_ / "a.png.xmp"));
    auto favourites = library->fetchAssets(library->smartAlbum(kSmartAlbumFavorites));
    ASSERT_EQ(favourites.count(), 1u);
    EXPECT_EQ(favourites.assets[0].relativePath, "a.png");

    // The index made again from scratch holds exactly what the kept one held.
    fs::remove(pictures_ / "b.jpg");
    writePicture(pictures_ / "Trips" / "new.jpg");
    library->scan();
    auto kept = library->index().allAssets();
    fs::remove(paths_.indexFile);
    fs::remove(paths_.indexFile.string() + "-wal");
    fs::remove(paths_.indexFile.string() + "-shm");
    library.reset();
    auto fresh = openLibrary();
    EXPECT_EQ(fresh->index().allAssets(), kept);
    ASSERT_TRUE(fresh->rebuildIndex());
    EXPECT_EQ(fresh->index().allAssets(), kept);
}

TEST_F(LibraryIndexTest, StillAndMovieAreOneLivePhotoOnlyWhenTheyCarryOneIdentifier) {
    // Names alone pair nothing: pair.png carries no identifier and pair.mp4 another one than
    // pair.jpg and PAIR.mov; holiday's still and movie carry none; twin's two differ. Of two
    // stills carrying one movie's identifier, the first by name takes it.
    writePicture(pictures_ / "pair.jpg", {.contentIdentifier = "ID-PAIR"});
    writeMovie(pictures_ / "PAIR.mov", "ID-PAIR");
    writePicture(pictures_ / "pair.png");
    writeMovie(pictures_ / "pair.mp4", "ID-OTHER");
    writePicture(pictures_ / "holiday.jpg");
    writeMovie(pictures_ / "holiday.mp4");
    writePicture(pictures_ / "twin.jpg", {.contentIdentifier = "ID-A"});
    writeMovie(pictures_ / "twin.mov", "ID-B");
    writePicture(pictures_ / "COPY.jpeg", {.contentIdentifier = "ID-C"});
    writePicture(pictures_ / "copy.jpg", {.contentIdentifier = "ID-C"});
    writeMovie(pictures_ / "copy.mov", "ID-C");
    auto library = openLibrary();
    ASSERT_TRUE(library);

    auto listing = [&] {
        std::vector<std::string> out;
        for (const Asset& a : library->fetchAssets(library->smartAlbum(kSmartAlbumUserLibrary), {.includeVideos = true}).assets)
            out.push_back(a.relativePath + (a.pairedVideo.empty() ? "" : " + " + a.pairedVideo) +
                          (a.isLivePhoto() ? " (live)" : ""));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> expected = {
        "COPY.jpeg + copy.mov (live)", "copy.jpg", "holiday.jpg", "holiday.mp4", "pair.jpg + PAIR.mov (live)",
        "pair.mp4", "pair.png", "twin.jpg", "twin.mov"};
    EXPECT_EQ(listing(), expected);
    EXPECT_FALSE(library->scan()) << "a second scan reads nothing again and changes nothing";
    EXPECT_EQ(listing(), expected);
    ASSERT_TRUE(library->rebuildIndex());
    EXPECT_EQ(listing(), expected) << "the index made from scratch pairs the same";

    // A movie replaced by one of another identifier leaves its still; back again, it pairs again.
    writeMovie(pictures_ / "PAIR.mov", "ID-ELSE");
    shiftModificationTime(pictures_ / "PAIR.mov", 5);
    library->scan();
    EXPECT_FALSE(library->assetForFile(pictures_ / "pair.jpg")->isLivePhoto());
    ASSERT_TRUE(library->assetForFile(pictures_ / "PAIR.mov"));
    writeMovie(pictures_ / "PAIR.mov", "ID-PAIR");
    shiftModificationTime(pictures_ / "PAIR.mov", 10);
    library->scan();
    EXPECT_EQ(listing(), expected);

    // A delete takes exactly what was chosen: a pair's two files together, nothing that only
    // shares a name.
    struct Delete {
        const char* chosen;
        std::vector<const char*> gone;
        std::vector<const char*> kept;
    } deletes[] = {
        {"pair.png", {"pair.png"}, {"pair.jpg", "PAIR.mov", "pair.mp4"}},
        {"holiday.jpg", {"holiday.jpg"}, {"holiday.mp4"}},
        {"twin.jpg", {"twin.jpg"}, {"twin.mov"}},
        {"pair.jpg", {"pair.jpg", "PAIR.mov"}, {"pair.mp4"}},
    };
    for (const Delete& d : deletes) {
        auto asset = library->assetForFile(pictures_ / d.chosen);
        ASSERT_TRUE(asset) << d.chosen;
        std::string error;
        ASSERT_TRUE(library->deleteAsset(*asset, &error)) << d.chosen << ": " << error;
        for (const char* gone : d.gone) EXPECT_FALSE(fs::exists(pictures_ / gone)) << d.chosen << " takes " << gone;
        for (const char* kept : d.kept) EXPECT_TRUE(fs::exists(pictures_ / kept)) << d.chosen << " leaves " << kept;
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{"COPY.jpeg + copy.mov (live)", "copy.jpg", "holiday.mp4", "pair.mp4",
                                                   "twin.mov"}));
}

TEST_F(LibraryIndexTest, DamagedIndexIsSetAsideAndMadeAgainFromTheFolders) {
    fillFolder();
    auto listing = [](PhotoLibrary& library) {
        std::vector<std::string> out;
        for (const Asset& a : library.fetchAssets(library.smartAlbum(kSmartAlbumUserLibrary), {.includeVideos = true}).assets)
            out.push_back(a.relativePath + (a.isLivePhoto() ? " (live)" : ""));
        return out;
    };
    std::vector<std::string> expected;
    {
        auto library = openLibrary();
        ASSERT_TRUE(library);
        expected = listing(*library);
        ASSERT_EQ(expected.size(), 6u);
    }
    const std::uintmax_t size = fs::file_size(paths_.indexFile);
    ASSERT_GT(size, 4096u * 4) << "an index of several pages";
    auto overwrite = [&](std::uintmax_t from, std::uintmax_t to) {
        std::fstream f(paths_.indexFile, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(from));
        for (std::uintmax_t i = from; i < to; ++i) f.put(static_cast<char>(0xA5 ^ (i * 7)));
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"bytes of no database", [&] { writeBytes(paths_.indexFile, std::string(5000, 'x')); }},
        {"every page after the first overwritten", [&] { overwrite(4096, size); }},
        {"one page in the middle overwritten", [&] { overwrite(4096 * 2, 4096 * 3); }},
        {"cut after its second page", [&] { fs::resize_file(paths_.indexFile, 4096 * 2); }},
    };
    for (const Case& c : cases) {
        {
            auto fresh = openLibrary();  // a sound index to damage
            ASSERT_TRUE(fresh);
        }
        fs::remove(paths_.indexFile.string() + ".damaged");
        c.damage();
        std::string error;
        auto library = PhotoLibrary::open(paths_, &error);
        ASSERT_TRUE(library) << c.name << ": " << error;
        EXPECT_EQ(listing(*library), expected) << c.name;
        EXPECT_TRUE(library->scanErrors().empty()) << c.name << ": " << library->scanErrors().front().message;
        EXPECT_TRUE(fs::exists(paths_.indexFile.string() + ".damaged")) << c.name << ": kept aside for a look";
        library.reset();
        auto again = openLibrary();
        EXPECT_EQ(listing(*again), expected) << c.name << ": the new index is sound";
    }

    // Found damaged while running: the next query answers from an index made anew.
    auto library = openLibrary();
    fs::remove(paths_.indexFile.string() + ".damaged");
    damageIndexOfRunningLibrary(paths_.indexFile);
    EXPECT_EQ(listing(*library), expected);
    EXPECT_TRUE(fs::exists(paths_.indexFile.string() + ".damaged"));
    EXPECT_TRUE(library->assetForFile(pictures_ / "a.png"));
    writePicture(pictures_ / "later.jpg");
    EXPECT_TRUE(library->scan());
    EXPECT_TRUE(library->assetForFile(pictures_ / "later.jpg"));
    EXPECT_TRUE(library->scanErrors().empty());
    // Two libraries of one program on the file (the browser's and the saver's): the second to
    // find it damaged takes the index the first made, and does not set that one aside.
    auto second = openLibrary();
    damageIndexOfRunningLibrary(paths_.indexFile);
    expected.push_back("later.jpg");
    EXPECT_EQ(listing(*library), expected);
    EXPECT_EQ(listing(*second), expected);
    writePicture(pictures_ / "latest.jpg");
    EXPECT_TRUE(library->scan());
    EXPECT_TRUE(second->index().assetAtPath("latest.jpg")) << "both write into one file";
    second.reset();

    // Where no index file can be used at all (a damaged one in a folder that cannot be written),
    // the library still works, from an index in memory.
    const std::size_t count = listing(*library).size();
    library.reset();
    writeBytes(paths_.indexFile, std::string(5000, 'x'));
    ::chmod(root_.c_str(), 0755);
    LibraryPaths paths = paths_;
    const fs::path folder = paths_.indexFile.parent_path();
    bool works = runUnprivileged({root_}, [&] {
        ::chmod(folder.c_str(), 0555);
        std::string error;
        auto inMemory = PhotoLibrary::open(paths, &error);
        return inMemory &&
               inMemory->fetchAssets(inMemory->smartAlbum(kSmartAlbumUserLibrary), {.includeVideos = true}).count() ==
                   count;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(works);
}

// A reading made off the library's thread is older than what the library's own thread wrote
// while it ran: a file gone when the reading walked and written back since stays listed, and a
// file changed again since keeps the facts written last.
TEST_F(LibraryIndexTest, AFileWrittenWhileABackgroundScanReadsKeepsWhatWasWrittenLast) {
    const struct {
        const char* name;
        bool goneWhenRead;  // else changed to 10 x 4 before the reading
    } cases[] = {{"back.jpg", true}, {"changed.jpg", false}};
    for (const auto& c : cases) writePicture(pictures_ / c.name);
    auto library = openLibrary();
    for (const auto& c : cases) {
        if (c.goneWhenRead) {
            fs::remove(pictures_ / c.name);
        } else {
            writePicture(pictures_ / c.name, {.width = 10, .height = 4});
            shiftModificationTime(pictures_ / c.name, 5);
        }
    }
    auto reading = library->beginScan();
    ASSERT_TRUE(reading);
    reading->run();
    // While the reading waits to be written, the files are written (again) and the library's own
    // scan lists them.
    for (const auto& c : cases) {
        writePicture(pictures_ / c.name, {.width = 12, .height = 9});
        shiftModificationTime(pictures_ / c.name, 10);
    }
    ASSERT_TRUE(library->scan());
    library->finishScan(*reading);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = library->assetForFile(pictures_ / c.name);
        ASSERT_TRUE(asset) << "the reading removed a file written since it walked";
        EXPECT_EQ(asset->pixelWidth, 12);
        EXPECT_EQ(asset->pixelHeight, 9);
    }
    // The next scan finds nothing left to do.
    EXPECT_FALSE(library->scan());
}

TEST_F(LibraryIndexTest, AnIndexThatCannotBeWrittenIsKeptInMemoryAndTheLibraryFollowsTheFolders) {
    writePicture(pictures_ / "kept.jpg");
    writePicture(pictures_ / "gone.jpg");
    openLibrary().reset();
    ASSERT_TRUE(fs::exists(paths_.indexFile));
    ::chmod(root_.c_str(), 0755);
    LibraryPaths paths = paths_;
    const fs::path pictures = pictures_, index = paths_.indexFile;
    // The user cannot write the file (its folder is writable): a read-only index would never
    // learn of the pictures added and removed since.
    bool follows = runUnprivileged({root_}, [&] {
        ::chmod(index.c_str(), 0444);
        fs::remove(pictures / "gone.jpg");
        writePicture(pictures / "new.jpg");
        std::string error;
        auto library = PhotoLibrary::open(paths, &error);
        if (!library) return false;
        const bool told = library->index().inMemory() &&
                          library->index().recovery().find("cannot be written") != std::string::npos &&
                          library->index().recovery().find("kept in memory") != std::string::npos;
        const bool current = library->assetForFile(pictures / "new.jpg") && !library->assetForFile(pictures / "gone.jpg") &&
                             library->assetForFile(pictures / "kept.jpg") && library->scanErrors().empty();
        return told && current;
    });
    EXPECT_TRUE(follows);
}

// What stands in the index's place that is no file (a pipe, a socket, a link to a device or to a
// pipe, an empty folder) would be a failing disk to the database, and the index in memory at every
// start: it is removed and the index made anew from the folders, said once with what it was. A
// folder that holds files is the user's: it stays, said, and the index is kept in memory.
TEST_F(LibraryIndexTest, WhatStandsInTheIndexsPlaceIsReplacedAndSaidOnceAFolderWithFilesStays) {
    using test_support::InPlace;
    writePicture(pictures_ / "a.jpg");
    writePicture(pictures_ / "Trips" / "b.jpg");
    const fs::path index = paths_.indexFile;
    const auto clear = [&] {
        for (const char* end : {"", "-wal", "-shm", ".pipe"}) fs::remove_all(index.string() + end);
    };
    const auto count = [](PhotoLibrary& library) {
        return library.fetchAssets(library.smartAlbum(kSmartAlbumUserLibrary), {}).count();
    };
    const auto openWithin = [&](std::string& said) {
        std::unique_ptr<PhotoLibrary> library;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(test_support::returnsWithin([&] { library = openLibrary(); }, index));
        said = ::testing::internal::GetCapturedStderr();
        return library;
    };
    const struct {
        InPlace kind;
        const char* was;
    } replaced[] = {
        {InPlace::NamedPipe, "a named pipe"},          {InPlace::Socket, "a socket"},
        {InPlace::LinkToDevice, "a device"},           {InPlace::LinkToNamedPipe, "a named pipe"},
        {InPlace::Folder, "a folder"},  // an empty one
    };
    for (const auto& c : replaced) {
        SCOPED_TRACE(test_support::inPlaceName(c.kind));
        clear();
        int socketFd = -1;
        ASSERT_TRUE(test_support::makeInPlace(c.kind, index, &socketFd));
        std::string said;
        auto library = openWithin(said);
        ASSERT_TRUE(library);
        EXPECT_FALSE(library->index().inMemory()) << library->index().recovery();
        const std::string was = std::string("was not a regular file (it was ") + c.was + ")";
        EXPECT_NE(library->index().recovery().find(was), std::string::npos) << library->index().recovery();
        EXPECT_NE(said.find(index.string() + " " + was), std::string::npos) << said;
        EXPECT_EQ(said.find("was not a regular file"), said.rfind("was not a regular file")) << said;
        EXPECT_EQ(count(*library), 2u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index))) << "the index is a file again";
        if (c.kind == InPlace::LinkToNamedPipe) {
            EXPECT_TRUE(fs::is_fifo(index.string() + ".pipe")) << "only the link goes, not what it points to";
        }
        library.reset();
        if (socketFd >= 0) ::close(socketFd);
        // Said once: the next start finds its index and says nothing of it.
        auto again = openWithin(said);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->index().recovery(), "");
        EXPECT_EQ(said.find("the index"), std::string::npos) << said;
        EXPECT_EQ(count(*again), 2u);
    }

    // A link to a folder with a file in it: the link goes, the folder stays as it was.
    clear();
    const fs::path elsewhere = root_ / "elsewhere";
    writeBytes(elsewhere / "notes.txt", "mine");
    fs::create_directory_symlink(elsewhere, index);
    {
        std::string said;
        auto linked = openWithin(said);
        ASSERT_TRUE(linked);
        EXPECT_FALSE(linked->index().inMemory()) << linked->index().recovery();
        EXPECT_NE(linked->index().recovery().find("(it was a folder)"), std::string::npos)
            << linked->index().recovery();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index)));
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
        EXPECT_EQ(count(*linked), 2u);
    }

    // A folder with a file in it: nothing of it goes.
    clear();
    fs::create_directories(index);
    writeBytes(index / "notes.txt", "mine");
    std::string said;
    auto library = openWithin(said);
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->index().inMemory());
    EXPECT_NE(library->index().recovery().find("folder that holds files"), std::string::npos)
        << library->index().recovery();
    EXPECT_NE(library->index().recovery().find("kept in memory"), std::string::npos) << library->index().recovery();
    EXPECT_NE(said.find(index.string()), std::string::npos) << said;
    EXPECT_EQ(count(*library), 2u);
    std::ifstream in(index / "notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

TEST_F(LibraryIndexTest, AnIndexWhoseDiskFillsUpIsKeptInMemoryWithEveryPicture) {
    // The index file opens and takes the first pictures, then the disk is full: the scan that
    // finds the new pictures goes on into an index in memory, which lists them all, says why, and
    // follows the folders from then on.
    writePicture(pictures_ / "first.jpg");
    writePicture(pictures_ / "second.jpg");
    auto library = openLibrary();
    ASSERT_TRUE(library);
    ASSERT_FALSE(library->index().inMemory());
    constexpr int kAdded = 300;  // far more rows than the room left
    for (int i = 0; i < kAdded; ++i) writePicture(pictures_ / ("added-" + std::to_string(i) + ".jpg"));
    std::uintmax_t largest = 0;
    for (const auto& entry : fs::directory_iterator(paths_.indexFile.parent_path()))
        largest = std::max(largest, entry.file_size());
    const auto listed = [&] {
        return library->fetchAssets(library->smartAlbum(kSmartAlbumUserLibrary), {.includeVideos = true}).count();
    };
    {
        quillora_test::FileSizeLimit full(largest + 4096);
        library->scan();
    }
    EXPECT_TRUE(library->index().inMemory());
    EXPECT_NE(library->index().recovery().find("cannot be written"), std::string::npos) << library->index().recovery();
    EXPECT_NE(library->index().recovery().find(quillora_test::FileSizeLimit::cause()), std::string::npos)
        << library->index().recovery();
    EXPECT_TRUE(library->scanErrors().empty());
    EXPECT_EQ(listed(), std::size_t{kAdded + 2});
    EXPECT_TRUE(library->assetForFile(pictures_ / "first.jpg"));

    fs::remove(pictures_ / "first.jpg");
    writePicture(pictures_ / "later.jpg");
    library->scan();
    EXPECT_EQ(listed(), std::size_t{kAdded + 2});
    EXPECT_FALSE(library->assetForFile(pictures_ / "first.jpg"));
    EXPECT_TRUE(library->assetForFile(pictures_ / "later.jpg"));
}

// A disk that fills up as a real one does: a small memory file system under the index's folder
// (in a mount namespace of the child's own), filled to its last block, so that SQLite itself says
// the disk is full. The check runs in a child process; skipped where no such file system can be
// mounted.
enum class FullDiskRun { Passed, Failed, CannotMount };
FullDiskRun onAFullingDisk(const fs::path& folder, const std::function<bool(const std::function<void()>& fill)>& check) {
    const pid_t pid = ::fork();
    if (pid < 0) return FullDiskRun::CannotMount;
    if (pid == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid != 0) {
            // A user namespace of its own, mapped to the user, lets a plain user mount one.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
            auto write = [](const char* file, const std::string& text) {
                std::ofstream out(file);
                out << text;
                return static_cast<bool>(out.flush());
            };
            if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                ::_exit(77);
        } else if (::unshare(CLONE_NEWNS) != 0) {
            ::_exit(77);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0700") != 0) ::_exit(77);
        const fs::path filler = folder / "filler";
        const auto fill = [&] {
            // Written until the file system refuses a byte more.
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const std::string block(4096, 'x');
            while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
            }
            while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
            }
            if (fd >= 0) ::close(fd);
        };
        ::_exit(check(fill) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return FullDiskRun::CannotMount;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? FullDiskRun::Passed : FullDiskRun::Failed;
}

TEST_F(LibraryIndexTest, AnIndexWhoseRealDiskFillsUpIsKeptInMemoryWithEveryPicture) {
    writePicture(pictures_ / "first.jpg");
    writePicture(pictures_ / "second.jpg");
    constexpr int kAdded = 300;
    fs::create_directories(paths_.indexFile.parent_path());
    const FullDiskRun run = onAFullingDisk(paths_.indexFile.parent_path(), [&](const std::function<void()>& fill) {
        auto library = openLibrary();
        if (!library || library->index().inMemory()) {
            std::fprintf(stderr, "the index did not open on the small disk\n");
            return false;
        }
        for (int i = 0; i < kAdded; ++i) writePicture(pictures_ / ("added-" + std::to_string(i) + ".jpg"));
        fill();
        library->scan();
        const std::size_t listed =
            library->fetchAssets(library->smartAlbum(kSmartAlbumUserLibrary), {.includeVideos = true}).count();
        const std::string recovery = library->index().recovery();
        const bool ok = library->index().inMemory() && recovery.find("cannot be written") != std::string::npos &&
                        library->scanErrors().empty() && listed == std::size_t{kAdded + 2};
        if (!ok)
            std::fprintf(stderr, "in memory: %d, listed %zu of %d, scan errors %zu, recovery: %s\n",
                         library->index().inMemory() ? 1 : 0, listed, kAdded + 2, library->scanErrors().size(),
                         recovery.c_str());
        return ok;
    });
    if (run == FullDiskRun::CannotMount) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(run, FullDiskRun::Passed) << "see the child's note above";
}

TEST_F(LibraryIndexTest, CorruptFileGivesAClearErrorAndStaysUntouched) {
    writePicture(pictures_ / "good.jpg");
    const std::string junk = "\xFF\xD8\xFF this is not a picture at all";
    writeBytes(pictures_ / "broken.jpg", junk);
    auto library = openLibrary();
    ASSERT_EQ(library->scanErrors().size(), 1u);
    EXPECT_EQ(library->scanErrors()[0].path, (pictures_ / "broken.jpg").string());
    EXPECT_NE(library->scanErrors()[0].message.find("broken.jpg"), std::string::npos);
    EXPECT_FALSE(library->assetForFile(pictures_ / "broken.jpg"));
    EXPECT_TRUE(library->assetForFile(pictures_ / "good.jpg"));
    std::ifstream in(pictures_ / "broken.jpg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk) << "nothing is lost";

    std::string error;
    EXPECT_FALSE(readImageHeader(pictures_ / "broken.jpg", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(LibraryIndexTest, UnreadableFolderKeepsItsAssetsAndIsReported) {
    writePicture(pictures_ / "top.jpg");
    writePicture(pictures_ / "Locked" / "inside.jpg");
    ::chmod(root_.c_str(), 0755);
    fs::path pictures = pictures_;
    LibraryPaths paths = paths_;
    bool ok = runUnprivileged({root_}, [&] {
        std::string error;
        auto library = PhotoLibrary::open(paths, &error);
        if (!library || library->index().count() != 2) return false;
        ::chmod((pictures / "Locked").c_str(), 0);
        library->scan();
        bool reported = library->scanErrors().size() == 1 &&
                        library->scanErrors()[0].message.find("cannot be read") != std::string::npos;
        bool kept = library->assetForFile(pictures / "Locked" / "inside.jpg").has_value();
        ::chmod(pictures.c_str(), 0);
        std::string why;
        bool refused = !library->picturesReadable(&why) && !why.empty();
        library->scan();
        bool allKept = library->index().count() == 2;
        ::chmod(pictures.c_str(), 0755);
        return reported && kept && refused && allKept;
    });
    EXPECT_TRUE(ok);
}

TEST_F(LibraryIndexTest, PicturesFolderComesFromTheEnvironmentTheUserDirsFileOrTheSettings) {
    fs::path home = "/home/someone";
    struct Case {
        std::string text;
        fs::path expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"# comment\nXDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", home},
    };
    for (const Case& c : cases) EXPECT_EQ(parseUserDirsLine(c.text, "XDG_PICTURES_DIR", home), c.expected) << c.text;

    EXPECT_EQ(LibraryPaths::forUser().pictures, pictures_);
    EXPECT_EQ(LibraryPaths::forUser(root_ / "Chosen").pictures, root_ / "Chosen");
    unsetenv("XDG_PICTURES_DIR");
    writeBytes(root_ / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    EXPECT_EQ(LibraryPaths::forUser().pictures, root_ / "Fotos");
    EXPECT_EQ(LibraryPaths::forUser().thumbnails, root_ / "cache" / "thumbnails");
    // A pipe in the file's place (no writer) is no file: the default folder, at once.
    fs::remove(root_ / "config" / "user-dirs.dirs");
    ASSERT_EQ(::mkfifo((root_ / "config" / "user-dirs.dirs").c_str(), 0600), 0);
    fs::path found;
    EXPECT_TRUE(test_support::returnsWithin([&] { found = LibraryPaths::forUser().pictures; },
                                            root_ / "config" / "user-dirs.dirs"));
    EXPECT_EQ(found, root_ / "Pictures");
}

}  // namespace
}  // namespace library::test
