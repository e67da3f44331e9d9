// Change details from index differences, and files added, removed, renamed and changed while
// the library runs reaching the browser model as the right view updates.
#include "library/AssetSaver.h"
#include "library/ChangeDetails.h"
#include "library/PhotoCollectionModel.h"
#include "support/LibraryFixture.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

// Fills in just the identifier and the modification stamp and leaves the other Asset fields at
// their defaults, so two assets of one identifier can differ in the stamp alone: {"b", 1} against
// {"b", 2} is what makes b count as changed.
FetchResult resultOf(const std::vector<std::pair<std::string, std::int64_t>>& items) {
    FetchResult r;
    for (const auto& [id, stamp] : items) {
        Asset a;
        a.localIdentifier = id;
        a.fileModified = stamp;
        r.assets.push_back(a);
    }
    return r;
}

TEST(ChangeDetailsTest, IndexesAndMovesFromTwoFetchResults) {
    using Moves = std::vector<std::pair<std::size_t, std::size_t>>;
    // Removed indexes count in the before list, inserted ones in the after list, and a move pairs
    // the old index with the new. Being shifted by a removal is no move: without b, c goes from 2
    // to 1 and moves stays empty. In the swap only b is listed, from 1 to 0, since a then falls
    // into place.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::int64_t>> before, after;
        std::vector<std::size_t> removed, inserted, changed;
        Moves moves;
    } cases[] = {
        {"nothing", {{"a", 1}, {"b", 1}}, {{"a", 1}, {"b", 1}}, {}, {}, {}, {}},
        {"insert at the end", {{"a", 1}}, {{"a", 1}, {"b", 1}}, {}, {1}, {}, {}},
        {"remove in the middle", {{"a", 1}, {"b", 1}, {"c", 1}}, {{"a", 1}, {"c", 1}}, {1}, {}, {}, {}},
        {"change", {{"a", 1}, {"b", 1}}, {{"a", 1}, {"b", 2}}, {}, {}, {1}, {}},
        {"remove, insert and change", {{"a", 1}, {"b", 1}, {"c", 1}}, {{"a", 2}, {"c", 1}, {"d", 1}}, {1}, {2}, {0}, {}},
        {"one asset moves to the end", {{"a", 1}, {"b", 1}, {"c", 1}}, {{"b", 1}, {"c", 1}, {"a", 1}}, {}, {}, {}, {{0, 2}}},
        {"swap: one of the two moves", {{"a", 1}, {"b", 1}}, {{"b", 1}, {"a", 1}}, {}, {}, {}, {{1, 0}}},
    };
    for (const Case& c : cases) {
        ChangeDetails d = changeDetails(resultOf(c.before), resultOf(c.after));
        EXPECT_EQ(d.removedIndexes, c.removed) << c.name;
        EXPECT_EQ(d.insertedIndexes, c.inserted) << c.name;
        EXPECT_EQ(d.changedIndexes, c.changed) << c.name;
        EXPECT_EQ(d.moves, c.moves) << c.name;
        // empty() has to agree with all four lists, so a difference that is only a move still
        // counts as a change.
        EXPECT_EQ(d.empty(), c.removed.empty() && c.inserted.empty() && c.changed.empty() && c.moves.empty()) << c.name;
    }
}

