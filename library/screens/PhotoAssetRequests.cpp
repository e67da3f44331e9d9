/*
 * Supplies the grid's cell pictures and reads full pictures, editing inputs and metadata from the
 * library's files. Cell pictures go through one loader under keys made from the asset's identity,
 * a pixel size and a kind, so a request and a later lookup must agree on them. A preheat pass
 * loads the rows around the visible strip ahead of need. The slower reads run on the global thread
 * pool with the progress ring showing and post their results back to the main thread; the
 * full-resolution read also waits for its result in a nested event loop.
 */
#include "library/screens/PhotoAssetRequests.h"

#include "foundation/AppConstants.h"
#include "library/EditingInput.h"
#include "library/Thumbnails.h"
#include "library/screens/MediaImages.h"
#include "library/screens/PhotoCellPainter.h"
#include "library/screens/PhotoSelectionRing.h"
#include "media/ImageFiles.h"
#include "platform/qt/HandOff.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace library {

PhotoAssetRequests::PhotoAssetRequests(PhotoLibrary& library, PhotoCollectionModel& model, PhotoSelectionRing& ring)
    : library_(library), model_(model), ring_(ring), loader_(library.paths().thumbnails) {}

PhotoAssetRequests::~PhotoAssetRequests() = default;

// ---- the cells' pictures ----

QString PhotoAssetRequests::thumbnailKey(int row) const {
    // The key comes from the asset, not from the row number, so a cached picture is still found
    // after its row has moved. A row without an asset gives a null string.
    auto asset = model_.assetAtIndex(row);
    return asset ? ThumbnailLoader::keyFor(assetIdentity(*asset), gridPixels_, ThumbnailLoader::Kind::Thumbnail) : QString();
}

QString PhotoAssetRequests::pageKey(int row) const {
    auto asset = model_.assetAtIndex(row);
    return asset ? ThumbnailLoader::keyFor(assetIdentity(*asset), singlePixels_, ThumbnailLoader::Kind::Page) : QString();
}

void PhotoAssetRequests::requestCell(int row, bool urgent) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return;
    const auto file = library_.absolutePath(*asset);
    ThumbnailLoader::Request thumb{thumbnailKey(row), file, gridPixels_, ThumbnailLoader::Kind::Thumbnail};
    if (model_.photoCollectionLayout == PhotoCollectionLayout::Single) {
        // The page picture first; the thumbnail stands in while it is read.
        loader_.request({pageKey(row), file, singlePixels_, ThumbnailLoader::Kind::Page}, urgent);
        if (loader_.cached(thumb.key).isNull()) loader_.request(thumb, urgent);
    } else {
        loader_.request(thumb, urgent);
    }
}

// Looks in the cache and starts no reading: a null image means that nothing is ready yet.
QImage PhotoAssetRequests::cellImage(int row) const {
    if (model_.photoCollectionLayout == PhotoCollectionLayout::Single) {
        QImage page = loader_.cached(pageKey(row));
        if (!page.isNull()) return page;
    }
    return loader_.cached(thumbnailKey(row));
}

bool PhotoAssetRequests::cellFailed(int row) const {
    // In the single layout the page alone decides, so a cell may have a thumbnail to show and
    // still count as failed.
    if (model_.photoCollectionLayout == PhotoCollectionLayout::Single) return loader_.failed(pageKey(row));
    return loader_.failed(thumbnailKey(row));
}

void PhotoAssetRequests::requestPage(int row, QSize fallback) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return;
    // The key uses singlePixels_ even when the fallback size is read, so cellImage finds the
    // picture as long as singlePixels_ stays the same.
    loader_.request({pageKey(row), library_.absolutePath(*asset), singlePixels_.isEmpty() ? fallback : singlePixels_,
                     ThumbnailLoader::Kind::Page});
}

