#include "render_view/GraphicsView.h"

#include <algorithm>
#include <cmath>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "graphics/Graphics.h"
#include "media/LivePhoto.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "platform/gl/DrawGate.h"

using engine::MoxelGraphicsController;

namespace render_view {

namespace {

// The render view that finished set-up last (sharedInstance): the process-wide reference a render
// view keeps by its definition.
std::atomic<GraphicsView*> gShared{nullptr};

int pixelSide(double points, double scale) {
    const double pixels = std::floor(points * scale);
    if (!(pixels >= 1.0)) return 1;
    return static_cast<int>(std::min(pixels, 16384.0));
}

// The video asset or Live Photo context that rides on a record's picture.
std::shared_ptr<media::VideoAsset> videoAssetOf(const std::shared_ptr<media::ImageData>& record) {
    if (!record) return nullptr;
    if (media::ImageRef picture = record->uiImage()) return media::associatedVideoAsset(*picture);
    return nullptr;
}

bool carriesLivePhoto(const std::shared_ptr<media::ImageData>& record) {
    if (!record) return false;
    return std::dynamic_pointer_cast<media::LivePhotoContext>(record->associatedObject()) != nullptr ||
           std::dynamic_pointer_cast<media::LivePhoto>(record->associatedObject()) != nullptr;
}

}  // namespace

// ---- Set-up and teardown ----

GraphicsView::GraphicsView(Options options)
    : clock_(options.clock ? std::move(options.clock) : std::make_shared<ManualFrameClock>()),
      frame_(options.frame),
      contentScale_(options.contentScale > 0 ? options.contentScale : 1.0) {
    LineBoilSequence::OutputFactory outputFactory = std::move(options.outputImageViewFactory);
    if (!outputFactory) {
        auto* clock = clock_.get();
        outputFactory = [clock] {
            return std::make_unique<HeadlessOutputImageView>([clock] { return clock->now(); });
        };
    }
    layer_ = std::make_unique<platform::DrawableLayer>(pixelSide(frame_.width, contentScale_),
                                                       pixelSide(frame_.height, contentScale_));
    layer_->setOpaque(true);
    layer_->setDrawableProperties(false, false);
    core_ = std::make_unique<RendererCore>(*layer_, options.backgroundColor);
    lineBoil_ = std::make_unique<LineBoilSequence>(
        *core_, *clock_,
        options.animationSettings ? *options.animationSettings : parameters::AdjustmentAnimationController::shared(),
        options.updateQueue ? *options.updateQueue : parameters::AdjustmentController::shared(),
        std::move(outputFactory));
    playback_ = std::make_unique<VideoPlayback>(*this, clock_);
    videoRender_ = std::make_unique<VideoAssetOutputController>(*this);
    normalizedFilterScaleDimension_ = foundation::AppConstants::contentPreviewSize();
    maximumProcessingDimension_ = foundation::DeviceUtility::hasHighMemory() ? 768 : 384;
    hdrEnabled_ = true;
    brightnessRange_ = contrastRange_ = ValueRange{0, 1};
    appliedBounds_ = bounds();
    core_->setCameraViewport(bounds(), contentScale_);
    gShared.store(this);
    if (options.registerAsAdjustmentTarget) {
        parameters::setAdjustmentTarget(this);
        registered_ = true;
    }
}

GraphicsView::~GraphicsView() {
    // No picture is taken, searched or drawn for the window that goes: one still waiting is
    // dropped (the blocks queued before run as they are).
    closing_ = true;
    // The video's re-render and frame source stop first: they hand their frames to this view.
    videoRender_->abandon();
    playback_->detach();
    if (registered_ && parameters::adjustmentTarget() == this) parameters::setAdjustmentTarget(nullptr);
    lineBoil_->stopLivePreview();
    ticker_.reset();
    // Every block still queued runs, with the parts it refers to still in place.
    core_->shutDown([this] {
        faceDetector_ = nullptr;
        graphicsChanged_ = willBeginRender_ = didFinishRender_ = nullptr;
    });
    GraphicsView* self = this;
    gShared.compare_exchange_strong(self, nullptr);
    videoRender_.reset();
    playback_.reset();
    lineBoil_.reset();  // main-thread hand-offs still waiting are dropped
    core_.reset();
}

GraphicsView* GraphicsView::sharedInstance() {
    return gShared.load();
}

// ---- Geometry ----

void GraphicsView::setFrame(media::Rect frame, double contentScale) {
    frame_ = frame;
    resetContentScaleFactor(contentScale);
}

void GraphicsView::resetContentScaleFactor(double scale) {
    const media::Rect now = bounds();
    const bool hasEngine = core_->hasEngine();
    if (!appliedBounds_ || appliedBounds_->width != now.width || appliedBounds_->height != now.height) {
        appliedBounds_ = now;
        if (hasEngine) applyContentScale(scale);
    } else if (hasEngine && contentScale_ != scale) {
        applyContentScale(scale);
    }
}

void GraphicsView::applyContentScale(double scale) {
    if (scale > 0) contentScale_ = scale;
    layer_->setSize(pixelSide(frame_.width, contentScale_), pixelSide(frame_.height, contentScale_));
    core_->changed();
    core_->post([](MoxelGraphicsController& engine) { engine.resetContentScaleFactor(); });
    core_->setCameraViewport(bounds(), contentScale_);
    // The faces are placed in the viewport's pixels: the line-boil frames on show were drawn with
    // them placed for the old sides, and would go on showing a face layer that neither the
    // picture read back nor the same picture opened at the new size draws. They are drawn again,
    // by the block of the last resize only (each comes after its own viewport on the queue).
    const std::uint64_t resize = ++resizes_;
    core_->executeBlock([this, resize] {
        if (resize != resizes_.load() || closing_ || !lineBoil_->drawsSequences()) return;
        const bool faces =
            core_->ask([](MoxelGraphicsController& engine) { return !engine.currentFacePlacements().empty(); });
        if (faces) drawFrame();
    });
}

void GraphicsView::layoutSubviews() {
    core_->executeBlock([core = core_.get()] {
        if (HM::Graphics::IDevice* device = core->device()) device->checkDrawableSize();
    });
}

double GraphicsView::filterScaleForImageSize(media::Size size) const {
    return std::max(size.width, size.height) / normalizedFilterScaleDimension_;
}

// ---- The parameter models' render view ----

void GraphicsView::endAdjustmentRecord() {
    core_->endCachingAdjustments();
    cacheMasterAdjustments();
}

void GraphicsView::cacheMasterAdjustments() {
    masterAdjustments_ = std::map<std::string, double, std::less<>>{
        {"contrast", contrast()}, {"brightness", brightness()}, {"filmicStrength", filmicStrength()}};
}

double GraphicsView::getCachedMasterAdjustment(std::string_view name) const {
    if (masterAdjustments_) {
        const auto found = masterAdjustments_->find(name);
        return found != masterAdjustments_->end() ? found->second : 0.0;
    }
    // Every old control answers 0.
    return 0.0;
}

void GraphicsView::reconstructAndDrawView(bool useCache) {
    core_->changed();
    useCachedTextureState(useCache ? 1 : 0, [this] {
        drawFrame();
        if (graphicsChanged_) graphicsChanged_();
    });
}

void GraphicsView::useCachedTextureState(int, Block block) {
    // Only 3 is ever set: the engine draws every frame through its passes.
    constexpr int kDrawingState = 3;
    core_->executeBlock([this, block = std::move(block)] {
        core_->ask([](MoxelGraphicsController& engine) { engine.setTextureCacheState(kDrawingState); });
        if (block) block();
        core_->ask([](MoxelGraphicsController& engine) { engine.setTextureCacheState(kDrawingState); });
    });
}

void GraphicsView::setGraphicsChanged(Block hook) {
    core_->executeBlock([this, hook = std::move(hook)]() mutable { graphicsChanged_ = std::move(hook); });
}

void GraphicsView::setGraphicsWillBeginRender(Block hook) {
    core_->executeBlock([this, hook = std::move(hook)]() mutable { willBeginRender_ = std::move(hook); });
}

void GraphicsView::setGraphicsDidFinishRender(Block hook) {
    core_->executeBlock([this, hook = std::move(hook)]() mutable { didFinishRender_ = std::move(hook); });
}

// ---- Pictures ----

void GraphicsView::setImageWithImage(const media::ImageRef& image) {
    setImageWithImageData(image ? media::UIImageData::imageDataWithUIImage(image) : nullptr);
}

void GraphicsView::setImageWithImageData(const std::shared_ptr<media::ImageData>& record) {
    // Main thread first: the output image view is for still pictures only.
    std::shared_ptr<media::VideoAsset> asset = videoAssetOf(record);
    setUseRenderOutputImageView(asset == nullptr);
    const bool detect = detectFeatures_;
    const std::uint64_t picture = lineBoil_->pictureShown();
    core_->changed();
    // Then the renderer: the picture into the engine, faces, one frame. Waits: the record hands its
    // pixels out for the call only, and the caller is promised a drawn picture on return.
    core_->executeBlockAndWaitForCompletion([&] {
        lineBoil_->streamedLineBoil().restart();
        core_->processImageData(record, [&](int width, int height, int orientation, int layout, bool,
                                            const std::uint8_t* pixels) {
            // The user waits for the picture's first frame from here: the background warm-up's
            // processes are held still through its upload and face finding as through the frame.
            const platform::DrawGate::UserFrame userFrame;
            lineBoil_->pictureTaken(picture);
            core_->setInputFromPixels(width, height, orientation, layout, pixels);
            if (!ignoringUpdates_ && detect) {
                media::ImageRef picture = record ? record->uiImage() : nullptr;
                FaceDetection found;
                if (asset == nullptr && picture != nullptr && faceDetector_) found = faceDetector_(picture);
                core_->post([found = std::move(found)](MoxelGraphicsController& engine) {
                    setEngineFaceFeatures(engine, found);
                });
            }
            drawFrame();
        });
    });
    // Then the main thread again: video playback follows the picture.
    playback_->setVideoAsset(std::move(asset));
}

void GraphicsView::showImageWithImage(const media::ImageRef& image) {
    std::shared_ptr<media::ImageData> record = image ? media::UIImageData::imageDataWithUIImage(image) : nullptr;
    if (!record || !record->hasData() || videoAssetOf(record) != nullptr) {
        setImageWithImageData(record);
        return;
    }
    setUseRenderOutputImageView(true);
    const std::uint64_t picture = lineBoil_->pictureShown();
    lineBoil_->showUnstyled(image);
    core_->changed();
    // The record (and the picture it holds) waits until the renderer takes it; a picture shown
    // before it and still waiting is dropped, and the block of its showing finds nothing to do.
    const std::uint64_t showing = ++showings_;
    {
        std::lock_guard lock(waitingMutex_);
        waiting_ = WaitingPicture{record, detectFeatures_, showing, picture};
    }
    core_->executeBlock([this, showing] { takeWaitingPicture(showing); });
    playback_->setVideoAsset(nullptr);
}

void GraphicsView::takeWaitingPicture(std::uint64_t showing) {
    if (closing_) return;
    std::optional<WaitingPicture> taken;
    {
        std::lock_guard lock(waitingMutex_);
        if (!waiting_ || waiting_->showing != showing) return;
        taken.swap(waiting_);
    }
    const std::shared_ptr<media::ImageData>& record = taken->record;
    const bool detect = taken->detect;
    lineBoil_->streamedLineBoil().restart();
    core_->processImageData(record, [&](int width, int height, int orientation, int layout, bool,
                                        const std::uint8_t* pixels) {
        // As above: held still from the upload to the first frame.
        const platform::DrawGate::UserFrame userFrame;
        lineBoil_->pictureTaken(taken->picture);
        core_->setInputFromPixels(width, height, orientation, layout, pixels);
        if (!ignoringUpdates_ && detect) {
            FaceDetection found;
            if (media::ImageRef picture = record->uiImage(); picture != nullptr && faceDetector_)
                found = faceDetector_(picture);
            core_->post([found = std::move(found)](MoxelGraphicsController& engine) {
                setEngineFaceFeatures(engine, found);
            });
        }
        drawFrame();
    });
}

void GraphicsView::restoreImageWithImage(const media::ImageRef& image) {
    restoreImageWithImageData(image ? media::UIImageData::imageDataWithUIImage(image) : nullptr);
}

void GraphicsView::restoreImageWithImageData(const std::shared_ptr<media::ImageData>& record) {
    core_->changed();
    // Waits: the record hands its pixels out for the call only (and the picture is drawn on return).
    core_->executeBlockAndWaitForCompletion([&] {
        core_->processImageData(record, [&](int width, int height, int orientation, int layout, bool,
                                            const std::uint8_t* pixels) {
            core_->setInputFromPixels(width, height, orientation, layout, pixels);
            drawFrame();
        });
    });
}

void GraphicsView::setFaceDetector(FaceDetector detector) {
    core_->executeBlock([this, detector = std::move(detector)]() mutable { faceDetector_ = std::move(detector); });
}

void GraphicsView::setFaceFeatures(std::vector<FaceFeature> faces) {
    core_->changed();
    core_->post([faces = std::move(faces)](MoxelGraphicsController& engine) { engine.setFaceFeatures(faces); });
}

// ---- Drawing ----

void GraphicsView::beginIgnoringUpdates() {
    core_->executeBlock([this] { ignoringUpdates_ = true; });
}

void GraphicsView::endIgnoringUpdates() {
    core_->executeBlock([this] { ignoringUpdates_ = false; });
}

void GraphicsView::drawView() {
    core_->executeBlock([this] { drawFrame(); });
}

void GraphicsView::drawFrame() {
    // While a video is re-rendered the engine's output goes to the movie writer only.
    if (ignoringUpdates_ || videoRender_->isRecordingOffline()) return;
    if (willBeginRender_) willBeginRender_();
    HM::Graphics::IDevice* device = core_->device();
    if (device) device->finish();
    core_->ask([this](MoxelGraphicsController& engine) {
        // The background warm-up's draws wait while the user's frame is drawn.
        const platform::DrawGate::UserFrame userFrame;
        if (!lineBoil_->drawsSequences()) {
            engine.render();
        } else {
            lineBoil_->prepareSquiggle();
        }
    });
    if (capturingSnap_ && device) device->finish();
    if (didFinishRender_) didFinishRender_();
}

void GraphicsView::drawBlackImage() {
    core_->changed();
    // Waits: the black frame is on the drawable when this returns.
    core_->ask([](MoxelGraphicsController& engine) { engine.drawBlackImage(); });
}

void GraphicsView::setShowOriginal(bool show) {
    showOriginal_ = show;
    core_->changed();
    useCachedTextureState(show ? 3 : 1, [this, show] {
        core_->ask([show](MoxelGraphicsController& engine) {
            engine.setStyleMode(show ? StyleMode::None : StyleMode::Layers);
        });
        drawFrame();
    });
}

void GraphicsView::setCompareShowing(bool showing, double angle, media::Point point) {
    core_->changed();
    if (!showing) {
        core_->post([](MoxelGraphicsController& engine) { engine.setCompareShowing(false); });
        return;
    }
    const double w = frame_.width, h = frame_.height, x = point.x, y = point.y;
    double px = 0, py = 0;
    float a = 0;
    switch (foundation::ApplicationUtility::statusBarOrientation()) {
        case 4:  // landscape left
            px = y, py = x, a = 4.712389f - static_cast<float>(angle);
            break;
        case 2:  // portrait upside down
            px = w - x, py = y, a = -static_cast<float>(angle);
            break;
        case 1:  // portrait
            px = x, py = h - y, a = 3.1415927f - static_cast<float>(angle);
            break;
        default:
            px = w - y, py = h - x, a = 1.5707964f - static_cast<float>(angle);
            break;
    }
    const auto sx = static_cast<float>(px * contentScale_), sy = static_cast<float>(py * contentScale_);
    core_->post([sx, sy, a](MoxelGraphicsController& engine) {
        engine.setCompareShowing(true);
        engine.setCompareSplitPoint(sx, sy);
        engine.setCompareSplitAngle(a);
    });
}

void GraphicsView::startAnimation() {
    if (ticker_) return;
    ticker_ = clock_->makeTicker([this] { drawView(); });
    ticker_->start(animationFrameInterval_);
}

void GraphicsView::stopAnimation() {
    if (!ticker_) return;
    ticker_->stop();
    ticker_.reset();
}

void GraphicsView::setAnimationFrameInterval(int interval) {
    if (interval < 1) return;
    animationFrameInterval_ = interval;
    if (ticker_) {
        stopAnimation();
        startAnimation();
    }
}

// ---- Full-size renders ----

media::ImageRef GraphicsView::drawCurrentImageToImage(bool) {
    // Waits: the caller takes the pixels the renderer reads back.
    return core_->ask([](MoxelGraphicsController& engine) -> media::ImageRef {
        const platform::DrawGate::UserFrame userFrame;
        if (std::optional<RenderedImage> rendered = engine.drawCurrentImageToImage())
            return imageFromRendered(std::move(*rendered));
        return nullptr;
    });
}

media::ImageRef GraphicsView::renderImageAtItsSize(const std::shared_ptr<media::ImageData>& record) {
    media::ImageRef image;
    core_->processImageData(record, [&](int width, int height, int orientation, int layout, bool,
                                        const std::uint8_t* pixels) {
        if (!core_->hasEngine() || pixels == nullptr || width < 1 || height < 1) return;
        core_->setInputFromPixels(width, height, orientation, layout, pixels);
        image = core_->ask([](MoxelGraphicsController& engine) -> media::ImageRef {
            if (std::optional<RenderedImage> rendered = engine.drawCurrentImageToImage())
                return imageFromRendered(std::move(*rendered));
            return nullptr;
        });
    });
    return image;
}

FullSizeResult GraphicsView::drawImageDataToImage(const std::shared_ptr<media::ImageData>& record,
                                                   const media::ImageRef& restore) {
    if (std::shared_ptr<media::VideoAsset> asset = videoAssetOf(record))
        return videoRender_->drawVideoToImage(asset, restore);
    FullSizeResult result;
    core_->changed();
    result.image = renderImageAtItsSize(record);
    if (result.image && carriesLivePhoto(record)) videoRender_->attachLivePhotoEditing(record, result, restore);
    if (restore) restoreImageWithImage(restore);
    if (!result.image) result.error = "the picture could not be rendered";
    return result;
}

FullSizeResult GraphicsView::drawImageToImage(const media::ImageRef& image, const media::ImageRef& restore) {
    return drawImageDataToImage(image ? media::UIImageData::imageDataWithUIImage(image) : nullptr, restore);
}

// ---- Application state ----

void GraphicsView::applicationWillResignActive() {
    if (ticker_) {
        wasAnimatingWhenResigningActive_ = true;
        stopAnimation();
    }
    // The GPU's work is finished on the renderer queue, after what is queued there, without
    // waiting: a window hidden or closed while a look's programs compile (many seconds on a busy
    // machine) must not freeze the screens meanwhile.
    core_->executeBlock([core = core_.get()] {
        if (HM::Graphics::IDevice* device = core->device()) device->finish();
    });
}

void GraphicsView::applicationDidEnterBackground() {
    core_->changed();
    // The engine's resources are given back on the renderer queue, in order and without waiting
    // (as above); the blocks queued before it run first, and shutting down runs it too.
    core_->executeBlock([this] {
        lineBoil_->squiggleCacheShouldUpdate();  // inline: this is the renderer queue
        core_->ask([](MoxelGraphicsController& engine) { engine.releaseResources(); });
        if (HM::Graphics::IDevice* device = core_->device()) device->finish();
    });
}

void GraphicsView::applicationDidBecomeActive() {
    if (!wasAnimatingWhenResigningActive_) return;
    wasAnimatingWhenResigningActive_ = false;
    startAnimation();
}

}  // namespace render_view
