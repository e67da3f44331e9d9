#include "render_view/VideoAssetController.h"

#include <algorithm>
#include <cmath>

namespace render_view {

namespace {
// How many frames one refresh may look at while dropping (a bound on the work of one refresh).
constexpr int kMostFramesPerRefresh = 120;
}  // namespace

VideoAssetController::VideoAssetController(std::shared_ptr<FrameClock> clock) : clock_(std::move(clock)) {}

VideoAssetController::~VideoAssetController() {
    finished_ = nullptr;
    releaseAssets();
}

void VideoAssetController::setAsset(media::VideoAssetRef asset) {
    releaseAssets();
    active_ = false;
    asset_ = std::move(asset);
    prepareForPlayback(0);
}

bool VideoAssetController::isLandscape() const {
    const bool upright = orientation_ == 0 || orientation_ == 1 || orientation_ == 4 || orientation_ == 5;
    return upright != (bufferDimensions_.width < bufferDimensions_.height);
}

void VideoAssetController::releaseAssets() {
    if (ticker_) ticker_->stop();
    ticker_.reset();
    if (reader_ && sound_ && soundStarted_) sound_->stop();
    soundStarted_ = false;
    reader_.reset();
    lastSample_.reset();
    readerEnded_ = false;
}

void VideoAssetController::hand(const media::DecodedFrame& frame) {
    if (target_) target_(frame);
}

void VideoAssetController::prepareForPlayback(double seconds) {
    releaseAssets();
    error_.clear();
    videoDimensions_ = {};
    if (!asset_) return;
    reader_ = media::VideoSource::open(asset_->url(), &error_, kEngineVideoWidth, kEngineVideoHeight);
    if (!reader_) return;
    const media::VideoSourceInfo& info = reader_->info();
    orientation_ = info.orientation;
    playbackFrameRate_ = asset_->defaultPreviewFramerate();
    videoDimensions_ = {static_cast<double>(info.width), static_cast<double>(info.height)};
    playbackStartTime_ = seconds > 0 ? seconds : 0;
    if (playbackStartTime_ > 0) reader_->seek(playbackStartTime_);
    media::DecodedFrame first;
    const media::VideoSource::Read r = reader_->read(first);
    if (r == media::VideoSource::Read::Frame) {
        bufferDimensions_ = {static_cast<double>(first.width), static_cast<double>(first.height)};
        hand(first);
    } else {
        readerEnded_ = true;
        if (r == media::VideoSource::Read::Failed) error_ = reader_->error();
    }
}

void VideoAssetController::start(double seconds) {
    if (!asset_) {
        active_ = false;
        return;
    }
    prepareForPlayback(seconds);
    if (!reader_ || !error_.empty()) {
        active_ = false;
        return;
    }
    const double now = clock_->now();
    if (seconds > 0) {
        lastVideoTime_ = seconds;
        videoPlayStartTime_ = now - seconds;
    } else {
        // 60 s, so that the first frame counts as a jump backwards and is shown.
        lastVideoTime_ = 60;
        videoPlayStartTime_ = now;
    }
    playbackFrameRate_ = asset_->defaultPreviewFramerate();
    ticker_ = clock_->makeTicker([this] { nextSampleBuffer(); });
    ticker_->start(1);
    active_ = true;
}

void VideoAssetController::nextSampleBuffer() {
    if (!reader_ || readerEnded_) {
        // The video is exhausted (or failed): end the pass once. The ticker is kept alive until this
        // call returns, since the finished block may end the pass from inside its own tick.
        std::unique_ptr<FrameTicker> ending = std::move(ticker_);
        if (ending) ending->stop();
        if (finished_) {
            auto block = finished_;
            block(false);
        }
        return;
    }
    // Frames that come too close to the last one shown, or too late, are dropped and the next is
    // looked at in the same refresh, so a slow refresh or a stall never leaves playback behind; at
    // most one frame is shown per refresh.
    for (int looked = 0; looked < kMostFramesPerRefresh; ++looked) {
        if (!lastSample_) {
            media::DecodedFrame frame;
            const media::VideoSource::Read r = reader_->read(frame);
            if (r != media::VideoSource::Read::Frame) {
                readerEnded_ = true;  // the next refresh reports the end
                if (r == media::VideoSource::Read::Failed) error_ = reader_->error();
                return;
            }
            lastSample_ = std::move(frame);
        }
        const double p = media::videoFrameSeconds(*lastSample_);
        const double e = clock_->now() - videoPlayStartTime_;
        if (p > e) return;  // not due yet: kept for a later refresh
        const double d = p - lastVideoTime_;
        if ((d < 0 || d > 1.0 / (playbackFrameRate_ + 1.0)) && e - p <= 0.1) {
            lastVideoTime_ = p;
            const media::DecodedFrame frame = std::move(*lastSample_);
            lastSample_.reset();
            hand(frame);
            startAudio();
            return;
        }
        lastSample_.reset();
    }
}

void VideoAssetController::startAudio() {
    if (soundStarted_ || !sound_ || !reader_ || !reader_->info().hasAudio) return;
    soundStarted_ = true;
    sound_->play(asset_->url(), playbackStartTime_);
}

void VideoAssetController::stop() {
    if (!active_) return;
    active_ = false;
    prepareForPlayback(0);
    if (finished_) {
        auto block = finished_;
        block(true);
    }
}

void VideoAssetController::seekToRelativeTime(double fraction) {
    if (!asset_ || !active_ || !std::isfinite(fraction)) return;
    const double duration = asset_->facts().duration;
    start(std::clamp(fraction, 0.0, 1.0) * duration);
}

}  // namespace render_view
