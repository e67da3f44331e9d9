// Saving results into the application's album: the file kinds and metadata read back, the
// orientation of saved originals, the position only with geotagging on at save time, retries
// that never move a file twice, finished movies and Live Photo pairs (one stem free for both),
// moves across file systems (streamed, the real cause reported), the album setting.
#include "library/AssetSaver.h"
#include "library/HandOff.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/MetadataCodec.h"
#include "support/LibraryFixture.h"
#include "tests/support/FileSizeLimit.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace library::test {
namespace {

namespace fs = std::filesystem;

class AssetSaverTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        library_ = openLibrary();
        saver_ = std::make_unique<AssetSaver>(*library_, [this] { return settings_; });
    }
    std::vector<fs::path> filesIn(const fs::path& folder) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) out.push_back(it->path());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::shared_ptr<media::Metadata> metadataOf(const fs::path& file) {
        auto bytes = media::readFile(file);
        return bytes ? media::readMetadata(bytes->data(), bytes->size()) : nullptr;
    }
    // An export of the picture; answers the file that landed in the library.
    fs::path exportPicture(const media::ImageRef& image, const media::Metadata& md, bool autoPopulate = true) {
        std::optional<std::string> outcome = "not called";
        saver_->exportNewAsset(image, &md, autoPopulate, [&](const std::optional<std::string>& e) { outcome = e; });
        EXPECT_FALSE(outcome) << *outcome;
        auto last = saver_->lastAsset();
        return last ? library_->absolutePath(*last) : fs::path();
    }

    SaveSettings settings_;
    std::unique_ptr<PhotoLibrary> library_;
    std::unique_ptr<AssetSaver> saver_;
};

TEST_F(AssetSaverTest, ExportLandsInTheAlbumInTheKindOfTheSettingWithItsMetadata) {
    struct Case {
        int saveType;
        const char* extension;
    } cases[] = {{0, ".jpg"}, {1, ".png"}, {2, ".tiff"}};
    for (const Case& c : cases) {
        settings_.saveType = static_cast<media::ImageSaveType>(c.saveType);
        media::Metadata md;
        md.setDescription("a drawing");
        fs::path file = exportPicture(patternImage(12, 8), md);
        EXPECT_EQ(file.parent_path(), pictures_ / "Quillora") << c.extension;
        EXPECT_EQ(file.extension(), c.extension);
        auto asset = library_->assetForFile(file);
        ASSERT_TRUE(asset) << "the saved result is in the index";
        EXPECT_EQ(asset->album, "Quillora");
        EXPECT_EQ(library_->fetchAssets(*library_->albumForFolder("Quillora")).assets.back(), *asset);
        auto back = metadataOf(file);
        ASSERT_TRUE(back) << c.extension;
        EXPECT_TRUE(back->hasSoftwareMetadata("Quillora")) << c.extension;
        EXPECT_TRUE(back->hasKeyword("Quillora Edit")) << c.extension;
        EXPECT_TRUE(back->string(media::kMetadataExif, "DateTimeDigitized")) << c.extension;
    }
    EXPECT_TRUE(filesIn(media::HMFileUtility::temporaryDirectory()).empty()) << "no temporary file is left";
}

TEST_F(AssetSaverTest, SavedOriginalsShowThePictureAsItIsShown) {
    settings_.saveType = media::ImageSaveType::PNG;  // exact pixels
    for (auto orientation : {media::ImageOrientation::Right, media::ImageOrientation::Down,
                             media::ImageOrientation::LeftMirrored}) {
        auto image = patternImage(6, 4, orientation);
        media::Metadata stale;
        stale.setOrientation(1);
        std::optional<std::string> outcome = "not called";
        // The album save stamps orientation up among its bits; the file must still turn the
        // stored bitmap the way the picture is shown.
        saveToAlbum(*saver_, image, &stale, 46, [&](const std::optional<std::string>& e) { outcome = e; });
        ASSERT_FALSE(outcome);
        auto decoded = media::imageWithContentsOfFile(library_->absolutePath(*saver_->lastAsset()));
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(sameUpright(decoded, image, 0)) << static_cast<int>(orientation);
    }
}

