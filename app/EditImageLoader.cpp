/*
 * Keeps the edit screen's picture at full and display size and makes the display copy, either
 * directly or on a pool thread. Both ways end in handFinishedImage, which stores and announces a
 * result only if its generation is still the newest. The counter is shared with the workers, so
 * they can read it without touching the loader itself. pendingLoads_ rises as a worker is queued
 * and falls when its result is handled on the main thread, even if that result is dropped.
 */
#include "app/EditImageLoader.h"

#include "media/ImageGeometry.h"
#include "parameters/AdjustmentStyle.h"
#include "platform/qt/HandOff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace app {

EditImageLoader::EditImageLoader(parameters::AdjustmentStyleController& styles) : styles_(styles) {}
EditImageLoader::~EditImageLoader() = default;

void EditImageLoader::setFullSizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata) {
    fullSizeImage_ = image;
    imageMetadata_ = std::move(metadata);
    resizeAndSetImageForGraphicsDisplay();
}

void EditImageLoader::setDisplaySizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata,
                                          std::function<media::ImageRef()> fullSizeImageBlock) {
    displaySizeImage_ = image;
    imageMetadata_ = std::move(metadata);
    fullSizeImageBlock_ = std::move(fullSizeImageBlock);
    resizeAndSetImageForGraphicsDisplay();
}

// The block is let go after one call whatever it returned, so a read that gave null is not tried
// again.
media::ImageRef EditImageLoader::fullSizeImage() {
    if (!fullSizeImage_ && fullSizeImageBlock_) {
        fullSizeImage_ = fullSizeImageBlock_();
        fullSizeImageBlock_ = nullptr;
    }
    return fullSizeImage_;
}

void EditImageLoader::clear() {
    displaySizeImage_.reset();
    fullSizeImage_.reset();
    fullSizeImageBlock_ = nullptr;
    imageMetadata_.reset();
}

// A level side of 1080.7 becomes 1080; a cap of 64 then gives 64, while a cap of 0 leaves 1080.
double EditImageLoader::displaySide(unsigned level) const {
    const double side = std::trunc(styles_.sizeForDetailLevel(level));
    return maximumDisplaySide > 0 ? std::min(side, maximumDisplaySide) : side;
}

double EditImageLoader::currentDisplaySide() const {
    return displaySide(static_cast<unsigned>(styles_.detailLevel()));
}

// Aspect fit keeps the proportions inside a square: 4000 by 3000 at side 1000 becomes 1000 by 750.
// A failed resize returns null, which handFinishedImage ignores.
media::ImageRef EditImageLoader::resizeImageForGraphicsDisplay(const media::Image& image, double side) {
    media::ImageRef resized = media::resizedImageWithContentMode(
        image, static_cast<int>(media::ContentMode::AspectFit), {side, side}, media::InterpolationQuality::Default);
    if (resized) {
        resized->setAssociatedObject(image.associatedObject());
        resized->setAssociatedGifData(image.associatedGifData());
    }
    return resized;
}