class LibraryChangesTest : public LibraryTest {
protected:
    // The dates rise from one.jpg to three.jpg, which fixes the starting grid as three, two, one.
    // Watching starts before a test touches a file, and updates_ is cleared last so that what
    // choosing the group reported is not counted in a test.
    void SetUp() override {
        LibraryTest::SetUp();
        writePicture(pictures_ / "one.jpg", {.dateOriginal = "2020:01:01 00:00:00"});
        writePicture(pictures_ / "two.jpg", {.dateOriginal = "2020:01:02 00:00:00"});
        writePicture(pictures_ / "three.jpg", {.dateOriginal = "2020:01:03 00:00:00"});
        library_ = openLibrary();
        ASSERT_TRUE(library_->startWatching());
        saver_ = std::make_unique<AssetSaver>(*library_, [] { return SaveSettings{}; });
        model_ = std::make_unique<PhotoCollectionModel>(*library_, *saver_);
        QObject::connect(model_.get(), &PhotoCollectionModel::collectionUpdated,
                         [this](const CollectionViewUpdate& u) { updates_.push_back(u); });
        model_->setSavedPhotosGroup();
        updates_.clear();
    }
    // Waits for the notifications of what the test just did.
    void settle() {
        // A first false may only mean that nothing has arrived yet, so up to 20 calls are made
        // until one returns true. The second loop then goes on until a call returns false, which
        // gathers late notifications too. If none ever arrives, settle() still returns and the
        // checks after it fail.
        bool scanned = false;
        for (int i = 0; i < 20 && !scanned; ++i) scanned = library_->processNotifications(100);
        while (library_->processNotifications(150)) {
        }
    }
    // Asks the model position by position, because the grid's order can be the reverse of the
    // fetch order, which is oldest first.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (int i = 0; i < static_cast<int>(model_->assets().count()); ++i)
            out.push_back(model_->assetAtIndex(i)->relativePath);
        return out;
    }

    // Members are destroyed in reverse order, so the model goes before the saver and the library
    // it was built on; keep the library declared first.
    std::unique_ptr<PhotoLibrary> library_;
    std::unique_ptr<AssetSaver> saver_;
    std::unique_ptr<PhotoCollectionModel> model_;
    // Collects each collectionUpdated signal since the last clear(); a test clears it between
    // steps so that updates_[0] belongs to the step just made.
    std::vector<CollectionViewUpdate> updates_;
};

TEST_F(LibraryChangesTest, FilesChangedWhileRunningBecomeBatchUpdatesOfTheGrid) {
    // The library smart album shows the newest first.
    EXPECT_EQ(shown(), (std::vector<std::string>{"three.jpg", "two.jpg", "one.jpg"}));
    model_->updateSelectedIndex(1);  // two.jpg

    writePicture(pictures_ / "four.jpg", {.dateOriginal = "2020:01:04 00:00:00"});
    settle();
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0].kind, CollectionViewUpdate::Kind::Batch);
    // Positions mirror the fetch indexes: four.jpg is fetch index 3 of 4, shown at 4 - 1 - 3 = 0.
    // That pushes the selected two.jpg from 1 to 2.
    EXPECT_EQ(updates_[0].inserted, std::vector<int>{0}) << "the newest end is position 0";
    EXPECT_TRUE(updates_[0].deleted.empty());
    EXPECT_EQ(model_->lastSelectedIndex(), 2) << "the selection follows its asset";

    updates_.clear();
    fs::remove(pictures_ / "four.jpg");
    settle();
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0].deleted, std::vector<int>{0}) << "removed positions count with the old number";
    EXPECT_EQ(model_->lastSelectedIndex(), 1);

    updates_.clear();
    // The date stays the same and only the size differs, so the picture keeps its position and the
    // update is a reload of one item, not a move.
    writePicture(pictures_ / "one.jpg", {.width = 10, .height = 6, .dateOriginal = "2020:01:01 00:00:00"});
    // Sets the stamp apart from the indexed one even if the two writes fall close together.
    shiftModificationTime(pictures_ / "one.jpg", 5);
    settle();
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0].reloaded, std::vector<int>{2});
    EXPECT_EQ(model_->assetAtIndex(2)->pixelWidth, 10);

    // A rename is the old name removed and the new one inserted at the same place.
    updates_.clear();
    // The date inside the file travels with it, so deux.jpg sorts where two.jpg was.
    fs::rename(pictures_ / "two.jpg", pictures_ / "deux.jpg");
    settle();
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0].deleted, std::vector<int>{1});
    EXPECT_EQ(updates_[0].inserted, std::vector<int>{1});
    EXPECT_EQ(shown(), (std::vector<std::string>{"three.jpg", "deux.jpg", "one.jpg"}));
    EXPECT_EQ(model_->lastSelectedIndex(), 1) << "the selected asset is gone; its place is kept";

    // A new album folder is watched as soon as it appears.
    updates_.clear();
    writePicture(pictures_ / "New" / "five.jpg", {.dateOriginal = "2020:01:05 00:00:00"});
    settle();
    // Written only after the folder's first picture has settled, so this one must be noticed
    // through the watch on the new folder.
    writePicture(pictures_ / "New" / "six.jpg", {.dateOriginal = "2020:01:06 00:00:00"});
    settle();
    EXPECT_EQ(model_->assets().count(), 5u);
    ASSERT_EQ(library_->albums().size(), 1u);
}

