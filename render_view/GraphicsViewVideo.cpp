// The render view's stored-video playback: the asset set-up with the transcode of oversized
// videos, play and stop, and the hand-over of each paced frame to the engine.
#include <algorithm>
#include <cmath>

#include "engine/MoxelGraphicsController.h"
#include "foundation/DispatchUtility.h"
#include "media/ImageEffects.h"
#include "media/ImageGeometry.h"
#include "media/LivePhoto.h"
#include "parameters/AdjustmentAnimation.h"
#include "render_view/GraphicsView.h"

namespace render_view {

namespace {

// Videos with more pixels than this are brought down to 1920 x 1080 before they play.
constexpr double kLargestVideoPixels = 1920.0 * 1080.0;
// The still of a video is its first frame fitted into the content preview size.
constexpr double kContentPreviewSize = 1280.0;

}  // namespace

VideoAssetController& GraphicsView::videoAssetController() {
    if (!videoController_) {
        videoController_ = std::make_unique<VideoAssetController>(clock_);
        videoController_->setTarget([this](const media::DecodedFrame& frame) { setImageForAsset(frame); });
    }
    return *videoController_;
}

void GraphicsView::setVideoSoundPlayer(std::shared_ptr<VideoSoundPlayer> player) {
    videoAssetController().setSoundPlayer(std::move(player));
}

bool GraphicsView::videoAssetIsEqual(const std::shared_ptr<media::VideoAsset>& asset) const {
    if (asset && videoAssetIdentifier_) return asset.get() == videoAssetIdentifier_;
    return asset == videoAsset_;
}

std::optional<media::ExportPreset> GraphicsView::videoAssetExportDefaultPreset(const media::VideoAsset& asset) {
    const media::Size size = asset.pixelVideoDimensions();
    if (size.width * size.height > kLargestVideoPixels) return media::kExportPreset1920x1080;
    return std::nullopt;
}

std::shared_ptr<media::VideoAsset> GraphicsView::exportVideoAssetWithDefaultPresetIfApplicable(
    std::shared_ptr<media::VideoAsset> asset) {
    if (!asset) return asset;
    const std::optional<media::ExportPreset> preset = videoAssetExportDefaultPreset(*asset);
    if (!preset) return asset;
    if (videoExportObserver_) videoExportObserver_(VideoExportEvent::Begin, 0.0);
    // The transcode runs on a thread of its own; this thread waits with the main queue turning, so
    // the progress reaches the display.
    auto waiter = foundation::DispatchUtility::createWaitingForEventCompletion();
    auto result = std::make_shared<media::TranscodeResult>();
    std::weak_ptr<Life> life = life_;
    videoExport_ = media::VideoAssetExportController::exportAsset(
        asset, *preset,
        [waiter, result](const media::TranscodeResult& r) {
            *result = r;
            waiter->signalEventCompletion();
        },
        [this, life](float progress) {
            if (!life.lock()) return;
            onMain([this, progress] {
                if (videoExportObserver_) videoExportObserver_(VideoExportEvent::Progress, progress);
            });
        });
    waiter->waitForEventCompletion(true);
    if (videoExportObserver_) videoExportObserver_(VideoExportEvent::Finish, 1.0);
    return result->ok() && result->asset ? result->asset : asset;
}

void GraphicsView::setVideoAsset(std::shared_ptr<media::VideoAsset> asset) {
    if (videoAssetIsEqual(asset)) return;
    VideoAssetController& controller = videoAssetController();
    // The new picture is in the engine already: the old video goes first, so that stopping its
    // playback neither rewinds it into the engine nor restores its first frame over the picture.
    controller.setAsset(nullptr);
    videoAsset_ = nullptr;
    stopVideoAsset();
    videoAssetPostExportDimensions_ = {};
    videoExport_.reset();
    media::VideoAssetExportController::clearLastExport();
    videoAssetIdentifier_ = asset.get();
    if (asset) {
        std::shared_ptr<media::VideoAsset> played = exportVideoAssetWithDefaultPresetIfApplicable(asset);
        videoAsset_ = played;
        controller.setAsset(played);  // prepares the first pass at once
        videoAssetPostExportDimensions_ = controller.videoDimensions();
    }
    if (videoPlaybackObserver_) videoPlaybackObserver_();
}

void GraphicsView::playVideoAsset() {
    if (playingVideoAsset_ || !videoAsset_) return;
    playingVideoAsset_ = true;
    if (videoPlaybackObserver_) videoPlaybackObserver_();
    VideoAssetController& controller = videoAssetController();
    controller.setFinishedBlock([this](bool) { stopVideoAsset(); });
    startAnimation();
    controller.start(0);
    // A video that cannot be read never starts: the view does not stay in a playing state with
    // nothing playing, the button comes back at once.
    if (!controller.isActive()) stopVideoAsset();
}

void GraphicsView::stopVideoAsset() {
    if (!playingVideoAsset_) return;
    VideoAssetController& controller = videoAssetController();
    controller.setFinishedBlock(nullptr);
    controller.stop();
    stopAnimation();
    playingVideoAsset_ = false;
    if (videoPlaybackObserver_) videoPlaybackObserver_();
    restoreVideoAssetImage();
}

void GraphicsView::videoTapped() { stopVideoAsset(); }

void GraphicsView::seekVideoAsset(double fraction) {
    if (playingVideoAsset_) videoAssetController().seekToRelativeTime(fraction);
}

media::ImageRef GraphicsView::restoredVideoAssetImage() const {
    if (!videoAsset_) return nullptr;
    // Decoded straight to the preview's size: a frame of a large video is never copied out whole.
    auto source = media::VideoSource::open(videoAsset_->url(), nullptr, static_cast<int>(kContentPreviewSize),
                                           static_cast<int>(kContentPreviewSize));
    if (!source) return nullptr;
    media::DecodedFrame first;
    if (source->read(first) != media::VideoSource::Read::Frame) return nullptr;
    const media::DecodedFrame upright = media::applyQuarterTurn(first, source->info().preferredTransform);
    media::ImageRef image = media::Image::create(media::bitmapFromFrame(upright));
    if (image && (upright.width > kContentPreviewSize || upright.height > kContentPreviewSize))
        image = media::resizedImageWithContentMode(*image, 1, {kContentPreviewSize, kContentPreviewSize},
                                                   media::InterpolationQuality::Default);
    return image;
}

void GraphicsView::restoreVideoAssetImage() {
    if (media::ImageRef image = restoredVideoAssetImage()) restoreImageWithImage(image);
}

void GraphicsView::setImageForAsset(const media::DecodedFrame& frame) {
    // Frames handed over while no video plays (the preparation of a new video) change nothing.
    if (!playingVideoAsset_) return;
    VideoAssetController& controller = videoAssetController();
    const bool active = controller.isActive();
    const int o = controller.imageOrientation();
    const int w = frame.width, h = frame.height;
    if (w < 1 || h < 1 || frame.pixels.size() < frame.bytesPerRow * static_cast<std::size_t>(h)) return;
    // The crop is the coded size of the track centred in the decoded frame, kept inside it.
    const media::Size dims = controller.videoDimensions();
    const int vw = std::clamp(static_cast<int>(dims.width), 1, w);
    const int vh = std::clamp(static_cast<int>(dims.height), 1, h);
    const int cx = (w - vw) / 2, cy = (h - vh) / 2;
    const double seconds = media::videoFrameSeconds(frame);
    const double rate = squiggleHasAnimation() ? squiggleFramerate() : 0.0;
    const unsigned count = std::max(squiggleFrameCount(), 1u);
    changed();
    bool taken = false;
    executeBlockAndWaitForCompletion([&] {
        if (!engine_) return;
        // The ticker has not drawn the previous frame yet: this one is dropped.
        if (active && engine_->needsRender() && engine_->hasInputPicture()) return;
        if (!engine_->setInputPixels(frame.time, static_cast<int>(frame.bytesPerRow / 4), h, vw, vh, cx, cy, vw, vh, o,
                                     1, frame.pixels.data()))
            return;
        taken = true;
        {
            std::lock_guard lock(imageMutex_);
            currentImageSize_ = {static_cast<double>(vw), static_cast<double>(vh)};
            currentImageOrientation_ = (w < h ? 0 : 2) + (o == 1 || o == 3 ? 1 : 0);
        }
        // The lines take a line-boil step at most once per line-boil period of the video's own
        // time, whatever its frame rate; each step moves on to the next frame of the boil, so the
        // lines keep boiling while the video plays.
        if (seconds == 0.0) lineBoilClock_.reset();
        if (lineBoilClock_.step(seconds, rate)) {
            videoSquiggleFrame_ = seconds == 0.0 ? 0u : (videoSquiggleFrame_ + 1) % count;
            engine_->setSquiggleFrameNumber(static_cast<int>(videoSquiggleFrame_));
        }
    });
    // Before the pass is active (its first frame) nothing ticks yet: draw at once.
    if (taken && !active) drawView();
}

}  // namespace render_view

