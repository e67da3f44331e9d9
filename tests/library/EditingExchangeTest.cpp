// The content-editing exchange: sidecars that keep other programs' entries, our adjustment data,
// edits in place reported through the gate once the grid shows them, reverting, and saving an
// edit as a new asset beside an original that stays where it is.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "library/AssetSaver.h"
#include "library/PhotoCollectionModel.h"
#include "library/Sidecar.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "support/LibraryFixture.h"
#include "tests/support/TestVideo.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

// Runs favourites, edits and saves against a picture folder on disk and compares the files they
// leave, byte for byte where a file must not change. The first tests work on sidecars by file path
// or through the library. The others use a fixture that opens a library, a saver and a model over
// one album, and mostly go from beginEditingAsset through finishEditingAsset to a sidecar with a
// rendered version beside it, and on to revertEditing. Callbacks are expected to have run when a
// call returns, so their results are kept in local variables or in one event list and checked
// straight after.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Takes the stream to its end, line breaks and zero bytes included. A file that cannot be
    // opened gives an empty string, not a failure.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds no members: sidecars are read and written by file path alone, so a test here opens a
// library only when it needs one.
class EditingExchangeTest : public LibraryTest {};

TEST_F(EditingExchangeTest, SidecarRoundTripKeepsOtherProgramsEntries) {
    fs::path file = pictures_ / "p.jpg";
    writePicture(file);
    // This entry is on disk before writeSidecar runs, so the write has to merge into an existing
    // packet instead of starting a new one.
    writeBytes(sidecarPath(file),
               "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
               "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
    Sidecar written;
    written.favorite = true;
    // XML cannot hold a zero byte as a character, so a list with 0, 250 and 255 comes back equal
    // only if the data is encoded on its way into the packet.
    written.adjustment = applicationAdjustmentData({0, 1, 2, 250, 255});
    // A bare file name: readers join it to renderedVersionsFolder(file). This test makes no such
    // file, and the round trip does not ask for one.
    written.renderedVersion = "p.jpg.jpg";
    std::string error;
    ASSERT_TRUE(writeSidecar(file, written, &error)) << error;
    auto read = readSidecar(file, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, written);
    EXPECT_NE(readText(sidecarPath(file)).find("Rating"), std::string::npos) << "another program's entry stays";

    // A sidecar left without any entry is removed.
    fs::path lone = pictures_ / "lone.jpg";
    writePicture(lone);
    // Puts a sidecar there first. Without this write the last check would also pass for a file
    // that had never existed.
    ASSERT_TRUE(writeSidecar(lone, written));
    ASSERT_TRUE(writeSidecar(lone, Sidecar{}));
    EXPECT_FALSE(fs::exists(sidecarPath(lone)));

    // Identifier and version both have to match: the second row differs from the first by version
    // alone, the third by identifier alone.
    struct Case {
        AdjustmentData data;
        bool accepted;
    } cases[] = {
        {{"com.hollowmere.quillora", "1.0", {}}, true},
        {{"com.hollowmere.quillora", "1.1", {}}, false},
        {{"org.example.editor", "1.0", {}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(canHandleAdjustmentData(c.data), c.accepted) << c.data.formatVersion;
}

TEST_F(EditingExchangeTest, DamagedSidecarIsReportedAndNeverOverwritten) {
    fs::path file = pictures_ / "p.jpg";
    writePicture(file);
    const std::string damaged = "<x:xmpmeta this is not XML";
    // Written before the library opens, so that the scan made on opening meets the damage.
    writeBytes(sidecarPath(file), damaged);
    auto library = openLibrary();
    ASSERT_EQ(library->scanErrors().size(), 1u);
    // The error names the sidecar and not the picture, which can still be read and listed.
    EXPECT_EQ(library->scanErrors()[0].path, sidecarPath(file).string());
    auto asset = library->assetForFile(file);
    ASSERT_TRUE(asset) << "the picture itself is still listed";
    std::string error;
    EXPECT_FALSE(library->setFavorite(*asset, true, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readText(sidecarPath(file)), damaged);

    // A sidecar that gives our prefix to another namespace: our entries would be written into that
    // namespace and never read again (a favourite reported as set, and lost). It is refused.
    struct Case {
        const char* declaration;
        bool refused;
    };
    // Our prefix bound to another namespace; the same with blanks round the equals sign and single
    // quotes; our prefix with our own namespace; a longer prefix that merely begins with ours. XML
    // allows either quote and white space at the sign, so looking for one fixed spelling would
    // miss the second row, while looking for the bare prefix would wrongly refuse the fourth.
    const Case cases[] = {
        {"xmlns:quillora=\"http://ns.adobe.com/xap/1.0/sType/Job#\"", true},
        {"xmlns:quillora = 'http://example.org/other/'", true},
        {"xmlns:quillora='http://ns.hollowmere.com/quillora/1.0/'", false},
        {"xmlns:quillorax='http://example.org/other/'", false},
    };
    for (const Case& c : cases) {
        const std::string packet = std::string("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                                               "xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                               "<rdf:Description rdf:about='' ") +
                                   c.declaration + "/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
        // Replaces what the row before left, so an accepted write cannot influence the next row.
        writeBytes(sidecarPath(file), packet);
        Sidecar favourite;
        favourite.favorite = true;
        error.clear();
        const bool written = writeSidecar(file, favourite, &error);
        EXPECT_EQ(!written, c.refused) << c.declaration << ": " << error;
        if (written) {
            const std::optional<Sidecar> back = readSidecar(file);
            EXPECT_TRUE(back && back->favorite) << c.declaration;
        } else {
            EXPECT_NE(error.find("prefix"), std::string::npos) << error;
            EXPECT_EQ(readText(sidecarPath(file)), packet);
        }
    }
}

// One album with one picture and a model showing it: position 0 is photo.jpg until a test adds
// files to the folder.
class ExchangeModelTest : public LibraryTest {
protected:
    // The order counts: the picture is on disk before the library opens, the saver and the model
    // are built on that library, and the listener is connected before the group is set. The events
    // of that first fill are cleared last, so each test starts with an empty list.
    void SetUp() override {
        LibraryTest::SetUp();
        file_ = pictures_ / "Album" / "photo.jpg";
        writePicture(file_, {.width = 12, .height = 8});
        library_ = openLibrary();
        saver_ = std::make_unique<AssetSaver>(*library_, [] { return SaveSettings{}; });
        model_ = std::make_unique<PhotoCollectionModel>(*library_, *saver_);
        QObject::connect(model_.get(), &PhotoCollectionModel::collectionUpdated, [this](const CollectionViewUpdate& u) {
            // Only a batch that names reloaded entries counts as "reloaded"; a batch without them,
            // or another kind of update, becomes "update". Completions go into the same list,
            // which makes their order against the grid visible.
            events_.push_back(u.kind == CollectionViewUpdate::Kind::Batch && !u.reloaded.empty() ? "reloaded" : "update");
        });
        model_->setAssetsGroup(*library_->albumForFolder("Album"));
        events_.clear();
    }
    fs::path file_;
    // Members are destroyed in reverse order, so of these three the model goes first, then the
    // saver, then the library both were given.
    std::unique_ptr<PhotoLibrary> library_;
    std::unique_ptr<AssetSaver> saver_;
    std::unique_ptr<PhotoCollectionModel> model_;
    std::vector<std::string> events_;
};

TEST_F(ExchangeModelTest, EditInPlaceIsReportedAfterTheGridShowsItAndCanBeReverted) {
    ASSERT_TRUE(model_->beginEditingAsset(0));
    EXPECT_TRUE(model_->editingAsset());
    // Stored 8 wide and 12 high but marked Right, so it is shown 12 x 8, the shape of the album's
    // picture. The width read back later tells the cases apart: 12 if the pixels were turned, 8 if
    // they were merely copied.
    auto rendered = patternImage(8, 12, media::ImageOrientation::Right);
    std::vector<std::uint8_t> bytes{7, 7, 7};

    // The false before the callback saves in place; the new-asset test passes true there.
    model_->finishEditingAsset(0, rendered, bytes, {}, false, [&](bool succeeded, bool finished) {
        events_.push_back(std::string("completion ") + (succeeded ? "yes" : "no") + (finished ? " finished" : ""));
    });
    // Fixes order and number: one reload, then one completion. A completion that came first would
    // reach its caller while the grid still showed the picture before the edit.
    EXPECT_EQ(events_, (std::vector<std::string>{"reloaded", "completion yes finished"}));
    EXPECT_FALSE(model_->editingAsset()) << "a successful change clears the editing input";
    auto sidecar = readSidecar(file_);
    ASSERT_TRUE(sidecar && sidecar->adjustment);
    EXPECT_EQ(sidecar->adjustment->data, bytes);
    fs::path renderedFile = renderedVersionsFolder(file_) / sidecar->renderedVersion;
    auto back = media::imageWithContentsOfFile(renderedFile);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size().width, 12) << "the rendered version is written upright";
    EXPECT_EQ(back->imageOrientation(), media::ImageOrientation::Up);
    // No scan is called before this: the library has taken up the change as part of the save.
    EXPECT_TRUE(library_->assetForFile(file_)->hasAdjustments);
    EXPECT_EQ(library_->fetchAssets(library_->smartAlbum(kSmartAlbumUserLibrary)).count(), 1u)
        << "the rendered version is not an asset of its own";
    // The successful change cleared the editing input, so the edit is begun anew before the next
    // finish. The second part may be empty, hence the check before it is read.
    ASSERT_TRUE(model_->beginEditingAsset(0)->second);
    EXPECT_EQ(*model_->beginEditingAsset(0)->second, bytes) << "our adjustment data comes back with the input";

    // The same bytes again: not a success, reported at once.
    events_.clear();
    model_->finishEditingAsset(0, rendered, bytes, {}, false, [&](bool succeeded, bool) {
        events_.push_back(succeeded ? "completion yes" : "completion no");
    });
    ASSERT_FALSE(events_.empty());
    // The opposite order to the success above: no grid update comes before the answer. Events
    // after it are left open.
    EXPECT_EQ(events_.front(), "completion no");

    events_.clear();
    bool reverted = false;
    model_->revertEditing(0, [&](bool ok) { reverted = ok; });
    EXPECT_TRUE(reverted);
    EXPECT_FALSE(fs::exists(renderedFile));
    // The sidecar held nothing but this edit, so reverting leaves it without an entry and the file
    // goes.
    EXPECT_FALSE(fs::exists(sidecarPath(file_)));
    EXPECT_TRUE(fs::exists(file_)) << "the original never changes";
}

// A photo's sidecar the user made private, owned by another user (a shared picture folder): a
// favourite, or an edit saved in place, writes it again and it stays 0600 and theirs.
TEST_F(ExchangeModelTest, APrivateSidecarOfAnotherOwnerStaysSoWhenAFavouriteOrAnEditWritesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "files are given to another owner only as root";
    // A write returns true only if the call succeeded and its value was read back from the
    // sidecar, so the checks on mode and owner cannot pass for a write that never took place.
    struct Case {
        const char* name;
        std::function<bool()> write;
    };
    // Gives an edit bytes of its own, {1, 1, 1} for the first, because the model does not count
    // the same bytes again as a success.
    int edits = 0;
    const Case cases[] = {
        {"a favourite",
         [&] {
             std::string error;
             const bool set = library_->setFavorite(*library_->assetForFile(file_), true, &error);
             EXPECT_TRUE(set) << error;
             const std::optional<Sidecar> back = readSidecar(file_);
             return set && back && back->favorite;
         }},
        {"an edit saved",
         [&] {
             EXPECT_TRUE(model_->beginEditingAsset(0));
             const std::vector<std::uint8_t> bytes(3, static_cast<std::uint8_t>(++edits));
             bool succeeded = false;
             model_->finishEditingAsset(0, patternImage(8, 12), bytes, {}, false,
                                        [&](bool ok, bool) { succeeded = ok; });
             const std::optional<Sidecar> back = readSidecar(file_);
             return succeeded && back && back->adjustment && back->adjustment->data == bytes;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another program's sidecar, with an entry of its own.
        const fs::path sidecar = sidecarPath(file_);
        writeBytes(sidecar,
                   "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                   "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                   "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF>"
                   "</x:xmpmeta><?xpacket end='w'?>");
        // The test runs as root, so a sidecar replaced by a new file would belong to user 0 unless
        // its owner is given back. The numbers need no account on the system.
        ASSERT_EQ(::chown(sidecar.c_str(), 1234, 2345), 0);
        ASSERT_EQ(::chmod(sidecar.c_str(), 0600), 0);
        ASSERT_TRUE(c.write());
        struct stat info {};
        ASSERT_EQ(::stat(sidecar.c_str(), &info), 0);
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
        // 0100600 for a regular file becomes 0600.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << std::oct << (info.st_mode & 07777);
        EXPECT_EQ(info.st_uid, 1234u);
        EXPECT_EQ(info.st_gid, 2345u);
    }
}

TEST_F(ExchangeModelTest, AnEditedLivePhotoInPlaceIsItsEditedPairAndRevertsWhole) {
    // A Live Photo of the album, read into a context whose edit styles nothing (each frame as it is).
    const fs::path movieFile = pictures_ / "Album" / "source.mov";
    ASSERT_TRUE(quillora::test::makeTestVideo(
        movieFile, {.width = 16, .height = 12, .frameRate = 10, .seconds = 0.5, .sound = false}));
    const media::VideoAssetRef movie = media::VideoAsset::open(movieFile);
    ASSERT_TRUE(movie);
    const fs::path still = pictures_ / "Album" / "live.jpg";
    const media::LivePhotoRef live = media::writeLivePhotoPair(*patternImage(16, 12), *movie, nullptr, still,
                                                               pictures_ / "Album" / "live.mov", nullptr);
    ASSERT_TRUE(live);
    // Removed only after the pair has been written from it, and before the scan, which would
    // otherwise find this loose movie in the album's folder too.
    fs::remove(movieFile);
    std::shared_ptr<media::LivePhotoContext> read;
    media::LivePhotoContext::livePhotoContextWithLivePhoto(
        live, {}, [&](auto context, const std::string&) { read = context; });
    ASSERT_TRUE(read);
    auto editing = media::LivePhotoContext::livePhotoContextWithEditingBlock(
        [](const media::LivePhotoFrame& frame, MediaTime, MediaTime,
           std::string*) -> std::optional<media::CIImage> { return frame.image; },
        {}, {}, {}, *read);
    // The pair was written without the library's knowledge, so it has to be scanned before
    // assetForFile can find the still.
    library_->scan();
    const auto asset = library_->assetForFile(still);
    ASSERT_TRUE(asset);
    const media::ImageRef rendered = patternImage(16, 12);
    // The edited movie travels as an object attached to the picture; none of the other arguments
    // of writeRenderedVersion carries it.
    rendered->setAssociatedObject(editing);
    std::string error;
    ASSERT_TRUE(writeRenderedVersion(still, rendered, {}, {1, 2}, false, &error)) << error;

    // The rendered version is the edited pair, a new version of the same Live Photo.
    const auto sidecar = readSidecar(still);
    ASSERT_TRUE(sidecar && !sidecar->renderedVersion.empty());
    const fs::path renderedStill = renderedVersionsFolder(still) / sidecar->renderedVersion;
    const fs::path renderedMovie = renderedMovieFor(renderedStill);
    // A still and a movie form one Live Photo by sharing a content identifier, so both files are
    // compared with that of the original pair.
    EXPECT_EQ(media::stillContentIdentifier(renderedStill), live->identifier());
    EXPECT_EQ(media::movieContentIdentifier(renderedMovie), live->identifier());

    // Reverting takes the whole pair away.
    library_->scan();
    // The edit was saved by file path, past the model, so the group is set again after the scan to
    // show the new state.
    model_->setAssetsGroup(*library_->albumForFolder("Album"));
    // The album holds photo.jpg as well, so the still is looked for by its path instead of being
    // taken to be at 0. If it is not among the first four, -1 remains and the next check stops the
    // test.
    int position = -1;
    for (int i = 0; i < 4 && position < 0; ++i)
        if (auto a = model_->assetAtIndex(i); a && library_->absolutePath(*a) == still) position = i;
    ASSERT_GE(position, 0);
    bool reverted = false;
    model_->revertEditing(position, [&](bool ok) { reverted = ok; });
    EXPECT_TRUE(reverted);
    EXPECT_FALSE(fs::exists(renderedStill) || fs::exists(renderedMovie));
}

TEST_F(ExchangeModelTest, SavingAnEditAsANewAssetKeepsTheOriginalInPlace) {
    ASSERT_TRUE(model_->beginEditingAsset(0));
    const std::string originalBytes = readText(file_);
    // Counted because a second completion with the same result would leave ok unchanged and go
    // unnoticed.
    int calls = 0;
    bool ok = false;
    model_->finishEditingAsset(0, patternImage(12, 8), {1}, {}, true, [&](bool succeeded, bool) {
        ++calls;
        ok = succeeded;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readText(file_), originalBytes);
    EXPECT_TRUE(model_->assetsGroupIsSavedPhotos()) << "the saved-photos collection is shown";
    auto copy = saver_->lastAsset();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->album, "Quillora");
    EXPECT_TRUE(copy->hasAdjustments);
    // The copy's own file holds the unedited bytes. The edit is kept apart from it, which is why
    // hasAdjustments is set although the file equals the original.
    EXPECT_EQ(readText(library_->absolutePath(*copy)), originalBytes);
    // The original and its copy, both in the saved-photos collection the model has switched to.
    EXPECT_EQ(model_->assets().count(), 2u);
}

TEST_F(ExchangeModelTest, APictureInMemoryBecomesANewAssetAndItsTemporaryFileGoes) {
    auto entries = [] {
        std::set<fs::path> out;
        // With an error code the iterator does not throw if the folder is missing; the loop then
        // has nothing to visit and the set is empty.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(media::HMFileUtility::temporaryDirectory(), ec)) out.insert(e.path());
        return out;
    };
    const std::set<fs::path> before = entries();
    ASSERT_TRUE(model_->beginEditingAsset(0));
    struct Case {
        const char* name;
        media::ImageRef rendered;
        // This picture becomes the asset's file, and a rendered one is kept as its edit. In the
        // first row the file read back is therefore 12 wide, not 6.
        media::ImageRef original;
        bool saved;
        bool adjusted;
    } cases[] = {
        {"with a rendered version", patternImage(6, 4), patternImage(12, 8), true, true},
        {"the picture alone", nullptr, patternImage(10, 10), true, false},
        {"no picture at all", nullptr, nullptr, false, false},
    };
    // A running total: the two saved rows raise it by one each, the failed row leaves it as it
    // was.
    std::size_t assets = model_->assets().count();
    for (const Case& c : cases) {
        std::vector<std::string> order;
        model_->saveNewAssetWithOriginalImage(
            c.rendered, c.original, c.rendered ? std::optional(std::vector<std::uint8_t>{3}) : std::nullopt, {},
            [&](bool ok) { order.push_back(ok ? "saved" : "failed"); },
            [&](bool written) { order.push_back(written ? "written" : "not written"); });
        // The callbacks run in the reverse of their order as arguments: first whether the file was
        // written, then whether the asset was saved. Both also come, once each, when there is no
        // picture.
        EXPECT_EQ(order, (std::vector<std::string>{c.saved ? "written" : "not written", c.saved ? "saved" : "failed"}))
            << c.name;
        if (c.saved) ++assets;
        EXPECT_EQ(model_->assets().count(), assets) << c.name;
        // A failed row has no new asset to look at, and its original is null, so the size check
        // below must not be reached.
        if (!c.saved) continue;
        auto made = saver_->lastAsset();
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->hasAdjustments, c.adjusted) << c.name;
        auto back = media::imageWithContentsOfFile(library_->absolutePath(*made));
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->size().width, c.original->size().width) << c.name;
    }
    EXPECT_TRUE(model_->editingAsset()) << "the original was not in the library: the edited one stays open";
    EXPECT_EQ(entries(), before) << "no temporary file is left";

    // The save outside the gate marks the changes completed before it reports.
    model_->performAssetChanges({}, {});
    // The flag has to be down at this point, or finding it up inside the callback would say
    // nothing about saveAsset.
    ASSERT_FALSE(model_->assetChangesCompletedFlag());
    bool reported = false;
    model_->saveAsset(nullptr, file_, true, std::nullopt,
                      {}, [&](bool ok, const std::optional<std::string>& error, const std::optional<Asset>&) {
                          reported = ok;
                          // The message is evaluated only when the check fails, so error is
                          // dereferenced only if it holds a text.
                          EXPECT_FALSE(error) << *error;
                          EXPECT_TRUE(model_->assetChangesCompletedFlag());
                      });
    EXPECT_TRUE(reported);
    EXPECT_TRUE(fs::exists(file_)) << "a file of the library is copied, never moved";
}

}  // namespace
}  // namespace library::test
