#include "render_view/VideoAssetOutputController.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "media/FileUtility.h"
#include "media/QuickTimeBoxes.h"
#include "render_view/GraphicsView.h"
#include "render_view/VideoAssetController.h"

namespace render_view {

namespace fs = std::filesystem;

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

VideoAssetOutputController::VideoAssetOutputController(GraphicsView& view, platform::dispatch::Queue* delegateQueue)
    : view_(view), delegateQueue_(delegateQueue) {}

VideoAssetOutputController::~VideoAssetOutputController() {
    completion_ = nullptr;
    progressBlock_ = nullptr;
    if (recorder_) recorder_->stop();
    recorder_.reset();
    endRecording();
}

void VideoAssetOutputController::endRecording() {
    if (!recording_) return;
    recording_ = false;
    view_.endVideoAssetRecording();
}

void VideoAssetOutputController::complete(VideoRenderResult result) {
    running_ = false;
    endRecording();
    reader_.reset();
    if (completion_) {
        auto block = completion_;
        block(result);
    }
}

void VideoAssetOutputController::startWithMetadata(std::optional<std::vector<media::MovieMetadataItem>> metadata) {
    progress_ = 0;
    startTime_.reset();
    cancelled_ = false;
    hasAudioTrack_ = false;
    failure_.clear();
    running_ = true;
    if (!asset_) return complete({std::nullopt, false, "no video to render"});
    std::string error;
    reader_ = media::VideoSource::open(asset_->url(), &error, kEngineVideoWidth, kEngineVideoHeight);
    if (!reader_) return complete({std::nullopt, false, error});
    const media::VideoSourceInfo& info = reader_->info();
    hasAudioTrack_ = info.hasAudio && reader_->soundFormat() != nullptr;
    metadataTrack_.reset();
    nextMetadataSample_ = 0;
    if (std::optional<media::qt::MovieBoxInfo> boxes = media::qt::readMovieBoxInfo(asset_->url()))
        for (const media::qt::MovieTrackBoxes& track : boxes->tracks)
            if (track.sampleEntry == media::qt::fourcc("mebx") && !track.keys.empty() && !track.samples.empty()) {
                metadataTrack_ = media::qt::TimedMetadataTrack{track.timescale, track.keys, track.samples};
                break;
            }
    lastVideoTime_ = 60;
    moreVideoTrackSamples_ = true;
    duration_ = info.duration;
    outputWidth_ = info.width;
    outputHeight_ = info.height;
    scaledWidth_ = scaledOutputSize_.width > 0 ? static_cast<int>(scaledOutputSize_.width) : outputWidth_;
    scaledHeight_ = scaledOutputSize_.height > 0 ? static_cast<int>(scaledOutputSize_.height) : outputHeight_;
    // The engine draws the movie at its size: never beyond the size it works at.
    std::tie(scaledWidth_, scaledHeight_) =
        media::sizeWithinBox(scaledWidth_, scaledHeight_, kEngineVideoWidth, kEngineVideoHeight);
    outputFramerate_ = asset_->defaultOutputFramerate();
    recorder_ = std::make_unique<media::HMVideoRecorder>(this, std::nullopt, delegateQueue_);
    if (!view_.beginVideoAssetRecording()) return complete({std::nullopt, false, "the engine cannot record now"});
    recording_ = true;
    // The writer asks for the first frame inside its start.
    if (!recorder_->startWithFrameRate(static_cast<int>(outputFramerate_), 0.5, scaledWidth_, scaledHeight_,
                                       info.preferredTransform, std::move(metadata))) {
        std::string why = !failure_.empty() ? failure_ : recorder_->lastError();
        recorder_.reset();
        return complete({std::nullopt, cancelled_, cancelled_ ? "" : (why.empty() ? "the movie could not be started" : why)});
    }
}

void VideoAssetOutputController::cancel() {
    cancelled_ = true;
    if (recorder_) recorder_->cancel();
}

void VideoAssetOutputController::getVideoFrame(media::VideoRecorderFrameRecord& record) {
    if (cancelled_) {
        if (recorder_) recorder_->cancel();
        return;
    }
    if (!reader_) return;
    media::DecodedFrame frame;
    while (moreVideoTrackSamples_) {
        const media::VideoSource::Read r = reader_->read(frame);
        if (r == media::VideoSource::Read::Failed) {
            // A source that breaks off fails the run: the video track ends here.
            failure_ = reader_->error();
            moreVideoTrackSamples_ = false;
            return;
        }
        if (r == media::VideoSource::Read::End) break;
        const double p = media::videoFrameSeconds(frame);
        const double d = p - lastVideoTime_;
        if (d >= 0 && d < 1.0 / (outputFramerate_ + 1.0)) {
            // Above the output frame rate: consumed without an output frame.
            record.hasFrame = true;
            record.skip = true;
            return;
        }
        lastVideoTime_ = p;
        record.hasFrame = view_.renderForVideoAssetRecording(&frame, outputWidth_, outputHeight_, scaledWidth_,
                                                            scaledHeight_, reader_->info().orientation, record.pixels,
                                                            static_cast<std::size_t>(record.bytesPerRow), &record.time);
        record.skip = false;
        if (duration_ > 0) setProgress(std::min(p / duration_, 1.0));
        // The engine hands frames out two renders late: until it has one, feed it the next.
        if (!(record.time == MediaTime{-1, 60, true})) return;
    }
    // The source is exhausted: flush renders write the frames the engine still holds; the first
    // one that brings no new frame ends the movie.
    record.hasFrame = view_.renderForVideoAssetRecording(nullptr, 0, 0, scaledWidth_, scaledHeight_,
                                                        reader_->info().orientation, record.pixels,
                                                        static_cast<std::size_t>(record.bytesPerRow), &record.time);
    record.skip = false;
    setProgress(1);
    moreVideoTrackSamples_ = false;
}

std::shared_ptr<const media::PassThroughFormat> VideoAssetOutputController::audioFormat() {
    return reader_ ? reader_->soundFormat() : nullptr;
}

bool VideoAssetOutputController::getAudioSample(media::CompressedSample& sample) {
    if (cancelled_) {
        if (recorder_) recorder_->cancel();
        return false;
    }
    return reader_ && reader_->readSound(sample);
}

std::optional<media::qt::TimedMetadataTrack> VideoAssetOutputController::metadataFormat() {
    if (!metadataTrack_) return std::nullopt;
    return media::qt::TimedMetadataTrack{metadataTrack_->timescale, metadataTrack_->keys, {}};
}

bool VideoAssetOutputController::getMetadataSample(media::CompressedSample& sample) {
    if (cancelled_) {
        if (recorder_) recorder_->cancel();
        return false;
    }
    if (!metadataTrack_ || nextMetadataSample_ >= metadataTrack_->samples.size()) return false;
    const media::qt::TimedMetadataSample& stored = metadataTrack_->samples[nextMetadataSample_++];
    const std::int32_t timescale = std::max(metadataTrack_->timescale, 1);
    sample.time = MediaTime{stored.time, timescale, true};
    sample.duration = MediaTime{stored.duration, timescale, true};
    sample.data = stored.bytes;
    sample.keyFrame = true;
    return true;
}

void VideoAssetOutputController::willFinishRecording() { endRecording(); }

void VideoAssetOutputController::didFinishRecording(const fs::path& path) {
    VideoRenderResult result;
    result.cancelled = cancelled_;
    std::error_code ec;
    const bool exists = !path.empty() && fs::exists(path, ec);
    if (cancelled_ || !failure_.empty()) {
        // Nothing of a cancelled or broken run is kept.
        if (exists) media::HMFileUtility::markUniqueFilenameForDelete(path.string());
        result.error = cancelled_ ? "" : failure_;
    } else if (exists) {
        // The movie is moved out of the writer's name, which the writer gives back at its next
        // start or when it goes.
        const fs::path kept = media::HMFileUtility::temporaryFilename("QuilloraVideoRender.mov");
        fs::rename(path, kept, ec);
        if (ec) result.error = "the movie could not be kept: " + ec.message();
        else result.movie = kept;
    } else {
        result.error = recorder_ && !recorder_->lastError().empty() ? recorder_->lastError()
                                                                    : "the movie could not be written";
    }
    complete(std::move(result));
}

void VideoAssetOutputController::setProgress(double value) {
    progress_ = value;
    if (!startTime_) startTime_ = steadySeconds();
    if (progressBlock_) progressBlock_(value);
}

std::string VideoAssetOutputController::progressDescription() const {
    return progressDescription(progress_, startTime_ ? steadySeconds() - *startTime_ : 0.0, cancelled_);
}

std::string VideoAssetOutputController::progressDescription(double progress, double elapsed, bool cancelled) {
    if (cancelled) return "Cancelling...";
    if (progress == 0) return "Calculating...";
    const double remaining = (1.0 - progress) / progress * elapsed;
    const double clamped = std::clamp(remaining, -2.0e9, 2.0e9);
    const long s = static_cast<long>(clamped);
    const long hours = s / 3600, minutes = (s / 60) % 60, seconds = s % 60;
    char text[64];
    if (s >= -3599 && s <= 3599) {
        if (minutes == 0 && seconds == 0) return "Finishing...";
        std::snprintf(text, sizeof text, "%02li:%02li remaining", minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%02li:%02li:%02li remaining", hours, minutes, seconds);
    }
    return text;
}

}  // namespace render_view
