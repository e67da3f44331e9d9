// The model of the photo browser: which assets of which collection it shows, how display
// positions map to them (smart albums newest first), the selection that follows its asset, how
// library changes become view updates, the per-asset capabilities and changes, loading the
// chosen asset for editing, and the content-editing exchange (edit in place through the
// sidecar, revert, save as a new asset) reported through a gate that waits until the changed
// item has been shown. It tells its changes through Qt signals and knows nothing of the widgets
// (grid, pager) that listen to them; everything runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/AssetSaver.h"
#include "library/EditingInput.h"
#include "library/PhotoLibrary.h"

#include <QObject>

namespace library {

// How the browser shows the collection: the grid of square thumbnails or one picture a page (the
// pager), with the codes the stored layouts use.
enum class PhotoCollectionLayout : int { Grid = 0, Single = 1 };

// What the collection view is asked to do after a library change.
struct CollectionViewUpdate {
    enum class Kind { Reload, Batch };
    Kind kind = Kind::Reload;
    std::vector<int> deleted;   // positions before the change
    std::vector<int> inserted;  // positions after it
    std::vector<int> reloaded;  // positions after it
    bool animated = true;
};

class PhotoCollectionModel : public QObject {
    Q_OBJECT
public:
    PhotoCollectionModel(PhotoLibrary& library, AssetSaver& saver);
    ~PhotoCollectionModel() override;

    PhotoCollectionLayout photoCollectionLayout = PhotoCollectionLayout::Grid;

    // The assets of a collection as the browser lists them (images; videos too when the
    // compiled-in switch says so).
    static FetchResult assetsInAssetCollection(const PhotoLibrary& library, const AssetCollection& collection);

    void setAssetsGroup(const AssetCollection& collection, bool selectFirstAsset = true);
    void setSavedPhotosGroup();
    const std::optional<AssetCollection>& assetsGroup() const { return group_; }
    const FetchResult& assets() const { return assets_; }
    bool assetsGroupIsSmartAlbum() const { return group_ && group_->type == CollectionType::SmartAlbum; }
    bool assetsGroupIsSavedPhotos() const { return assetsGroupIsSmartAlbum() && group_->subtype == kSmartAlbumUserLibrary; }

    // Display position <-> fetch index: smart albums count from the end.
    std::size_t assetIndexAtIndex(std::size_t position, std::size_t count) const;
    std::optional<Asset> assetAtIndex(int position) const;
    std::optional<int> indexForAsset(const Asset& asset) const;
    std::vector<int> indexesFromIndexSet(const std::vector<std::size_t>& indexes, std::size_t count) const;

    int lastSelectedIndex() const { return lastSelectedIndex_; }
    void setLastSelectedIndex(int position);
    void updateSelectedIndex(int position);
    void didSelectAsset(int position);  // the user's tap
    std::optional<Asset> selectedAsset() const { return assetAtIndex(lastSelectedIndex_); }

    bool editableAtIndex(int position) const;
    bool deletableAtIndex(int position) const;
    bool favoriteableAtIndex(int position) const;
    bool favoritedAtIndex(int position) const;
    bool deleteItemAtIndex(int position, std::string* error = nullptr);
    bool favoriteItemAtIndex(int position, bool favorite, std::string* error = nullptr);

    // A library change (the library's observer calls it).
    void libraryDidChange(const LibraryChange& change);

    // Loading for editing.
    bool requestAssetEditingInput(int position, std::string* error = nullptr);
    // The display-size picture and our adjustment bytes (when we can read them).
    std::optional<std::pair<media::ImageRef, std::optional<std::vector<std::uint8_t>>>> beginEditingAsset(
        int position, std::string* error = nullptr);
    const std::optional<EditingInput>& assetEditingInput() const { return input_; }
    // Keeps an input requested elsewhere (off the main thread) as the one being edited.
    void setAssetEditingInput(std::optional<EditingInput> input) { input_ = std::move(input); }
    media::ImageRef imageForEditingAsset(media::Rect relativeRect = {}, double angle = 0, double offsetAngle = 0,
                                         std::string* error = nullptr) const;
    void clearAssetEditingInput();
    std::shared_ptr<media::Metadata> metadataForIndex(int position) const;
    std::optional<std::int64_t> dateForIndex(int position) const;