QImage PhotoAssetRequests::savedPhotoGroupImage(bool fromCache) {
    // The first row can stand for the saved photos only while the model shows that group.
    // Otherwise the whole user library is fetched and the last asset's thumbnail obtained before
    // returning, so this path can block.
    if (fromCache && model_.assetsGroupIsSavedPhotos()) {
        const QImage cached = loader_.cached(thumbnailKey(0));
        if (!cached.isNull()) return cached;
    }
    const FetchResult all =
        PhotoCollectionModel::assetsInAssetCollection(library_, library_.smartAlbum(kSmartAlbumUserLibrary));
    if (all.assets.empty()) return {};
    auto thumbnail = thumbnailForFile(library_.paths().thumbnails, ThumbnailSize::Normal, library_.absolutePath(all.assets.back()));
    return thumbnail ? *thumbnail : QImage();
}

// ---- preheating ----

void PhotoAssetRequests::updateCachedAssets(const QRect& visible, QSize pitch) {
    const int h = visible.height();
    // The strip reaches half a screen beyond each edge: 600 visible from 300 gives 1200 from 0.
    // The centre must then move more than 200 before anything is done. Width and pitch are not
    // compared, so a change of either needs resetCachedAssets first.
    const QRect preheat(visible.left(), visible.top() - h / 2, visible.width(), 2 * h);
    if (!previousPreheatRect_.isNull() && std::abs(preheat.center().y() - previousPreheatRect_.center().y()) <= h / 3)
        return;
    // Rows of the grid within a vertical strip of content coordinates.
    const int columns = std::max(1, visible.width() / std::max(1, pitch.width()));
    const int rows = static_cast<int>(model_.assets().count());
    // Lines the strip merely touches are taken whole. With a pitch of 100 and 4 columns, 250 to
    // 450 gives rows 8 to 19, cut at 14 when there are 15 assets.
    auto rowsIn = [&](int top, int bottom) {
        std::vector<int> out;
        if (bottom <= top || pitch.height() <= 0) return out;
        const int first = std::max(0, top / pitch.height()) * columns;
        const int last = std::min(rows - 1, (bottom / pitch.height() + 1) * columns - 1);
        for (int r = first; r <= last; ++r) out.push_back(r);
        return out;
    };
    std::vector<int> added, removed;
    const QRect old = previousPreheatRect_;
    auto append = [](std::vector<int>& to, const std::vector<int>& from) { to.insert(to.end(), from.begin(), from.end()); };
    if (old.isNull() || !old.intersects(preheat)) {
        append(added, rowsIn(preheat.top(), preheat.bottom()));
        if (!old.isNull()) append(removed, rowsIn(old.top(), old.bottom()));
    } else {
        // When the strips overlap, just the differing edges are handled: from 0-1199 to 300-1499,
        // the part below 1199 is added and the part above 300 removed.
        if (old.bottom() < preheat.bottom()) append(added, rowsIn(old.bottom(), preheat.bottom()));
        if (old.top() > preheat.top()) append(added, rowsIn(preheat.top(), old.top()));
        if (old.bottom() > preheat.bottom()) append(removed, rowsIn(preheat.bottom(), old.bottom()));
        if (old.top() < preheat.top()) append(removed, rowsIn(old.top(), preheat.top()));
    }
    std::vector<ThumbnailLoader::Request> start;
    for (int r : added) {
        auto asset = model_.assetAtIndex(r);
        if (asset) start.push_back({thumbnailKey(r), library_.absolutePath(*asset), gridPixels_, ThumbnailLoader::Kind::Thumbnail});
    }
    std::vector<QString> stop;
    // These keys are looked up in the model as it is now; once rows have moved, the old strip
    // would name other assets.
    for (int r : removed) stop.push_back(thumbnailKey(r));
    // Stopping comes before starting: two strips that do not overlap can still cut the same line
    // of cells, which is then in both lists and has to end up started.
    loader_.stopCaching(stop);
    loader_.startCaching(start);
    previousPreheatRect_ = preheat;
}

void PhotoAssetRequests::resetCachedAssets() {
    loader_.stopCachingAll();
    // A null strip makes the next updateCachedAssets skip its distance test and request the whole
    // strip again.
    previousPreheatRect_ = QRect();
}

// ---- reading for editing ----