TEST_F(AssetSaverTest, PositionIsWrittenOnlyWhileGeotaggingIsOnAtSaveTime) {
    media::Location here{52.52, 13.4, 34, 5, std::chrono::system_clock::now()};
    media::setMetadataEnvironment({.location = [here] { return std::optional<media::Location>(here); }});
    media::Metadata withPosition;
    withPosition.setLocation(here);
    struct Case {
        bool geotag;
        bool expected;
    } cases[] = {{true, true}, {false, false}, {true, true}};
    for (const Case& c : cases) {
        settings_.geotag = c.geotag;  // changed between saves: each save reads it anew
        fs::path exported = exportPicture(patternImage(4, 4), withPosition);
        EXPECT_EQ(metadataOf(exported)->location().has_value(), c.expected) << "export, geotag " << c.geotag;
        std::optional<std::string> outcome = "not called";
        saveToAlbum(*saver_, patternImage(4, 4), nullptr, media::kAutoPopulateLocation,
                    [&](const std::optional<std::string>& e) { outcome = e; });
        ASSERT_FALSE(outcome);
        EXPECT_FALSE(metadataOf(library_->absolutePath(*saver_->lastAsset()))->location().has_value())
            << "without metadata the album save stamps its own bits, never a position";
        saveToAlbum(*saver_, patternImage(4, 4), &withPosition, media::kAutoPopulateLocation,
                    [&](const std::optional<std::string>& e) { outcome = e; });
        auto saved = metadataOf(library_->absolutePath(*saver_->lastAsset()));
        EXPECT_EQ(saved->location().has_value(), c.expected) << "album save, geotag " << c.geotag;
        if (c.expected) {
            EXPECT_NEAR(saved->location()->latitude, 52.52, 1e-4);
        }
    }
    media::setMetadataEnvironment({});
}

TEST_F(AssetSaverTest, RetriesRepeatOnlyTheStepsThatFailedAndNeverMoveTwice) {
    std::vector<std::pair<SaveStep, int>> steps;
    saver_->failureHook = [&](SaveStep step, int attempt) {
        steps.emplace_back(step, attempt);
        return step == SaveStep::Index && attempt < 3;
    };
    int reports = 0;
    bool success = false;
    fs::path source = root_ / "finished.png";  // a finished file outside the library: moved
    writePicture(source);
    saver_->saveAsset({.original = source}, [&](bool ok, const std::optional<std::string>&, const std::optional<Asset>&) {
        ++reports;
        success = ok;
    });
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(success) << "fails three times, then succeeds on the fourth attempt";
    int moves = 0;
    for (auto& [step, attempt] : steps) moves += step == SaveStep::MoveOriginal;
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(steps.back(), std::make_pair(SaveStep::Index, 3));
    EXPECT_EQ(filesIn(pictures_ / "Quillora").size(), 1u);
    EXPECT_FALSE(fs::exists(source));

    // Every attempt failing: reported once as a failure after eleven attempts, nothing placed,
    // and the export's temporary file removed.
    steps.clear();
    saver_->failureHook = [&](SaveStep step, int attempt) {
        steps.emplace_back(step, attempt);
        return true;
    };
    std::optional<std::string> outcome;
    int calls = 0;
    saver_->exportNewAsset(patternImage(4, 4), nullptr, false, [&](const std::optional<std::string>& e) {
        ++calls;
        outcome = e;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(steps.size(), static_cast<std::size_t>(kMaximumSaveRetries + 1));
    EXPECT_EQ(filesIn(pictures_ / "Quillora").size(), 1u);
    EXPECT_TRUE(filesIn(media::HMFileUtility::temporaryDirectory()).empty());
}

TEST_F(AssetSaverTest, FinishedMoviesAndLivePhotoPairsAreMovedIntoPlace) {
    // Every save in the same second: the results' names meet.
    const auto when = std::chrono::system_clock::now();
    library_->setClock([when] { return when; });
    writePicture(pictures_ / "newer.jpg", {.dateOriginal = "2030:01:01 00:00:00"});
    library_->scan();
    fs::path movie = root_ / "render.mov";
    writeBytes(movie, "finished movie bytes");
    bool ok = false;
    saver_->saveMovie(movie, [&](bool success, const std::optional<std::string>&, const std::optional<Asset>&) { ok = success; });
    ASSERT_TRUE(ok);
    EXPECT_FALSE(fs::exists(movie));
    auto last = saver_->lastAsset();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->mediaType, MediaType::Video) << "the last asset is the one just saved, not the newest picture";
    EXPECT_EQ(last->album, "Quillora");

    fs::path still = root_ / "pair.jpg";
    fs::path pairMovie = root_ / "pair.mov";
    writePicture(still, {.contentIdentifier = "SAVED-PAIR"});
    writeMovie(pairMovie, "SAVED-PAIR");
    const auto pairBytes = media::readFile(pairMovie);
    ASSERT_TRUE(pairBytes);
    saver_->saveLivePhoto(still, pairMovie, [&](bool success, const std::optional<std::string>&, const std::optional<Asset>&) {
        ok = success;
    });
    ASSERT_TRUE(ok);
    last = saver_->lastAsset();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isLivePhoto());
    EXPECT_EQ(fs::path(last->pairedVideo).stem(), fs::path(last->relativePath).stem());
    // The movie saved before took "<stem>.mov": the pair takes a stem free for both halves, and
    // the still is paired with its own movie.
    EXPECT_EQ(media::readFile(pictures_ / last->pairedVideo), pairBytes) << last->pairedVideo;
    EXPECT_FALSE(fs::exists(still));
    EXPECT_FALSE(fs::exists(pairMovie));
    EXPECT_EQ(library_->fetchAssets(library_->smartAlbum(kSmartAlbumLivePhotos)).count(), 1u);
}