    // The content-editing exchange.
    using Done = std::function<void(bool)>;
    void performAssetChanges(const std::function<void(const Done&)>& changes, const std::function<void(bool)>& completion);
    void assetChangesCompleted(bool);
    bool editingAsset() const { return input_.has_value(); }
    void cancelEditing();
    // Each change reports through the gate: a failure at once, a success once the changed item
    // has reached the grid (a new asset: once the save has put it into the index).
    // Edit in place: the rendered version and our adjustment data beside the asset (completion:
    // succeeded, finished); succeeded only when the adjustment bytes changed. With copy, saved as
    // a new asset instead.
    void finishEditingAsset(int position, const media::ImageRef& rendered, const std::vector<std::uint8_t>& data,
                            const media::Metadata& metadata, bool copy,
                            const std::function<void(bool, bool)>& completion);
    void revertEditing(int position, const std::function<void(bool)>& completion);
    void saveNewAsset(const media::ImageRef& rendered, const std::filesystem::path& originalImageURL,
                      bool originalImageExisted, const std::optional<std::vector<std::uint8_t>>& data,
                      const media::Metadata& metadata, const std::function<void(bool)>& completion);
    // A new asset whose original is a picture in memory: the picture is written to a temporary
    // file first (originalImageCompletion learns whether that worked), saved as not yet in the
    // library, and its file removed once the save has reported. Without a rendered version the
    // picture is saved alone.
    void saveNewAssetWithOriginalImage(const media::ImageRef& rendered, const media::ImageRef& original,
                                       const std::optional<std::vector<std::uint8_t>>& data,
                                       const media::Metadata& metadata, const std::function<void(bool)>& completion,
                                       const std::function<void(bool)>& originalImageCompletion = {});
    void saveNewAssetWithImage(const media::ImageRef& image, const media::Metadata& metadata,
                               const std::function<void(bool)>& completion) {
        saveNewAssetWithOriginalImage(nullptr, image, std::nullopt, metadata, completion);
    }
    void exportNewAsset(const media::ImageRef& image, const media::Metadata& metadata,
                        const std::function<void(bool)>& completion);
    // The saver's save outside the gate's changes: the changes are marked completed before the
    // completion runs, so a gate waiting on a new asset opens with the next change the grid shows.
    void saveAsset(const media::ImageRef& rendered, const std::filesystem::path& originalImageURL,
                   bool originalImageExisted, const std::optional<std::vector<std::uint8_t>>& data,
                   const media::Metadata& metadata, const AssetSaver::Completion& completion);

    bool assetChangesCompletedFlag() const { return changesCompleted_; }

signals:
    // The shown assets changed: the rows to reload, delete, insert and reload in place.
    void collectionUpdated(const library::CollectionViewUpdate& update);
    // A new collection is shown: back to its start.
    void scrollPositionReset();
    // The item to select where it is shown, without animation or scrolling (the first of a new
    // collection).
    void itemSelectedInView(int position);
    // The selection changed (a tap, a settled page, the selection following its asset).
    void selectedChanged(int position);
    // The user chose the item.
    void assetSelected(int position);
    // After every update with assets left, before the selection follows its asset: a listener
    // that shows one item a page moves the selection to the page it shows
    // (`updateSelectedIndex`).
    void assetsChanged();

private:
    void photoAssetsChanged();
    void fullReload();

    PhotoLibrary& library_;
    AssetSaver& saver_;
    int observer_ = 0;
    std::optional<AssetCollection> group_;
    FetchResult assets_;
    int lastSelectedIndex_ = 0;
    std::optional<Asset> lastSelectedAsset_;
    std::optional<EditingInput> input_;
    std::function<void(bool)> assetsChangedBlock_;
    bool changesCompleted_ = false;
};

}  // namespace library
