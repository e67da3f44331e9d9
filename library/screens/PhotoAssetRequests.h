// The grid's asynchronous asset requests: the thumbnails and page pictures of the cells (made off
// the main thread by the loader, keyed by the picture's version and the request size, so a late
// result can never land on a cell that now shows another asset), the warming of the thumbnail
// cache around the visible area as the grid scrolls, and the reads for editing (the editing
// input, the full-resolution picture, the metadata) run off the main thread while the selected
// cell's ring shows.
#pragma once

#include "library/PhotoCollectionModel.h"
#include "library/screens/ThumbnailLoader.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <string>

namespace media {
class Metadata;
}

namespace library {

class PhotoSelectionRing;

class PhotoAssetRequests : public QObject {
    Q_OBJECT
public:
    PhotoAssetRequests(PhotoLibrary& library, PhotoCollectionModel& model, PhotoSelectionRing& ring);
    ~PhotoAssetRequests() override;

    ThumbnailLoader& loader() { return loader_; }
    const ThumbnailLoader& loader() const { return loader_; }

    // Request sizes in pixels: the grid cell (the target of every thumbnail) and the page.
    QSize gridLayoutItemSize() const { return gridPixels_; }
    QSize singleLayoutItemSize() const { return singlePixels_; }
    void setGridLayoutItemSize(QSize pixels) { gridPixels_ = pixels; }
    void setSingleLayoutItemSize(QSize pixels) { singlePixels_ = pixels; }

    // The cells' pictures, for the model's layout (in the pager the page, with the thumbnail
    // standing in while it is read).
    QString thumbnailKey(int row) const;
    QString pageKey(int row) const;
    void requestCell(int row, bool urgent);
    QImage cellImage(int row) const;  // null while none is loaded
    bool cellFailed(int row) const;
    // The page picture for a preview, at `fallback` pixels while the pager has no size yet.
    void requestPage(int row, QSize fallback);

    // Warming around `visible` (the viewport in content coordinates) of a grid whose cells repeat
    // every `pitch`: the area half a screen above and below, again once the middle has moved by a
    // third of a screen; rows leaving it stop being wanted.
    void updateCachedAssets(const QRect& visible, QSize pitch);
    void resetCachedAssets();

    // The thumbnail of the newest picture of the whole library, read at once; from the cache
    // when the grid shows the whole library and asked to.
    QImage savedPhotoGroupImage(bool fromCache);

    // The item's editing input, read off the main thread while the ring shows; the model keeps it
    // (none when it cannot be read). The completion runs on the main thread with whether there is
    // one and the reason when not.
    void requestAssetEditingInputAtIndexPath(int row, std::function<void(bool, const std::string&)> completion);
    // The item's picture at full resolution (up to the decode limit), read off the main thread
    // while the ring shows; the wait keeps the event loop turning.
    QImage fullResolutionImageForIndexPath(int row);
    // The item's metadata, read off the main thread while the ring shows; the completion runs on
    // the main thread (null when there is no item or nothing readable).
    void requestMetadataForIndexPath(int row, std::function<void(std::shared_ptr<media::Metadata>)> completion);

private:
    PhotoLibrary& library_;
    PhotoCollectionModel& model_;
    PhotoSelectionRing& ring_;
    ThumbnailLoader loader_;
    QSize gridPixels_, singlePixels_;
    QRect previousPreheatRect_;
};

}  // namespace library