// A result saved through another library of the process on the same index (which indexes the
// new file itself) reaches the grid shown by the watching one.
TEST_F(LibraryChangesTest, ASaveThroughAnotherLibraryOnTheIndexReachesTheShownGrid) {
    std::unique_ptr<PhotoLibrary> saving = openLibrary();
    AssetSaver saver(*saving, [] { return SaveSettings{.useCustomAlbum = false}; });
    const fs::path made = root_ / "result.jpg";
    writePicture(made, {.dateOriginal = "2020:01:04 00:00:00"});
    // Starts with a value so that the check below also fails when the callback never runs; success
    // overwrites it with an empty optional.
    std::optional<std::string> failure = "not called";
    saver.saveAsset({.original = made}, [&](bool, const std::optional<std::string>& error, const auto&) {
        failure = error;
    });
    ASSERT_FALSE(failure) << *failure;
    ASSERT_TRUE(saver.lastAsset());
    settle();
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0].inserted, std::vector<int>{0});
    // The saved file's name is taken from lastAsset(), as the saver decides it.
    EXPECT_EQ(shown(), (std::vector<std::string>{saver.lastAsset()->relativePath, "three.jpg", "two.jpg", "one.jpg"}));
}

TEST_F(LibraryChangesTest, ReorderingReloadsTheWholeGridAndUntouchedFetchesGetNoDetails) {
    auto album = library_->albumForFolder("Elsewhere");
    FetchResult elsewhere = library_->fetchAssets(*album);
    // Starts filled, so finding it empty at the end proves that the observer ran and was given no
    // details.
    std::optional<ChangeDetails> elsewhereDetails = ChangeDetails{};
    int token = library_->addChangeObserver(
        [&](const LibraryChange& change) { elsewhereDetails = change.changeDetailsForFetchResult(elsewhere); });

    // one.jpg becomes the newest: it moves.
    writePicture(pictures_ / "one.jpg", {.dateOriginal = "2021:01:01 00:00:00"});
    shiftModificationTime(pictures_ / "one.jpg", 5);
    settle();
    ASSERT_FALSE(updates_.empty());
    // The move from last place to first is not sent as a batch. Only the last update is checked,
    // so the number of updates before it is left open.
    EXPECT_EQ(updates_.back().kind, CollectionViewUpdate::Kind::Reload);
    EXPECT_EQ(shown().front(), "one.jpg");
    EXPECT_FALSE(elsewhereDetails) << "a fetch the change does not touch has no details";
    // The observer refers to locals of this test, while the library outlives them until the
    // fixture is destroyed.
    library_->removeChangeObserver(token);
}

TEST_F(LibraryChangesTest, SelectionClampsAndUserAlbumsKeepFetchOrder) {
    // Position 2 is the last of three; with one.jpg removed two items remain, so the selection
    // drops to 1.
    model_->updateSelectedIndex(2);  // one.jpg
    fs::remove(pictures_ / "one.jpg");
    settle();
    EXPECT_EQ(model_->lastSelectedIndex(), 1) << "beyond the end moves to the last item";

    writePicture(pictures_ / "Album" / "x.jpg", {.dateOriginal = "2020:01:01 00:00:00"});
    writePicture(pictures_ / "Album" / "y.jpg", {.dateOriginal = "2020:01:02 00:00:00"});
    settle();
    int selected = -1;
    QObject::connect(model_.get(), &PhotoCollectionModel::selectedChanged, [&](int i) { selected = i; });
    model_->setAssetsGroup(*library_->albumForFolder("Album"));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(model_->assetAtIndex(0)->relativePath, "Album/x.jpg") << "a folder album shows its fetch order";
    // The album holds two pictures, so position 2 is just past the end and yields an empty result.
    EXPECT_FALSE(model_->assetAtIndex(2));
    // Back to -1, because a repeated signal would carry 0 again and could not be told from the
    // first.
    selected = -1;
    model_->setAssetsGroup(*library_->albumForFolder("Album"));
    EXPECT_EQ(selected, -1) << "choosing the shown collection again does nothing";
}

}  // namespace
}  // namespace library::test
