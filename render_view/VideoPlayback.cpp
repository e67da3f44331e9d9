#include "render_view/VideoPlayback.h"

#include <algorithm>
#include <cmath>

#include "engine/MoxelGraphicsController.h"
#include "foundation/DispatchUtility.h"
#include "media/ImageEffects.h"
#include "media/ImageGeometry.h"
#include "platform/dispatch/Queue.h"
#include "render_view/GraphicsView.h"

using engine::MoxelGraphicsController;

namespace render_view {

namespace {

// Videos with more pixels than this are brought down to 1920 x 1080 before they play.
constexpr double kLargestVideoPixels = 1920.0 * 1080.0;
// The still of a video is its first frame fitted into the content preview size.
constexpr double kContentPreviewSize = 1280.0;

}  // namespace

VideoPlayback::VideoPlayback(GraphicsView& view, std::shared_ptr<FrameClock> clock)
    : view_(view), controller_(std::move(clock)) {
    controller_.setTarget([this](const media::DecodedFrame& frame) { setImageForAsset(frame); });
}

VideoPlayback::~VideoPlayback() {
    detach();
    main_.close();
}

void VideoPlayback::detach() {
    controller_.setFinishedBlock(nullptr);
    controller_.setTarget(nullptr);
}

void VideoPlayback::setVideoSoundPlayer(std::shared_ptr<VideoSoundPlayer> player) {
    controller_.setSoundPlayer(std::move(player));
}

bool VideoPlayback::videoAssetIsEqual(const std::shared_ptr<media::VideoAsset>& asset) const {
    if (asset && videoAssetIdentifier_) return asset.get() == videoAssetIdentifier_;
    return asset == videoAsset_;
}

std::optional<media::ExportPreset> VideoPlayback::videoAssetExportDefaultPreset(const media::VideoAsset& asset) {
    const media::Size size = asset.pixelVideoDimensions();
    if (size.width * size.height > kLargestVideoPixels) return media::kExportPreset1920x1080;
    return std::nullopt;
}

std::shared_ptr<media::VideoAsset> VideoPlayback::exportVideoAssetWithDefaultPresetIfApplicable(
    std::shared_ptr<media::VideoAsset> asset) {
    if (!asset) return asset;
    const std::optional<media::ExportPreset> preset = videoAssetExportDefaultPreset(*asset);
    if (!preset) return asset;
    emit transcodeProgress(VideoProgressEvent::Begin, 0.0);
    // The transcode runs on a thread of its own; this thread waits with the main queue turning, so
    // the progress reaches the display.
    auto waiter = foundation::DispatchUtility::createWaitingForEventCompletion();
    auto result = std::make_shared<media::TranscodeResult>();
    videoExport_ = media::VideoAssetExportController::exportAsset(
        asset, *preset,
        [waiter, result](const media::TranscodeResult& r) {
            *result = r;
            waiter->signalEventCompletion();
        },
        [this, life = main_.token()](float progress) {
            // The transcode's thread: only the token is read here.
            platform::dispatch::mainQueue().async([this, life, progress] {
                if (life.lock()) emit transcodeProgress(VideoProgressEvent::Progress, progress);
            });
        });
    waiter->waitForEventCompletion(true);
    emit transcodeProgress(VideoProgressEvent::Finish, 1.0);
    return result->ok() && result->asset ? result->asset : asset;
}

void VideoPlayback::setVideoAsset(std::shared_ptr<media::VideoAsset> asset) {
    if (videoAssetIsEqual(asset)) return;
    // The new picture is in the engine already: the old video goes first, so that stopping its
    // playback neither rewinds it into the engine nor restores its first frame over the picture.
    controller_.setAsset(nullptr);
    videoAsset_ = nullptr;
    stopVideoAsset();
    videoAssetPostExportDimensions_ = {};
    videoExport_.reset();
    media::VideoAssetExportController::clearLastExport();
    videoAssetIdentifier_ = asset.get();
    if (asset) {
        std::shared_ptr<media::VideoAsset> played = exportVideoAssetWithDefaultPresetIfApplicable(asset);
        videoAsset_ = played;
        controller_.setAsset(played);  // prepares the first pass at once
        videoAssetPostExportDimensions_ = controller_.videoDimensions();
    }
    emit playbackChanged();
}

void VideoPlayback::playVideoAsset() {
    if (playingVideoAsset_ || !videoAsset_) return;
    playingVideoAsset_ = true;
    emit playbackChanged();
    controller_.setFinishedBlock([this](bool) { stopVideoAsset(); });
    view_.startAnimation();
    controller_.start(0);
    // A video that cannot be read never starts: the view does not stay in a playing state with
    // nothing playing, the button comes back at once.
    if (!controller_.isActive()) stopVideoAsset();
}

void VideoPlayback::stopVideoAsset() {
    if (!playingVideoAsset_) return;
    controller_.setFinishedBlock(nullptr);
    controller_.stop();
    view_.stopAnimation();
    playingVideoAsset_ = false;
    emit playbackChanged();
    restoreVideoAssetImage();
}

void VideoPlayback::seekVideoAsset(double fraction) {
    if (playingVideoAsset_) controller_.seekToRelativeTime(fraction);
}

media::ImageRef VideoPlayback::restoredVideoAssetImage() const {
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

void VideoPlayback::restoreVideoAssetImage() {
    if (media::ImageRef image = restoredVideoAssetImage()) view_.restoreImageWithImage(image);
}

void VideoPlayback::setImageForAsset(const media::DecodedFrame& frame) {
    // Frames handed over while no video plays (the preparation of a new video) change nothing.
    if (!playingVideoAsset_) return;
    const bool active = controller_.isActive();
    const int o = controller_.imageOrientation();
    const int w = frame.width, h = frame.height;
    if (w < 1 || h < 1 || frame.pixels.size() < frame.bytesPerRow * static_cast<std::size_t>(h)) return;
    // The crop is the coded size of the track centred in the decoded frame, kept inside it.
    const media::Size dims = controller_.videoDimensions();
    const int vw = std::clamp(static_cast<int>(dims.width), 1, w);
    const int vh = std::clamp(static_cast<int>(dims.height), 1, h);
    const int cx = (w - vw) / 2, cy = (h - vh) / 2;
    const double seconds = media::videoFrameSeconds(frame);
    LineBoilSequence& boil = view_.lineBoil();
    const double rate = boil.stepRate();
    RendererCore& core = view_.renderer();
    core.changed();
    bool taken = false;
    // Waits: the decoded frame's pixels are the caller's and are taken during this call only.
    core.ask([&](MoxelGraphicsController& engine) {
        // The ticker has not drawn the previous frame yet: this one is dropped.
        if (active && engine.needsRender() && engine.hasInputPicture()) return;
        if (!engine.setInputPixels({.time = frame.time,
                                     .bufferWidth = static_cast<int>(frame.bytesPerRow / 4),
                                     .bufferHeight = h,
                                     .cropX = cx,
                                     .cropY = cy,
                                     .cropWidth = vw,
                                     .cropHeight = vh,
                                     .outputWidth = vw,
                                     .outputHeight = vh,
                                     .orientation = o,
                                     .pixelLayout = 1,
                                     .pixels = frame.pixels.data()}))
            return;
        taken = true;
        core.recordInput({static_cast<double>(vw), static_cast<double>(vh)}, (w < h ? 0 : 2) + (o == 1 || o == 3 ? 1 : 0));
        // The lines take a line-boil step at most once per line-boil period of the video's own
        // time, whatever its frame rate; the step stays on frame 0, so the lines move with the
        // video's picture and do not boil over it.
        if (boil.streamedLineBoil().step(seconds, rate)) engine.setSquiggleFrameNumber(StreamedLineBoil::kFrameNumber);
    });
    // Before the pass is active (its first frame) nothing ticks yet: draw at once.
    if (taken && !active) view_.drawView();
}

}  // namespace render_view