void EditImageLoader::beginAsyncImageLoading(const std::function<void()>& block) {
    // While this is set, the setters store the picture and emit imageWillBeSet but neither resize
    // nor read the full size, which would block the main thread.
    asyncDelayImageLoad_ = true;
    block();
    asyncDelayImageLoad_ = false;
    // The pictures are read here, on the main thread; the worker only resizes its own copies.
    const std::uint64_t generation = ++*generation_;
    const media::ImageRef display = displaySizeImage_;
    const media::ImageRef full = fullSizeImage_;
    // The loader is handed over only when the full-size picture is still unread.
    std::function<media::ImageRef()> loader = full ? nullptr : fullSizeImageBlock_;
    // Taken after the block, because a listener to imageWillBeSet may have changed the level of
    // detail.
    const double side = currentDisplaySide();
    ++pendingLoads_;
    QPointer<EditImageLoader> self(this);
    std::function<void()> hook = resizeWillFinish;
    platform::qt::startOn(*QThreadPool::globalInstance(), [self, generation, latest = generation_, display, full,
                                                           loader, side, hook] {
        // A picture replaced while it waited for a worker (starts in quick succession) is neither
        // read nor resized: its result would be dropped.
        const bool current = latest->load() == generation;
        // The full size is read even when a display picture serves as the source, so that it can
        // be stored for later use.
        const media::ImageRef loaded = !current ? nullptr : full ? full : (loader ? loader() : nullptr);
        const media::ImageRef source = !current ? nullptr : display ? display : loaded;
        const media::ImageRef resized = source ? resizeImageForGraphicsDisplay(*source, side) : nullptr;
        if (hook) hook();
        // Posted even when nothing was made, since the pending count has to come down.
        platform::qt::postTo(
            QCoreApplication::instance(),
            [self, generation, loaded, resized, hadDisplay = display != nullptr] {
                if (!self) return;
                // A loaded full-size picture is stored here, on the main thread.
                if (generation == *self->generation_ && !self->fullSizeImage_ && loaded) {
                    self->fullSizeImage_ = loaded;
                    self->fullSizeImageBlock_ = nullptr;
                }
                // A display picture that was supplied stays stored as it is, and its resized copy
                // is just announced; without one, the copy is stored as well.
                self->handFinishedImage(generation, resized, !hadDisplay, [self] {
                    if (self) --self->pendingLoads_;
                });
            });
    });
}

// completion runs for dropped and failed results too; the worker paths count their pending loads
// down in it.
void EditImageLoader::handFinishedImage(std::uint64_t generation, const media::ImageRef& resized, bool setDisplay,
                                        const std::function<void()>& completion) {
    // A newer picture or detail level has been asked for since: this result is out of date.
    if (generation == *generation_ && resized) {
        if (setDisplay || !displaySizeImage_) displaySizeImage_ = resized;
        emit displayImageReady(resized);
    }
    if (completion) completion();
}

void EditImageLoader::waitForImageLoading() {
    QElapsedTimer timer;
    timer.start();
    // The count falls in events posted to this thread, so merely blocking here would hold up the
    // results waited for. Other events are handled meanwhile, so callers must expect state to
    // change during the call.
    while (pendingLoads_ > 0 && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void EditImageLoader::resizeAndSetImageForGraphicsDisplay(std::function<void()> completion) {
    // Emitted before the early return, so listeners also act when the picture is set within
    // beginAsyncImageLoading.
    emit imageWillBeSet();
    if (asyncDelayImageLoad_) return;
    // Taken before the source is looked at, so older loads are superseded even when there is
    // nothing to resize.
    const std::uint64_t generation = ++*generation_;
    const media::ImageRef full = fullSizeImage();
    // The display picture wins when both are held, though the full size has been read by then.
    const media::ImageRef source = displaySizeImage_ ? displaySizeImage_ : full;
    if (!source) {
        if (completion) completion();
        return;
    }
    const double side = currentDisplaySide();
    const bool hadDisplay = displaySizeImage_ != nullptr;
    handFinishedImage(generation, resizeImageForGraphicsDisplay(*source, side), !hadDisplay, completion);
}

void EditImageLoader::resizeForDetailLevel(const media::ImageRef& source, double side, bool async) {
    if (!source) return;
    const std::uint64_t generation = ++*generation_;
    if (!async) {
        // The stored display picture is replaced here, unlike on a load, because it was made for
        // the former level or crop.
        handFinishedImage(generation, resizeImageForGraphicsDisplay(*source, side), true, {});
        return;
    }
    // The resize runs on a worker with its own reference; the result is stored on the main thread.
    ++pendingLoads_;
    QPointer<EditImageLoader> self(this);
    std::function<void()> hook = resizeWillFinish;
    // The generation is not looked at before this resize, so an outdated one still runs to its end
    // and is dropped at the hand-back.
    platform::qt::startOn(*QThreadPool::globalInstance(), [self, source, side, generation, hook] {
        const media::ImageRef resized = resizeImageForGraphicsDisplay(*source, side);
        if (hook) hook();
        platform::qt::postTo(
            QCoreApplication::instance(),
            [self, generation, resized] {
                // If the loader has been destroyed meanwhile, the result goes with it.
                if (!self) return;
                self->handFinishedImage(generation, resized, true, [self] {
                    if (self) --self->pendingLoads_;
                });
            });
    });
}

}  // namespace app