TEST_F(AssetSaverTest, MovesAcrossFileSystemsStreamTheBytesAndReportTheRealCause) {
    // Another file system than the temporary folder's (a memory file system), where there is one.
    const fs::path other = "/dev/shm";
    struct stat here {}, there {};
    if (::stat(root_.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev ||
        ::access(other.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second file system to move across";
    const fs::path folder = other / ("quillora-move-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanup{folder};
    // Runs the move in a child process under the limit; answers the child's exit code.
    auto inChild = [](const std::function<int()>& run) {
        pid_t pid = ::fork();
        if (pid == 0) ::_exit(run());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    };
    auto hidden = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string()[0] == '.';
        return count;
    };

    // A plain move: the bytes arrive whole under the name, the source goes.
    const fs::path small = root_ / "small.mov";
    writeBytes(small, std::string(300000, 'm'));
    std::string error;
    auto placed = moveFileIntoFolder(small, folder, "small.mov", &error);
    ASSERT_TRUE(placed) << error;
    EXPECT_EQ(*placed, folder / "small.mov");
    EXPECT_EQ(fs::file_size(*placed), 300000u);
    EXPECT_FALSE(fs::exists(small));

    // A Live Photo's halves across: one stem for both, free whatever the case of a file there.
    writeBytes(folder / "pair.MOV", "another movie");
    const fs::path pairStill = root_ / "s.jpg", pairMovie = root_ / "m.mov";
    writeBytes(pairStill, "still bytes");
    writeBytes(pairMovie, "movie bytes");
    auto pair = movePairIntoFolder(pairStill, pairMovie, folder, "pair", &error);
    ASSERT_TRUE(pair) << error;
    EXPECT_EQ(pair->first, folder / "pair 1.jpg");
    EXPECT_EQ(pair->second, folder / "pair 1.mov");
    EXPECT_EQ(fs::file_size(pair->second), std::string("movie bytes").size());
    EXPECT_FALSE(fs::exists(pairStill) || fs::exists(pairMovie));

#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own reservations make an address-space limit meaningless
    // A movie larger than the memory the process may still take moves all the same: the bytes are
    // streamed, never read whole.
    const fs::path large = root_ / "large.mov";
    const std::uintmax_t largeSize = 160u << 20;
    {
        std::ofstream(large) << "head";
        fs::resize_file(large, largeSize);  // sparse: costs no disk
    }
    const int streamed = inChild([&] {
        long pages = 0, resident = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0) return 2;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
        rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_AS, &r) != 0) return 3;
        try {
            return moveFileIntoFolder(large, folder, "large.mov") ? 0 : 1;
        } catch (...) {
            return 4;
        }
    });
    EXPECT_EQ(streamed, 0) << "1 failed, 4 or 106 ran out of memory";
    std::error_code ec;
    EXPECT_EQ(fs::file_size(folder / "large.mov", ec), largeSize);
    EXPECT_FALSE(fs::exists(large));
    EXPECT_EQ(hidden(), 0);
#endif

    // A copy that fails says why (here: the file is larger than the process may write), and
    // leaves the source and no partial copy.
    const fs::path big = root_ / "big.mov";
    writeBytes(big, std::string(3u << 20, 'b'));
    const fs::path message = root_ / "message.txt";
    const int refused = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit r{1u << 20, 1u << 20};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return 3;
        std::string why;
        if (moveFileIntoFolder(big, folder, "big.mov", &why)) return 1;
        r = {RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &r);
        std::ofstream(message) << why;
        return 0;
    });
    ASSERT_EQ(refused, 0);
    std::ifstream in(message);
    const std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
    EXPECT_EQ(why.find(std::strerror(EXDEV)), std::string::npos) << why;
    EXPECT_TRUE(fs::exists(big));
    EXPECT_FALSE(fs::exists(folder / "big.mov"));
    EXPECT_EQ(hidden(), 0);
}