namespace render_view {

VideoAssetOutputController& GraphicsView::videoAssetOutputController() {
    if (!videoOutputController_) videoOutputController_ = std::make_unique<VideoAssetOutputController>(*this);
    return *videoOutputController_;
}

bool GraphicsView::beginVideoAssetRecording() {
    bool began = false;
    changed();
    executeBlockAndWaitForCompletion([&] {
        if (!engine_) return;
        began = engine_->beginVideoAssetRecording();
        offlineLineBoilClock_.reset();
        offlineSquiggleFrame_ = 0;
    });
    if (began) offlineRecording_ = true;
    return began;
}

bool GraphicsView::endVideoAssetRecording() {
    bool ended = false;
    changed();
    executeBlockAndWaitForCompletion([&] {
        if (engine_) ended = engine_->endVideoAssetRecording();
    });
    offlineRecording_ = false;
    return ended;
}

bool GraphicsView::renderForVideoAssetRecording(const media::DecodedFrame* frame, int outputWidth, int outputHeight,
                                                int scaledWidth, int scaledHeight, int orientationCode,
                                                void* destination, std::size_t destinationBytesPerRow,
                                                MediaTime* destinationTime) {
    int bufferWidth = 0, bufferHeight = 0, cropWidth = 0, cropHeight = 0, cropX = 0, cropY = 0;
    const std::uint8_t* pixels = nullptr;
    MediaTime time{-1, 60, true};
    if (frame != nullptr && frame->width > 0 && frame->height > 0 &&
        frame->pixels.size() >= frame->bytesPerRow * static_cast<std::size_t>(frame->height)) {
        bufferWidth = static_cast<int>(frame->bytesPerRow / 4);
        bufferHeight = frame->height;
        // The output size centred in the frame, kept inside it.
        cropWidth = std::clamp(outputWidth, 1, frame->width);
        cropHeight = std::clamp(outputHeight, 1, frame->height);
        cropX = (frame->width - cropWidth) / 2;
        cropY = (frame->height - cropHeight) / 2;
        pixels = frame->pixels.data();
        time = frame->time;
    }
    const double seconds = pixels ? media::mediaTimeSeconds(time) : -1.0;
    const double rate = squiggleHasAnimation() ? squiggleFramerate() : 0.0;
    const unsigned count = std::max(squiggleFrameCount(), 1u);
    const ReadBackContext context{scaledWidth, scaledHeight, destinationBytesPerRow};
    bool written = false;
    executeBlockAndWaitForCompletion([&] {
        if (!engine_) return;
        if (pixels) {
            // The same line-boil pacing as playback, on a clock of its own.
            if (seconds == 0.0) offlineLineBoilClock_.reset();
            if (offlineLineBoilClock_.step(seconds, rate)) {
                offlineSquiggleFrame_ = seconds == 0.0 ? 0u : (offlineSquiggleFrame_ + 1) % count;
                engine_->setSquiggleFrameNumber(static_cast<int>(offlineSquiggleFrame_));
            }
        }
        written = engine_->renderForVideoAssetRecording(
            time, bufferWidth, bufferHeight, cropWidth, cropHeight, cropX, cropY, pixels ? cropWidth : 0,
            pixels ? cropHeight : 0, scaledWidth, scaledHeight, 0, static_cast<unsigned>(std::max(orientationCode, 0)),
            1, pixels, destination, &context, destinationTime);
    });
    return written;
}

void GraphicsView::processVideoAsset(std::shared_ptr<media::VideoAsset> asset, media::Size outputSize,
                                     std::optional<std::vector<media::MovieMetadataItem>> metadata,
                                     VideoRenderCompletion completion, std::function<void(double)> progress) {
    if (processingVideoAsset_) {
        // One run at a time: the second request is answered at once so no caller waits forever.
        if (completion)
            platform::dispatch::mainQueue().async([completion] {
                completion({std::nullopt, false, "a video is being rendered already"});
            });
        return;
    }
    videoAssetController();
    VideoAssetOutputController& output = videoAssetOutputController();
    processingVideoAsset_ = true;
    output.setProgressBlock(std::move(progress));
    std::weak_ptr<Life> life = life_;
    output.setCompletion([this, life, completion = std::move(completion)](const VideoRenderResult& result) {
        // The writer's last request is still under way here: what follows runs from the main queue.
        platform::dispatch::mainQueue().async([this, life, completion, result] {
            if (!life.lock()) {
                if (completion) completion(result);
                return;
            }
            processingVideoAsset_ = false;
            videoAssetOutputController().setAsset(nullptr);
            if (completion) completion(result);
            restoreVideoAssetImage();
        });
    });
    stopVideoAsset();
    output.setAsset(std::move(asset));
    output.setScaledOutputSize(outputSize);
    output.startWithMetadata(std::move(metadata));
}

void GraphicsView::processVideoAssetWithCompletion(VideoRenderCompletion completion,
                                                   std::function<void(double)> progress) {
    processVideoAsset(videoAsset_, videoAssetPostExportDimensions_, std::nullopt, std::move(completion),
                      std::move(progress));
}

void GraphicsView::cancelVideoAssetProcessing() {
    if (processingVideoAsset_) videoAssetOutputController().cancel();
}

}  // namespace render_view

