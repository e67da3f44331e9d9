/*
 * Gives each library test a throwaway home, fills it with generated pictures and movies, and runs
 * checks in child processes with fewer rights or less memory. SetUp redirects the environment
 * before it works out the paths that openLibrary later uses, so the library has to be opened after
 * it. The variables belong to the whole process and keep their values until the next SetUp
 * replaces them. Helpers that use ASSERT_ return void, and a failed one leaves only the helper:
 * the calling test goes on unless it looks for the failure.
 */
#include "LibraryFixture.h"

#include <sys/resource.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdio>
#include <fstream>

#include "media/FileUtility.h"
#include "media/ImageData.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/QuickTimeBoxes.h"
#include "tests/support/TestVideo.h"

namespace library::test {

namespace fs = std::filesystem;

void LibraryTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "quillora-library-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminator, which copying the string's characters does not bring along.
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    root_ = buffer.data();
    pictures_ = root_ / "Pictures";
    fs::create_directories(pictures_);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_PICTURES_DIR", pictures_.c_str(), 1);
    // Asked for last, so that whatever it reads from the environment already lies below root_.
    paths_ = LibraryPaths::forUser();
}

void LibraryTest::TearDown() {
    std::error_code ec;
    // root_ is still empty when mkdtemp failed, because the ASSERT_ left SetUp early and TearDown
    // runs all the same.
    if (!root_.empty()) {
        // Give back permissions a test took away, then remove everything.
        for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            ::chmod(it->path().c_str(), 0755);
        fs::remove_all(root_, ec);
    }
}

std::unique_ptr<PhotoLibrary> LibraryTest::openLibrary() {
    std::string error;
    auto library = PhotoLibrary::open(paths_, &error);
    // ASSERT_ cannot be used in a function that returns a value, so a failed open is recorded and
    // the empty pointer still goes back to the caller.
    EXPECT_TRUE(library) << error;
    return library;
}

std::shared_ptr<media::Bitmap> patternBitmap(int w, int h) {
    auto b = media::Bitmap::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b->row(y) + x * 4;
            // The max keeps a picture one pixel wide from dividing by zero. With w = 8 the values
            // run 40, 68, 97 and so on up to 240.
            p[0] = static_cast<std::uint8_t>(40 + 200 * x / std::max(1, w - 1));  // blue grows to the right
            p[1] = static_cast<std::uint8_t>(40 + 200 * y / std::max(1, h - 1));  // green grows downwards
            // Red is 230 in the top left and bottom right quarters and 20 in the other two. A half
            // turn leaves that checker as it was, so the blue and green ramps are what give it
            // away.
            p[2] = static_cast<std::uint8_t>((x < w / 2) == (y < h / 2) ? 230 : 20);
            p[3] = 255;
        }
    return b;
}

media::ImageRef patternImage(int w, int h, media::ImageOrientation o) {
    return media::Image::create(patternBitmap(w, h), 1, o);
}

// Both pictures go through normalize first, so differently stored orientations can compare equal.
// With a tolerance of 8, channel values 100 and 108 match and 100 and 109 do not.
bool sameUpright(const media::ImageRef& a, const media::ImageRef& b, int tolerance) {
    auto pixels = [](const media::ImageRef& image) {
        struct P {
            std::uint64_t w = 0, h = 0;
            std::int32_t format = 0;
            std::vector<std::uint8_t> bytes;
        } p;
        media::UIImageData::data(
            [&](std::uint64_t w, std::uint64_t h, std::int64_t, std::int32_t f, std::int32_t, const std::uint8_t* px) {
                p.w = w;
                p.h = h;
                p.format = 0;
                // The bytes are copied out so that the comparison can use them after the callback
                // has returned.
                if (px) p.bytes.assign(px, px + w * h * 4);
                if (f == 1)  // R, G, B, A to B, G, R, A
                    for (std::size_t i = 0; i + 3 < p.bytes.size(); i += 4) std::swap(p.bytes[i], p.bytes[i + 2]);
            },
            media::normalize(image));
        return p;
    };
    auto pa = pixels(a), pb = pixels(b);
    // The sizes must agree before the loop, which indexes both buffers by the length of the first.
    if (pa.w != pb.w || pa.h != pb.h || pa.format != pb.format || pa.bytes.size() != pb.bytes.size()) return false;
    for (std::size_t i = 0; i < pa.bytes.size(); ++i)
        if (std::abs(int(pa.bytes[i]) - int(pb.bytes[i])) > tolerance) return false;
    return true;
}