void PhotoAssetRequests::requestAssetEditingInputAtIndexPath(int row,
                                                              std::function<void(bool, const std::string&)> completion) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) {
        if (completion) completion(false, "There is no picture at that place.");
        return;
    }
    // Touches pause for the whole request, with or without a ring on screen.
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    ring_.setProgressViewShowing(true, 0);
    // What reports no progress before it arrives spins from the start.
    if (auto* ring = ring_.progressView(); ring && showsIndeterminateProgress(*asset)) ring->setIndeterminate(true);
    // The path is worked out here, and the task gets copies, so the worker thread touches neither
    // the library nor the model.
    const std::filesystem::path file = library_.absolutePath(*asset);
    QPointer<PhotoAssetRequests> self(this);
    platform::qt::startOn(*QThreadPool::globalInstance(), [self, asset = *asset, file, completion = std::move(completion)] {
        auto error = std::make_shared<std::string>();
        auto input = std::make_shared<std::optional<EditingInput>>(requestEditingInputForFile(asset, file, error.get()));
        platform::qt::postTo(qApp, [self, input, error, completion] {
            // This pairs with the begin above and stands outside the test of self, so touches come
            // back even when the grid has gone.
            foundation::ApplicationUtility::endIgnoringInteractionEvents();
            if (self) {
                self->ring_.setProgressViewShowing(false, 1);
                self->model_.setAssetEditingInput(*input);
            } else if (*input) {
                // With no model left to take the input, its temporary files are removed here.
                clearEditingTemporaryFiles(**input);
            }
            // The completion runs even when this object has gone, so it must guard whatever it
            // captures.
            if (completion) completion(input->has_value(), *error);
        });
    });
}

// Blocks its caller but keeps handling events, so the model and the grid may have changed by the
// time it returns. The result is null when there is no asset, the read fails or the loop ends
// early.
QImage PhotoAssetRequests::fullResolutionImageForIndexPath(int row) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return {};
    const std::filesystem::path file = library_.absolutePath(*asset);
    ring_.setProgressViewShowing(true, 0);
    // The task writes nothing of this frame: it hands its picture to a state it shares, on the
    // main thread. The loop below may end before the task does (the application quitting ends
    // every loop), and the grid may be gone by then (something run by the loop deleted it).
    struct Load {
        media::ImageRef image;
        bool done = false;
        QEventLoop* loop = nullptr;  // while this frame waits
    };
    auto load = std::make_shared<Load>();
    const bool video = asset->mediaType == MediaType::Video;
    const std::uint32_t subtypes = asset->mediaSubtypes;
    platform::qt::startOn(*QThreadPool::globalInstance(), [load, file, video, subtypes] {
        // A video's picture is its first frame.
        media::ImageRef image =
            video ? imageForVideoAsset(file, subtypes, 2 * media::maximumHighResolutionImageSize())
                  : loadImageScaledToFit(file, 2 * media::maximumHighResolutionImageSize());
        platform::qt::postTo(qApp, [load, image = std::move(image)] {
            load->image = image;
            load->done = true;
            if (load->loop) load->loop->quit();
        });
    });
    QPointer<PhotoAssetRequests> self(this);
    {
        QEventLoop wait;
        load->loop = &wait;
        // A quit sent before exec is lost, so the loop is entered only while the picture is still
        // to come.
        if (!load->done) wait.exec();
        // Cleared before the loop is destroyed, so a task that finishes late does not call quit on
        // a dead loop.
        load->loop = nullptr;
    }
    if (self) self->ring_.setProgressViewShowing(false, 1);
    return qImageFromMediaImage(load->image);
}

// Touches are not paused here, unlike for the editing input, so several requests can be under way
// at once. Without an asset the completion gets null before this returns.
void PhotoAssetRequests::requestMetadataForIndexPath(int row,
                                                      std::function<void(std::shared_ptr<media::Metadata>)> completion) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) {
        if (completion) completion(nullptr);
        return;
    }
    ring_.setProgressViewShowing(true, 0);
    const std::filesystem::path file = library_.absolutePath(*asset);
    QPointer<PhotoAssetRequests> self(this);
    platform::qt::startOn(*QThreadPool::globalInstance(), [self, asset = *asset, file, completion = std::move(completion)] {
        std::shared_ptr<media::Metadata> metadata = metadataForAssetFile(asset, file);
        platform::qt::postTo(qApp, [self, metadata, completion] {
            if (self) self->ring_.setProgressViewShowing(false, 1);
            if (completion) completion(metadata);
        });
    });
}

}  // namespace library
