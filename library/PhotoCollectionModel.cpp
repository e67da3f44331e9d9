/*
 * Keeps the fetch result of one collection and translates between its order and the display
 * positions used by the view. Library changes arrive through the observer, replace the fetch
 * result and go out as a reload or a batch of positions, after which the selection is adjusted.
 * Edits and saves of new assets run inside performAssetChanges, which arms a one-shot gate
 * (assetsChangedBlock_) holding the caller's completion. A failure passes the gate at once, while
 * a success passes only after assetChangesCompleted has set changesCompleted_. The steps inside
 * each change therefore depend on their order: report through done, mark completed, then scan or
 * open the gate.
 */
#include "library/PhotoCollectionModel.h"

#include <algorithm>

#include "foundation/AppConstants.h"

namespace library {

namespace fs = std::filesystem;

namespace {

AssetSaver::NewAsset newAssetRequest(const media::ImageRef& rendered, const fs::path& original,
                                     const std::optional<std::vector<std::uint8_t>>& data,
                                     const media::Metadata& metadata) {
    AssetSaver::NewAsset request;
    request.original = original;
    request.rendered = rendered;
    request.adjustmentBytes = data;
    request.metadata = metadata;
    return request;
}

}  // namespace

PhotoCollectionModel::PhotoCollectionModel(PhotoLibrary& library, AssetSaver& saver) : library_(library), saver_(saver) {
    // The callback holds `this`, so the destructor has to unregister it; the library and the saver
    // are held by reference and must outlive the model.
    observer_ = library_.addChangeObserver([this](const LibraryChange& change) { libraryDidChange(change); });
}

PhotoCollectionModel::~PhotoCollectionModel() { library_.removeChangeObserver(observer_); }

FetchResult PhotoCollectionModel::assetsInAssetCollection(const PhotoLibrary& library, const AssetCollection& c) {
    FetchOptions options;
    options.includeVideos = foundation::AppConstants::usePhotoCollectionVideo();
    return library.fetchAssets(c, options);
}

void PhotoCollectionModel::setAssetsGroup(const AssetCollection& collection, bool selectFirstAsset) {
    // Choosing the collection already shown does nothing: no fetch, no signals, and the selection
    // stays.
    if (group_ && *group_ == collection) return;
    // The group is set before positions are mapped, because its type decides whether they count
    // from the end.
    group_ = collection;
    emit scrollPositionReset();
    assets_ = assetsInAssetCollection(library_, collection);
    emit collectionUpdated(CollectionViewUpdate{CollectionViewUpdate::Kind::Reload, {}, {}, {}, false});
    if (!assets_.assets.empty() && selectFirstAsset) {
        // Position 0 is the first item on display: in a smart album of 5 assets that is fetch
        // index 4.
        emit itemSelectedInView(0);
        updateSelectedIndex(0);
    }
    photoAssetsChanged();
}

void PhotoCollectionModel::setSavedPhotosGroup() {
    if (assetsGroupIsSavedPhotos()) return;
    setAssetsGroup(library_.smartAlbum(kSmartAlbumUserLibrary));
}

// The mapping is its own inverse, so it serves both directions: with 5 assets in a smart album, 0
// gives 4 and 4 gives 0. The position must be below the count, since the unsigned subtraction
// would wrap otherwise; assetAtIndex checks this first.
std::size_t PhotoCollectionModel::assetIndexAtIndex(std::size_t position, std::size_t count) const {
    return assetsGroupIsSmartAlbum() ? count - 1 - position : position;
}

std::optional<Asset> PhotoCollectionModel::assetAtIndex(int position) const {
    std::size_t count = assets_.count();
    if (position < 0 || static_cast<std::size_t>(position) >= count) return std::nullopt;
    return assets_.assets[assetIndexAtIndex(static_cast<std::size_t>(position), count)];
}

// Looks the asset up by identifier, so an older copy whose other fields have changed since still
// finds its place.
std::optional<int> PhotoCollectionModel::indexForAsset(const Asset& asset) const {
    auto i = assets_.indexOf(asset.localIdentifier);
    if (!i) return std::nullopt;
    return static_cast<int>(assetIndexAtIndex(*i, assets_.count()));
}

std::vector<int> PhotoCollectionModel::indexesFromIndexSet(const std::vector<std::size_t>& indexes,
                                                           std::size_t count) const {
    std::vector<int> out;
    for (std::size_t i : indexes) out.push_back(static_cast<int>(assetIndexAtIndex(i, count)));
    return out;
}

// Remembers the asset beside the number so that the selection can follow it when positions shift.
// A position out of range is stored as given, with no asset.
void PhotoCollectionModel::setLastSelectedIndex(int position) {
    lastSelectedIndex_ = position;
    lastSelectedAsset_ = assetAtIndex(position);
}

void PhotoCollectionModel::updateSelectedIndex(int position) {
    setLastSelectedIndex(position);
    emit selectedChanged(position);
}

void PhotoCollectionModel::didSelectAsset(int position) {
    updateSelectedIndex(position);
    emit assetSelected(position);
}

bool PhotoCollectionModel::editableAtIndex(int position) const {
    auto a = assetAtIndex(position);
    return a && library_.canEditContent(*a);
}
bool PhotoCollectionModel::deletableAtIndex(int position) const {
    auto a = assetAtIndex(position);
    return a && library_.canDelete(*a);
}
bool PhotoCollectionModel::favoriteableAtIndex(int position) const {
    auto a = assetAtIndex(position);
    return a && library_.canChangeProperties(*a);
}
bool PhotoCollectionModel::favoritedAtIndex(int position) const {
    auto a = assetAtIndex(position);
    return a && a->favorite;
}

// The capability check also covers the range, so the optional dereferenced below holds an asset.
// When the check fails, `error` is left untouched.
bool PhotoCollectionModel::deleteItemAtIndex(int position, std::string* error) {
    if (!deletableAtIndex(position)) return false;
    return library_.deleteAsset(*assetAtIndex(position), error);
}

bool PhotoCollectionModel::favoriteItemAtIndex(int position, bool favorite, std::string* error) {
    if (!favoriteableAtIndex(position)) return false;
    return library_.setFavorite(*assetAtIndex(position), favorite, error);
}

void PhotoCollectionModel::fullReload() {
    emit collectionUpdated(CollectionViewUpdate{CollectionViewUpdate::Kind::Reload, {}, {}, {}, false});
    photoAssetsChanged();
}

void PhotoCollectionModel::libraryDidChange(const LibraryChange& change) {
    if (!group_) return;
    auto details = change.changeDetailsForFetchResult(assets_);
    if (!details) return;
    // The old count must be taken before the result is replaced, as removed positions are worked
    // out from it.
    std::size_t oldCount = assets_.count();
    assets_ = details->fetchResultAfterChanges;
    std::size_t newCount = assets_.count();
    // A batch has no way to express moves, so these reload the whole view, as do changes without
    // index details.
    if (!details->hasIncrementalChanges || details->hasMoves()) {
        fullReload();
        return;
    }
    // Removed positions count with the old number of assets, the others with the new one.
    auto mapped = [&](const std::vector<std::size_t>& set, std::size_t count) {
        std::vector<int> out;
        for (std::size_t i : set) out.push_back(static_cast<int>(assetsGroupIsSmartAlbum() ? count - 1 - i : i));
        return out;
    };
    CollectionViewUpdate update;
    update.kind = CollectionViewUpdate::Kind::Batch;
    // In a smart album growing from 5 to 6 assets, an insertion at fetch index 5 becomes position
    // 0 (6 - 1 - 5); with the old count it would come out as -1.
    update.deleted = mapped(details->removedIndexes, oldCount);
    update.inserted = mapped(details->insertedIndexes, newCount);
    update.reloaded = mapped(details->changedIndexes, newCount);
    // Deleted and reloaded positions use different numberings and may collide. In a smart album of
    // 3, removing index 2 deletes position 0 (3 - 1 - 2), and a change to index 1 of the remaining
    // 2 reloads position 0 too (2 - 1 - 1). One number would then mean two items, so everything is
    // reloaded.
    for (int c : update.reloaded) {
        if (std::find(update.deleted.begin(), update.deleted.end(), c) != update.deleted.end()) {
            fullReload();
            return;
        }
    }
    if (update.deleted.empty() && update.inserted.empty() && update.reloaded.empty()) return;
    // Insertions that arrive while a change is waiting at the gate are shown without animation.
    update.animated = !(assetsChangedBlock_ && !update.inserted.empty());
    emit collectionUpdated(update);
    photoAssetsChanged();
    // Opened after the signals, so the view has been told of the reloaded item before the
    // completion runs.
    if (!update.reloaded.empty() && assetsChangedBlock_) assetsChangedBlock_(true);
}

void PhotoCollectionModel::photoAssetsChanged() {
    int count = static_cast<int>(assets_.count());
    // An empty collection sends no signal and leaves the remembered selection as it was.
    if (count == 0) return;
    emit assetsChanged();
    // Read after the signal, because a listener may have moved the selection meanwhile. If the
    // selected asset was at position 0 and a newer picture is inserted before it, the index
    // becomes 1.
    if (lastSelectedAsset_) {
        auto moved = indexForAsset(*lastSelectedAsset_);
        if (moved && *moved != lastSelectedIndex_) lastSelectedIndex_ = *moved;
    }
    // Covers a selected asset that is gone: index 5 with 5 assets left becomes 4.
    if (lastSelectedIndex_ >= count) lastSelectedIndex_ = count - 1;
}

bool PhotoCollectionModel::requestAssetEditingInput(int position, std::string* error) {
    auto asset = assetAtIndex(position);
    if (!asset) {
        if (error) *error = "There is no picture at that place.";
        return false;
    }
    auto input = requestEditingInput(library_, *asset, error);
    if (!input) return false;
    // Replaced only on success; a failed request leaves the input loaded earlier in place.
    input_ = std::move(input);
    return true;
}

std::optional<std::pair<media::ImageRef, std::optional<std::vector<std::uint8_t>>>>
PhotoCollectionModel::beginEditingAsset(int position, std::string* error) {
    if (!requestAssetEditingInput(position, error)) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (input_->adjustmentData) bytes = input_->adjustmentData->data;
    return std::make_pair(input_->displaySizeImage, bytes);
}

media::ImageRef PhotoCollectionModel::imageForEditingAsset(media::Rect rect, double angle, double offset,
                                                           std::string* error) const {
    if (!input_) {
        if (error) *error = "No picture is being edited.";
        return nullptr;
    }
    return imageForEditingFromInput(*input_, rect, angle, offset, 0, error);
}

void PhotoCollectionModel::clearAssetEditingInput() {
    // The temporary files are found through the input, so they are cleared before it is dropped.
    if (input_) clearEditingTemporaryFiles(*input_);
    input_.reset();
}

std::shared_ptr<media::Metadata> PhotoCollectionModel::metadataForIndex(int position) const {
    auto asset = assetAtIndex(position);
    if (!asset) return nullptr;
    return metadataForFile(library_.absolutePath(*asset));
}

std::optional<std::int64_t> PhotoCollectionModel::dateForIndex(int position) const {
    auto asset = assetAtIndex(position);
    if (!asset) return std::nullopt;
    return asset->creationDate;
}

// Arms the gate, then runs the changes at once within this call, which is why callers' change
// functions may capture their locals by reference.
void PhotoCollectionModel::performAssetChanges(const std::function<void(const Done&)>& changes,
                                               const std::function<void(bool)>& completion) {
    // Reset before the changes run, or the mark left by an earlier change would let the gate open
    // too soon.
    changesCompleted_ = false;
    assetsChangedBlock_ = [this, completion](bool flag) {
        if (!changesCompleted_ && flag) return;  // wait until the changes have completed
        // Clearing the gate destroys the closure that holds the completion, so a copy is taken
        // first. Clearing before the call makes the gate report once and lets the completion start
        // another change.
        auto keep = completion;
        assetsChangedBlock_ = nullptr;
        if (keep) keep(flag);
    };
    if (changes)
        changes([this](bool ok) {
            // A success does nothing here: it waits for the call with true that follows the
            // completed mark.
            if (!ok && assetsChangedBlock_) assetsChangedBlock_(false);
        });
}

void PhotoCollectionModel::assetChangesCompleted(bool) { changesCompleted_ = true; }

void PhotoCollectionModel::cancelEditing() {
    if (input_) clearAssetEditingInput();
}

void PhotoCollectionModel::finishEditingAsset(int position, const media::ImageRef& rendered,
                                              const std::vector<std::uint8_t>& data, const media::Metadata& metadata,
                                              bool copy, const std::function<void(bool, bool)>& completion) {
    if (copy) {
        // Without an input being edited the original path is empty and the new asset rests on the
        // rendered picture.
        fs::path original = input_ ? input_->fullSizeImageURL : fs::path();
        saveNewAsset(rendered, original, true, data, metadata, [completion](bool ok) {
            if (completion) completion(ok, false);
        });
        return;
    }
    performAssetChanges(
        [&](const Done& done) {
            auto asset = assetAtIndex(position);
            bool succeeded = false;
            if (asset && rendered) {
                fs::path file = library_.absolutePath(*asset);
                // The sidecar is read before the new version is written, so the comparison is with
                // the previous adjustment bytes. No sidecar or no adjustment in it counts as
                // different.
                auto sidecar = readSidecar(file);
                bool differ = !sidecar || !sidecar->adjustment || sidecar->adjustment->data != data;
                bool written = writeRenderedVersion(file, rendered, metadata, data, saver_.settings().geotag);
                // Writing unchanged bytes still renders the file again but is reported as not
                // succeeded.
                succeeded = written && differ;
            }
            // After a failure the input and its temporary files stay, so the edit remains open.
            if (succeeded) clearAssetEditingInput();
            done(succeeded);
            // Must come before the scan, since the gate ignores a success until this mark is set.
            // After a failure the gate is already cleared and the scan reports nothing more.
            assetChangesCompleted(true);
            library_.scan();  // the changed item reaches the grid, which opens the gate
        },
        [completion](bool succeeded) {
            if (completion) completion(succeeded, true);
        });
}

void PhotoCollectionModel::revertEditing(int position, const std::function<void(bool)>& completion) {
    performAssetChanges(
        [&](const Done& done) {
            auto asset = assetAtIndex(position);
            // Stays false when the asset has no readable sidecar, so such a revert reports a
            // failure.
            bool ok = false;
            if (asset) {
                fs::path file = library_.absolutePath(*asset);
                if (auto sidecar = readSidecar(file)) {
                    std::error_code ec;
                    // With an empty name the joined path would be the versions folder itself, and
                    // the removal would be aimed at that.
                    if (!sidecar->renderedVersion.empty()) {
                        const fs::path rendered = renderedVersionsFolder(file) / sidecar->renderedVersion;
                        fs::remove(rendered, ec);
                        // Removal errors are dropped, so an absent movie does not matter; the
                        // result depends on writing the sidecar alone.
                        fs::remove(renderedMovieFor(rendered), ec);  // the movie of an edited Live Photo
                    }
                    sidecar->adjustment.reset();
                    sidecar->renderedVersion.clear();
                    ok = writeSidecar(file, *sidecar);
                }
            }
            if (ok) clearAssetEditingInput();
            done(ok);
            assetChangesCompleted(true);
            library_.scan();
        },
        completion);
}

void PhotoCollectionModel::saveNewAsset(const media::ImageRef& rendered, const fs::path& originalImageURL,
                                        bool originalImageExisted, const std::optional<std::vector<std::uint8_t>>& data,
                                        const media::Metadata& metadata, const std::function<void(bool)>& completion) {
    performAssetChanges(
        [&](const Done& done) {
            // Shows the user library first, so that the group on display is the one for new
            // assets.
            setSavedPhotosGroup();
            emit scrollPositionReset();
            bool success = false;
            // `success` is captured by reference and read right after the call, so this relies on
            // the saver running its completion before it returns.
            saver_.saveAsset(newAssetRequest(rendered, originalImageURL, data, metadata), [&](bool ok, const std::optional<std::string>&, const std::optional<Asset>&) {
                success = ok;
            });
            // An original that was only a temporary file of the caller passes false here and
            // leaves the current editing input alone.
            if (originalImageExisted && success) clearAssetEditingInput();
            done(success);
            // A new asset is reported once the save has put it into the index.
            if (success) {
                // The mark comes first, or the gate would ignore the call below. The gate is
                // tested again because it may have been cleared meanwhile.
                assetChangesCompleted(true);
                if (assetsChangedBlock_) assetsChangedBlock_(true);
            }
        },
        completion);
}

void PhotoCollectionModel::saveNewAssetWithOriginalImage(const media::ImageRef& rendered, const media::ImageRef& original,
                                                         const std::optional<std::vector<std::uint8_t>>& data,
                                                         const media::Metadata& metadata,
                                                         const std::function<void(bool)>& completion,
                                                         const std::function<void(bool)>& originalImageCompletion) {
    std::string error;
    std::optional<fs::path> file = original ? saver_.writeImage(original, &metadata, false, false, false, &error)
                                            : std::nullopt;
    // Reported before the save starts, so the caller hears about the original ahead of the final
    // completion.
    if (originalImageCompletion) originalImageCompletion(file.has_value());
    if (!file) {
        // Nothing to save from: a failure, never a success.
        if (completion) completion(false);
        return;
    }
    // The path is captured by value because the gate may keep this closure beyond the call. The
    // file is removed after success and failure alike, and before the caller's completion.
    saveNewAsset(rendered, *file, false, data, metadata, [file, completion](bool ok) {
        std::error_code ec;
        fs::remove(*file, ec);
        if (completion) completion(ok);
    });
}

void PhotoCollectionModel::saveAsset(const media::ImageRef& rendered, const fs::path& originalImageURL,
                                     bool, const std::optional<std::vector<std::uint8_t>>& data,
                                     const media::Metadata& metadata, const AssetSaver::Completion& completion) {
    saver_.saveAsset(newAssetRequest(rendered, originalImageURL, data, metadata),
                     [this, completion](bool ok, const std::optional<std::string>& error, const std::optional<Asset>& asset) {
        // Set whether or not the save worked; the result itself goes only to the completion.
        assetChangesCompleted(true);
        if (completion) completion(ok, error, asset);
    });
}

void PhotoCollectionModel::exportNewAsset(const media::ImageRef& image, const media::Metadata& metadata,
                                          const std::function<void(bool)>& completion) {
    std::string error;
    auto file = saver_.writeImage(image, &metadata, true, true, true, &error);
    if (!file) {
        if (completion) completion(false);
        return;
    }
    // The written file serves as the original with no rendered version. Passing true means a
    // successful export also clears the input being edited.
    saveNewAsset(nullptr, *file, true, std::nullopt, metadata, [file, completion](bool ok) {
        std::error_code ec;
        fs::remove(*file, ec);
        if (completion) completion(ok);
    });
}

}  // namespace library
