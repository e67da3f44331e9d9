// The edit screen's pictures and their loading. A picture opened (a photo, a Live Photo's still, a
// video's first frame: each an image with its associated object) is kept at full size, or as a
// display-size picture with a way to read the full size when first asked; its metadata goes with it.
// The copy the render view draws is the picture resized to the level of detail's side, made off the
// main thread and handed back on the main thread, which is the only thread that reads or writes
// these pictures. Each load or detail change takes a new generation: a result arriving after a newer
// one was asked for is dropped.
#pragma once

#include "media/Image.h"
#include "media/Metadata.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace parameters {
class AdjustmentStyleController;
}

namespace app {

class EditImageLoader : public QObject {
    Q_OBJECT
public:
    // `styles` gives the display sizes of the detail levels and the level in force.
    explicit EditImageLoader(parameters::AdjustmentStyleController& styles);
    ~EditImageLoader() override;

    // A new picture: resized for display at once, unless it is set within beginAsyncImageLoading.
    void setFullSizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata);
    void setDisplaySizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata,
                             std::function<media::ImageRef()> fullSizeImageBlock);
    // The full-size picture, read through the block the first time when only that was given.
    media::ImageRef fullSizeImage();
    media::ImageRef displaySizeImage() const { return displaySizeImage_; }
    const std::shared_ptr<media::Metadata>& imageMetadata() const { return imageMetadata_; }
    // Forgets the picture (a load under way still ends, and is dropped if nothing newer came).
    void clear();

    // Runs `block` (which sets a picture), then reads and resizes that picture on a worker.
    void beginAsyncImageLoading(const std::function<void()>& block);
    // Turns the event loop until the pictures being loaded have been set (at most a minute).
    void waitForImageLoading();
    bool isLoadingImage() const { return pendingLoads_ > 0; }
    // Resizes the picture set for display now (see setFullSizeImage).
    void resizeAndSetImageForGraphicsDisplay(std::function<void()> completion = {});
    // A new display picture from `source` (the full-size picture, cropped if it is) at `side`, for a
    // changed level of detail; on a worker when `async`.
    void resizeForDetailLevel(const media::ImageRef& source, double side, bool async);
    // A display picture was set by other means (a crop): results under way are out of date.
    void supersedePendingResults() { ++*generation_; }

    // The resize to the level-of-detail side (any thread); keeps the associated video and GIF data.
    static media::ImageRef resizeImageForGraphicsDisplay(const media::Image& image, double side);
    // The display side of a level of detail, capped by maximumDisplaySide.
    double displaySide(unsigned level) const;
    // A cap on the display side (0: the level of detail's side alone); tests keep pictures tiny.
    double maximumDisplaySide = 0;
    // Runs on the worker just before a resize result is handed back (tests hold a load here).
    std::function<void()> resizeWillFinish;

signals:
    // A picture is about to be resized for display (an example's look or a reset applies here).
    void imageWillBeSet();
    // The newest display-size picture, on the main thread, for the render view.
    void displayImageReady(const media::ImageRef& image);

private:
    double currentDisplaySide() const;
    void handFinishedImage(std::uint64_t generation, const media::ImageRef& resized, bool setDisplay,
                           const std::function<void()>& completion);

    media::ImageRef displaySizeImage_;
    media::ImageRef fullSizeImage_;
    std::function<media::ImageRef()> fullSizeImageBlock_;
    std::shared_ptr<media::Metadata> imageMetadata_;
    // The generation asked for last; workers read it too, to leave out a picture already replaced.
    std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    int pendingLoads_ = 0;
    bool asyncDelayImageLoad_ = false;
    parameters::AdjustmentStyleController& styles_;
};

}  // namespace app