// ---- The full-size render of pictures that carry a video or a Live Photo ----

namespace render_view {

namespace {

media::ImageRef blackPixel() {
    const media::Color black{0, 0, 0, 1};
    if (media::ImageRef image = media::imageWithColor(&black, {1, 1})) return image;
    auto bitmap = std::make_shared<media::Bitmap>();
    bitmap->width = bitmap->height = 1;
    bitmap->bytesPerRow = 4;
    bitmap->format = {8, 32, media::AlphaInfo::NoneSkipFirst, media::ByteOrder::Little32, false};
    bitmap->data = {0, 0, 0, 255};
    return media::Image::create(bitmap);
}

// A picture of its own over the same bitmap, scale and orientation (its associated objects apart).
media::ImageRef ownCopy(const media::ImageRef& image) {
    if (!image) return nullptr;
    return media::Image::create(image->bitmap(), image->scale(), image->imageOrientation());
}

void onMainThread(const std::function<void()>& block) {
    if (platform::dispatch::isMainThread()) block();
    else platform::dispatch::mainQueue().sync(block);
}

}  // namespace

FullSizeResult GraphicsView::drawVideoToImage(const std::shared_ptr<media::VideoAsset>& asset,
                                              const media::ImageRef& restore) {
    stopVideoAsset();
    if (restore) restoreImageWithImage(restore);
    FullSizeResult result{blackPixel(), ""};
    // The view's own video is re-rendered as it plays (transcoded, at its played size).
    const bool own = videoAssetIsEqual(asset);
    std::shared_ptr<media::VideoAsset> source = own && videoAsset_ ? videoAsset_ : asset;
    const media::Size size = own ? videoAssetPostExportDimensions_ : media::Size{};
    if (videoRenderObserver_) videoRenderObserver_(VideoExportEvent::Begin, 0.0);
    auto waiter = foundation::DispatchUtility::createWaitingForEventCompletion();
    bool cancelled = false;
    media::ImageRef placeholder = result.image;
    std::string error;
    processVideoAsset(
        source, size, std::nullopt,
        [&, waiter](const VideoRenderResult& r) {
            cancelled = r.cancelled;
            error = r.error;
            if (r.movie) {
                if (media::VideoAssetRef movie = media::VideoAsset::open(*r.movie))
                    media::setAssociatedVideoAsset(*placeholder, movie);
                else
                    error = "the new movie cannot be read";
            }
            waiter->signalEventCompletion();
        },
        [this](double progress) {
            if (videoRenderObserver_) videoRenderObserver_(VideoExportEvent::Progress, progress);
        });
    // The main queue keeps turning: the writer's requests come through it.
    waiter->waitForEventCompletion(true);
    if (videoRenderObserver_) videoRenderObserver_(VideoExportEvent::Finish, 1.0);
    if (restore) restoreImageWithImage(restore);
    if (cancelled) return {nullptr, "cancelled"};
    result.error = error;
    return result;
}

void GraphicsView::attachLivePhotoEditing(const std::shared_ptr<media::ImageData>& record, FullSizeResult& result,
                                          const media::ImageRef& restore) {
    std::shared_ptr<media::LivePhotoContext> context =
        std::dynamic_pointer_cast<media::LivePhotoContext>(record->associatedObject());
    if (!context) {
        if (auto live = std::dynamic_pointer_cast<media::LivePhoto>(record->associatedObject()))
            media::LivePhotoContext::livePhotoContextWithLivePhoto(
                live, {}, [&](std::shared_ptr<media::LivePhotoContext> made, const std::string&) { context = made; });
    }
    if (!context) return;
    const media::ImageRef restoreCopy = ownCopy(restore);
    const media::ImageRef still = ownCopy(result.image);
    std::weak_ptr<Life> life = life_;
    auto editing = [this, life, still](const media::LivePhotoFrame& frame, MediaTime duration, MediaTime stillTime,
                                       std::string* error) -> std::optional<media::CIImage> {
        media::ImageRef image;
        onMainThread([&] {
            if (!life.lock()) return;
            if (frame.type == 0) {
                image = still;
            } else if (frame.type == 1 && frame.image.image) {
                // The frame becomes the engine's input and is rendered at its own size.
                processImageData(media::UIImageData::imageDataWithUIImage(frame.image.image),
                                 [&](int width, int height, int orientation, int layout, bool,
                                     const std::uint8_t* pixels) {
                                     if (!engine_ || pixels == nullptr || width < 1 || height < 1) return;
                                     setInputFromPixels(width, height, orientation, layout, pixels);
                                     if (std::optional<RenderedImage> rendered = engine_->drawCurrentImageToImage())
                                         image = imageFromRendered(std::move(*rendered));
                                 });
            }
            if (!(frame.time == stillTime) && media::mediaTimeSeconds(duration) > 0 && videoRenderObserver_) {
                const double progress = media::mediaTimeSeconds(frame.time) / media::mediaTimeSeconds(duration);
                platform::dispatch::mainQueue().async([this, life, progress] {
                    if (life.lock() && videoRenderObserver_) videoRenderObserver_(VideoExportEvent::Progress, progress);
                });
            }
        });
        if (!image) {
            if (error) *error = "the frame could not be rendered";
            return std::nullopt;
        }
        return media::CIImage{image, {0, 0, double(image->pixelWidth()), double(image->pixelHeight())}, nullptr};
    };
    auto exporting = [this, life](media::VideoAssetRef movie, const std::vector<media::MovieMetadataItem>& metadata,
                                  media::LivePhotoContext::ExportDone done) {
        onMainThread([&] {
            if (!life.lock()) {
                done(nullptr);
                return;
            }
            processVideoAsset(
                movie, {}, metadata,
                [done](const VideoRenderResult& r) {
                    done(r.movie && !r.cancelled ? media::VideoAsset::open(*r.movie) : nullptr);
                },
                [this](double progress) {
                    if (videoRenderObserver_) videoRenderObserver_(VideoExportEvent::Progress, progress);
                });
        });
    };
    auto start = [this, life] {
        if (life.lock() && videoRenderObserver_) videoRenderObserver_(VideoExportEvent::Begin, 0.0);
    };
    auto completion = [this, life, restoreCopy](bool) {
        if (!life.lock()) return;
        if (restoreCopy) restoreImageWithImage(restoreCopy);
        if (videoRenderObserver_) videoRenderObserver_(VideoExportEvent::Finish, 1.0);
    };
    std::shared_ptr<media::LivePhotoContext> edited = media::LivePhotoContext::livePhotoContextWithEditingBlock(
        editing, exporting, start, completion, *context);
    result.image = still;
    result.image->setAssociatedObject(edited);
}

}  // namespace render_view