TEST_F(AssetSaverTest, ASaveThatCannotBeWrittenSaysWhy) {
    // The temporary folder full (a file-size limit stands in for it): the GIF and the still name the
    // cause, and nothing reaches the library.
    const std::vector<std::uint8_t> gif(64 * 1024, 0x47);
    auto noise = media::Bitmap::create(400, 300);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : noise->data)
        byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    const auto picture = media::Image::create(noise);
    std::optional<std::string> gifError, stillError;
    {
        quillora_test::FileSizeLimit full(4096);
        saver_->saveGifData(gif, [&](bool, const std::optional<std::string>& e, const std::optional<Asset>&) {
            gifError = e;
        });
        media::Metadata none;
        saver_->exportNewAsset(picture, &none, false,
                               [&](const std::optional<std::string>& e) { stillError = e; });
    }
    for (const std::optional<std::string>& error : {gifError, stillError}) {
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(quillora_test::FileSizeLimit::cause()), std::string::npos) << *error;
    }
    EXPECT_FALSE(saver_->lastAsset());
}

TEST_F(AssetSaverTest, AlbumSettingDecidesWhereResultsGo) {
    settings_.useCustomAlbum = false;
    fs::path file = exportPicture(patternImage(4, 4), {});
    EXPECT_EQ(file.parent_path(), pictures_);
    saver_->addLastAssetToAssetCollectionForApplicationAlbum();
    EXPECT_FALSE(fs::exists(pictures_ / "Quillora")) << "no album is made with the setting off";

    settings_.useCustomAlbum = true;
    saver_->addLastAssetToAssetCollectionForApplicationAlbum();
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(saver_->lastAsset());
    EXPECT_EQ(saver_->lastAsset()->album, "Quillora");
    EXPECT_TRUE(urlIsImage("x.tiff"));
    EXPECT_FALSE(urlIsImage("x.mov"));
}

TEST_F(AssetSaverTest, SaveIsReportedByTheFileOnDiskWhenTheIndexIsFoundDamaged) {
    writePicture(pictures_ / "before.jpg");
    library_->scan();
    damageIndexOfRunningLibrary(paths_.indexFile);
    fs::path movie = root_ / "render.mov";
    writeBytes(movie, "finished movie bytes");
    bool ok = false;
    std::optional<std::string> message;
    saver_->saveMovie(movie, [&](bool success, const std::optional<std::string>& e, const std::optional<Asset>&) {
        ok = success;
        message = e;
    });
    EXPECT_TRUE(ok) << message.value_or("");
    ASSERT_EQ(filesIn(pictures_ / "Quillora").size(), 1u) << "written once, not once per retry";
    auto last = saver_->lastAsset();
    ASSERT_TRUE(last);
    EXPECT_EQ(library_->absolutePath(*last), filesIn(pictures_ / "Quillora").front());
    EXPECT_TRUE(library_->assetForFile(pictures_ / "before.jpg")) << "the index was made again from the folders";
}

}  // namespace
}  // namespace library::test