void writePicture(const fs::path& path, const PictureOptions& options) {
    fs::create_directories(path.parent_path());
    media::Metadata md;
    md.setOrientation(options.exifOrientation);
    if (options.dateOriginal) {
        md.dictionaryForKey(media::kMetadataExif)["DateTimeOriginal"] = *options.dateOriginal;
    }
    if (options.location) md.setLocation(options.location);
    if (options.contentIdentifier) md.setLivePhotoIdentifier(*options.contentIdentifier);
    auto image = media::Image::create(patternBitmap(options.width, options.height));
    // The comparison is exact, so any other ending, ".PNG" in capitals included, gets JPEG data.
    std::string ext = path.extension().string();
    bool ok = ext == ".png"    ? media::writePngRepresentationWithMetadata(*image, &md, path)
              : ext == ".tiff" ? media::writeTiffRepresentation(*image, 1, &md, path)
                               : media::writeJpegRepresentation(*image, 0.9, &md, path);
    ASSERT_TRUE(ok) << path;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of the statement, so the bytes are handed over
    // before the function returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

void writeMovie(const fs::path& path, const std::optional<std::string>& contentIdentifier) {
    fs::create_directories(path.parent_path());
    quillora::test::TestVideoOptions options;
    options.width = 16;
    options.height = 16;
    options.seconds = 0.2;
    options.sound = false;
    std::string error;
    // The muxer picks the container by the extension; the test names are what the library lists.
    ASSERT_TRUE(quillora::test::makeTestVideo(path, options, &error)) << error;
    if (!contentIdentifier) return;
    media::qt::MovieBoxEdits edits;
    // The identifier is added to the finished movie as a metadata item, together with a still
    // image time track.
    edits.items = {{"mdta", media::kContentIdentifierKey, *contentIdentifier, media::qt::kDataTypeNameUTF8}};
    edits.metadataTracks.push_back(media::qt::stillImageTimeTrack());
    ASSERT_TRUE(media::qt::applyMovieBoxEdits(path, edits, &error)) << error;
}

// Reads the schema version, then changes the table's root page and raises the version in one
// batch. The raised number, say 7 to 8, is what makes the running connection drop its cached
// schema and read the altered one.
void damageIndexOfRunningLibrary(const fs::path& indexFile) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(indexFile.c_str(), &db), SQLITE_OK);
    int version = 0;
    sqlite3_exec(
        db, "PRAGMA schema_version",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
        },
        &version, nullptr);
    const std::string sql = "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage=100000 WHERE name='assets'; "
                            "PRAGMA schema_version=" + std::to_string(version + 1) + "; PRAGMA writable_schema=OFF;";
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

void shiftModificationTime(const fs::path& path, int seconds) {
    // The shift counts from the file's own time, not from the clock, so repeated calls add up and
    // negative seconds move it back.
    auto t = fs::last_write_time(path);
    fs::last_write_time(path, t + std::chrono::seconds(seconds));
}

// Without root the check runs in this process. Otherwise it runs in a child and only its true or
// false comes back: variables it sets and test failures it records stay there.
bool runUnprivileged(const std::vector<fs::path>& trees, const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    constexpr uid_t nobody = 65534;
    std::error_code ec;
    for (const fs::path& tree : trees) {
        // The iterator visits only what is inside the tree, so its top folder is handed over
        // separately. lchown changes a link itself, not its target.
        if (::lchown(tree.c_str(), nobody, nobody) != 0) return false;
        for (auto it = fs::recursive_directory_iterator(tree, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
            if (::lchown(it->path().c_str(), nobody, nobody) != 0) return false;
    }
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The group has to go first, since after setuid the process may no longer change it. Exit
        // code 3 reads as false, like a failed check.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool withinAddressSpace(std::size_t extra, const std::function<bool()>& check) {
    // Empties the stdio buffers before the fork, so the child holds no copy of pending output that
    // it could print a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // The limit counts everything already mapped, so the present size is added to the
        // allowance. For example, 50000 pages of 4096 bytes make 204800000, and the cap is that
        // plus extra.
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit cap{now + extra, now + extra};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace library::test
