/*
 * Re-renders a stored video through the engine into a new movie, and builds on that the full-size
 * output of pictures that carry a video or a Live Photo. A run is pulled by the writer:
 * startWithMetadata opens the source, puts the engine into recording mode and starts the recorder,
 * which then asks for frames, sound and metadata samples through the delegate methods.
 * didFinishRecording keeps or discards the written file and hands the outcome to complete, where
 * the failures of a start end too. processVideoAsset wraps such a run for the view: one at a time,
 * with playback stopped first and the result posted to the main queue. The engine's recording mode
 * has to be ended once for each successful begin, which the recording_ flag keeps track of.
 */
#include "render_view/VideoAssetOutputController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "engine/MoxelGraphicsController.h"
#include "foundation/DispatchUtility.h"
#include "media/Bitmap.h"
#include "media/FileUtility.h"
#include "media/ImageEffects.h"
#include "media/LivePhoto.h"
#include "media/QuickTimeBoxes.h"
#include "render_view/GraphicsView.h"

using engine::MoxelGraphicsController;

namespace render_view {

namespace fs = std::filesystem;

namespace {

// Only differences between two readings mean anything. The steady clock does not jump when the
// system time is set, so the estimate of the remaining time does not either.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

media::ImageRef blackPixel() {
    const media::Color black{0, 0, 0, 1};
    if (media::ImageRef image = media::imageWithColor(&black, {1, 1})) return image;
    // Fallback when the helper makes no picture: one opaque black pixel built by hand. With a
    // skipped first component in little-endian 32-bit order the bytes lie as B, G, R, X, so the
    // 255 falls on the unused byte.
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

// Returns only after the block has run, so callers may capture locals by reference. On the main
// thread the block is called directly, because a sync onto the queue of the thread that is waiting
// would never finish.
void onMainThread(const std::function<void()>& block) {
    if (platform::dispatch::isMainThread()) block();
    else platform::dispatch::mainQueue().sync(block);
}

}  // namespace

VideoAssetOutputController::VideoAssetOutputController(GraphicsView& view, platform::dispatch::Queue* delegateQueue)
    : view_(view), delegateQueue_(delegateQueue) {}

VideoAssetOutputController::~VideoAssetOutputController() {
    // The run is dropped while all members still exist. Blocks already posted to the main queue
    // hold a token of main_ and test it before they touch this object.
    abandon();
    main_.close();
}

void VideoAssetOutputController::abandon() {
    // The blocks go first, so that nothing the recorder still reports while it stops reaches a
    // caller: complete and setProgress both test them for null. The engine's recording is ended
    // last, once no recorder is left to ask for a frame.
    completion_ = nullptr;
    progressBlock_ = nullptr;
    if (recorder_) recorder_->stop();
    recorder_.reset();
    endRecording();
}

void VideoAssetOutputController::endRecording() {
    // Reached from willFinishRecording, complete and abandon, often more than once in a run. The
    // flag makes every call after the first do nothing, and a run whose begin was refused never
    // sends an end.
    if (!recording_) return;
    recording_ = false;
    endVideoAssetRecording();
}

void VideoAssetOutputController::complete(VideoRenderResult result) {
    // The state is settled before the caller hears of the result: the run is marked over, the
    // engine has left recording mode and the source is closed.
    running_ = false;
    endRecording();
    reader_.reset();
    if (completion_) {
        // The call goes through a copy, so the function being run stays alive even if it sets
        // another completion.
        auto block = completion_;
        block(result);
    }
}

void VideoAssetOutputController::startWithMetadata(std::optional<std::vector<media::MovieMetadataItem>> metadata) {
    // Everything left by an earlier run is reset before the first check that can fail, so that an
    // early complete does not report an old cancel or failure.
    progress_ = 0;
    startTime_.reset();
    cancelled_ = false;
    hasAudioTrack_ = false;
    failure_.clear();
    running_ = true;
    if (!asset_) return complete({std::nullopt, false, "no video to render"});
    std::string error;
    // The reader already scales frames down to the engine's largest size, so the width and height
    // taken from its info below describe the decoded frames.
    reader_ = media::VideoSource::open(asset_->url(), &error, kEngineVideoWidth, kEngineVideoHeight);
    if (!reader_) return complete({std::nullopt, false, error});
    const media::VideoSourceInfo& info = reader_->info();
    hasAudioTrack_ = info.hasAudio && reader_->soundFormat() != nullptr;
    nextMetadataSample_ = 0;
    metadataTrack_ = sourceMetadataTrack(asset_->url());
    // A part carries the frames only: the sound and metadata go into the whole movie once.
    if (segment_) {
        hasAudioTrack_ = false;
        metadataTrack_.reset();
    }
    drawnFrames_ = 0;
    // A value ahead of the first frame's time makes the first difference negative, which
    // drawsSourceFrame takes as a frame to draw: a first frame at 0 s gives 0 - 60 = -60.
    // drawnFrameTimes starts from the same 60, so both pick the same frames.
    lastVideoTime_ = 60;
    moreVideoTrackSamples_ = true;
    duration_ = info.duration;
    outputWidth_ = info.width;
    outputHeight_ = info.height;
    // A requested size of zero in either direction means the source's own size in that direction.
    // The result is then fitted into the 1920 by 1080 box.
    scaledWidth_ = scaledOutputSize_.width > 0 ? static_cast<int>(scaledOutputSize_.width) : outputWidth_;
    scaledHeight_ = scaledOutputSize_.height > 0 ? static_cast<int>(scaledOutputSize_.height) : outputHeight_;
    // The engine draws the movie at its size: never beyond the size it works at.
    std::tie(scaledWidth_, scaledHeight_) =
        media::sizeWithinBox(scaledWidth_, scaledHeight_, kEngineVideoWidth, kEngineVideoHeight);
    outputFramerate_ = asset_->defaultOutputFramerate();
    recorder_ = std::make_unique<media::HMVideoRecorder>(this, std::nullopt, delegateQueue_);
    if (!beginVideoAssetRecording()) return complete({std::nullopt, false, "the engine cannot record now"});
    // Has to be set before the recorder starts, since frames are rendered inside that call, and a
    // failed start relies on complete to take the engine out of recording mode again.
    recording_ = true;
    // The writer asks for the first frame inside its start.
    if (!recorder_->startWithFrameRate(static_cast<int>(outputFramerate_), 0.5, scaledWidth_, scaledHeight_,
                                       info.preferredTransform, std::move(metadata))) {
        // The text is read before the recorder is destroyed. A source that broke off on the first
        // frame has set failure_, which tells more than the recorder's own error and so comes
        // first. A cancelled start carries no error text, only the flag.
        std::string why = !failure_.empty() ? failure_ : recorder_->lastError();
        recorder_.reset();
        return complete({std::nullopt, cancelled_, cancelled_ ? "" : (why.empty() ? "the movie could not be started" : why)});
    }
}

void VideoAssetOutputController::cancel() {
    // The flag is kept beside the recorder's own cancel because the sample requests and
    // didFinishRecording test it. A request that arrives afterwards passes the cancel on again and
    // delivers nothing.
    cancelled_ = true;
    if (recorder_) recorder_->cancel();
}

void VideoAssetOutputController::getVideoFrame(media::VideoRecorderFrameRecord& record) {
    if (cancelled_) {
        if (recorder_) recorder_->cancel();
        return;
    }
    if (!reader_) return;
    // The engine writes straight into the record: pixels into its buffer and the time of the frame
    // handed out into record.time. That time can belong to an earlier source frame than the one
    // being fed.
    const FrameDestination destination{.scaledWidth = scaledWidth_,
                                       .scaledHeight = scaledHeight_,
                                       .orientationCode = reader_->info().orientation,
                                       .pixels = record.pixels,
                                       .bytesPerRow = static_cast<std::size_t>(record.bytesPerRow),
                                       .time = &record.time};
    media::DecodedFrame frame;
    // One request may read several source frames. The loop returns on a skipped frame, on a
    // written frame or on a failure, and falls out to the flush below at the end of the source or
    // of the part.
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
        if (!drawsSourceFrame(p, lastVideoTime_, outputFramerate_)) {
            // Before a part's frames: read on. Above the output frame rate: consumed without an
            // output frame.
            if (segment_ && drawnFrames_ < segment_->first) continue;
            // A skipped frame still counts as an answer with a frame; hasFrame false is what ends
            // the movie.
            record.hasFrame = true;
            record.skip = true;
            return;
        }
        // The index counts drawn frames from the start of the source, including those before the
        // part, so it matches positions in the list from drawnFrameTimes. With first 30 and count
        // 10, indexes 0 to 29 are passed over, 30 to 39 are rendered, and 40 ends the part.
        const std::int64_t index = drawnFrames_++;
        if (segment_ && index < segment_->first) continue;
        // After a part's frames: the part ends as the source would.
        if (segment_ && index - segment_->first >= segment_->count) break;
        record.hasFrame = renderForVideoAssetRecording(&frame, outputWidth_, outputHeight_, destination);
        record.skip = false;
        if (segment_) {
            // Progress of a part is measured in its own frames: with first 30 and count 10, index
            // 30 reports 0.1 and index 39 reports 1.0. The lower bound of 1 keeps the division
            // defined for an empty part.
            setProgress(std::min(static_cast<double>(index - segment_->first + 1) /
                                     static_cast<double>(std::max<std::int64_t>(segment_->count, 1)),
                                 1.0));
        } else if (duration_ > 0) {
            setProgress(std::min(p / duration_, 1.0));
        }
        // The engine hands frames out two renders late: until it has one, feed it the next.
        if (!(record.time == MediaTime{-1, 60, true})) {
            if (record.hasFrame) tellFrame(record);
            return;
        }
    }
    // The source is exhausted: flush renders write the frames the engine still holds; the first
    // one that brings no new frame ends the movie.
    record.hasFrame = renderForVideoAssetRecording(nullptr, 0, 0, destination);
    // Until the engine has handed out its first frame (a source, or a part, of a single frame: the
    // engine hands frames out two renders late), a flush that brings none has not ended the movie.
    for (int i = 0; i < 2 && !record.hasFrame && record.time == MediaTime{-1, 60, true}; ++i)
        record.hasFrame = renderForVideoAssetRecording(nullptr, 0, 0, destination);
    record.skip = false;
    if (record.hasFrame) tellFrame(record);
    setProgress(1);
    // Later requests skip the reading loop and come directly to the flush, each giving out one
    // more held frame until none is left.
    moreVideoTrackSamples_ = false;
}

void VideoAssetOutputController::tellFrame(const media::VideoRecorderFrameRecord& record) {
    // The observer gets the time and pixels the engine handed out, at the movie's scaled size and
    // not at the source's.
    if (frameObserver_)
        frameObserver_(record.time, record.pixels, static_cast<std::size_t>(record.bytesPerRow), scaledWidth_,
                       scaledHeight_);
}

bool VideoAssetOutputController::drawsSourceFrame(double seconds, double& lastDrawn, double outputFramerate) {
    // The gap is measured against rate + 1, so a source already at the output rate keeps all its
    // frames despite small rounding of times. At 15 frames a second the limit is 1/16 = 0.0625 s:
    // a source with frames at 0, 0.033 and 0.067 s draws the first and third. A negative
    // difference, as on the first frame or when time runs backwards, always draws. lastDrawn moves
    // only on a drawn frame, so short gaps add up.
    const double d = seconds - lastDrawn;
    if (d >= 0 && d < 1.0 / (outputFramerate + 1.0)) return false;
    lastDrawn = seconds;
    return true;
}

std::optional<std::vector<MediaTime>> VideoAssetOutputController::drawnFrameTimes(const fs::path& path,
                                                                                 double outputFramerate,
                                                                                 std::string* error) {
    std::unique_ptr<media::VideoSource> reader =
        media::VideoSource::open(path, error, kEngineVideoWidth, kEngineVideoHeight);
    if (!reader) return std::nullopt;
    // A dry run of the choice getVideoFrame makes, with the same reader limits, rule and starting
    // value but no rendering. A source that breaks off gives no list at all, not the times
    // gathered so far.
    std::vector<MediaTime> times;
    double last = 60;
    media::DecodedFrame frame;
    for (;;) {
        const media::VideoSource::Read r = reader->read(frame);
        if (r == media::VideoSource::Read::End) return times;
        if (r == media::VideoSource::Read::Failed) {
            if (error) *error = reader->error();
            return std::nullopt;
        }
        if (drawsSourceFrame(media::videoFrameSeconds(frame), last, outputFramerate)) times.push_back(frame.time);
    }
}

std::optional<media::qt::TimedMetadataTrack> VideoAssetOutputController::sourceMetadataTrack(const fs::path& path) {
    // The first timed metadata track with both keys and samples is taken; an empty one is passed
    // over. An unreadable file gives the same answer as one without such a track.
    if (std::optional<media::qt::MovieBoxInfo> boxes = media::qt::readMovieBoxInfo(path))
        for (const media::qt::MovieTrackBoxes& track : boxes->tracks)
            if (track.sampleEntry == media::qt::fourcc("mebx") && !track.keys.empty() && !track.samples.empty())
                return media::qt::TimedMetadataTrack{track.timescale, track.keys, track.samples};
    return std::nullopt;
}

std::shared_ptr<const media::PassThroughFormat> VideoAssetOutputController::audioFormat() {
    return reader_ ? reader_->soundFormat() : nullptr;
}

bool VideoAssetOutputController::getAudioSample(media::CompressedSample& sample) {
    if (cancelled_) {
        if (recorder_) recorder_->cancel();
        return false;
    }
    // The sound is copied in its compressed form from the same reader that decodes the frames.
    // False means that no sample follows.
    return reader_ && reader_->readSound(sample);
}

std::optional<media::qt::TimedMetadataTrack> VideoAssetOutputController::metadataFormat() {
    if (!metadataTrack_) return std::nullopt;
    // Only the time scale and keys are given here, with an empty sample list; the samples follow
    // one by one through getMetadataSample.
    return media::qt::TimedMetadataTrack{metadataTrack_->timescale, metadataTrack_->keys, {}};
}

bool VideoAssetOutputController::getMetadataSample(media::CompressedSample& sample) {
    if (cancelled_) {
        if (recorder_) recorder_->cancel();
        return false;
    }
    if (!metadataTrack_ || nextMetadataSample_ >= metadataTrack_->samples.size()) return false;
    const media::qt::TimedMetadataSample& stored = metadataTrack_->samples[nextMetadataSample_++];
    // The time scale is the divisor of both times, so a stored zero or negative value is raised to
    // 1. A stored time of 300 at a scale of 600 stands for 0.5 s.
    const std::int32_t timescale = std::max(metadataTrack_->timescale, 1);
    sample.time = MediaTime{stored.time, timescale, true};
    sample.duration = MediaTime{stored.duration, timescale, true};
    sample.data = stored.bytes;
    sample.keyFrame = true;
    return true;
}

// The engine leaves recording mode here; the later call from complete then finds recording_ false
// and does nothing.
void VideoAssetOutputController::willFinishRecording() { endRecording(); }

void VideoAssetOutputController::didFinishRecording(const fs::path& path) {
    VideoRenderResult result;
    result.cancelled = cancelled_;
    std::error_code ec;
    // An error while looking for the file counts as no file, since this form of exists returns
    // false then instead of throwing.
    const bool exists = !path.empty() && fs::exists(path, ec);
    if (cancelled_ || !failure_.empty()) {
        // Nothing of a cancelled or broken run is kept.
        if (exists) media::HMFileUtility::markUniqueFilenameForDelete(path.string());
        // A cancel wins over a failure: the caller sees the cancelled flag and an empty text.
        result.error = cancelled_ ? "" : failure_;
    } else if (exists) {
        // The movie is moved out of the writer's name, which the writer gives back at its next
        // start or when it goes.
        const fs::path kept = media::HMFileUtility::temporaryFilename("QuilloraVideoRender.mov");
        // The error code form reports a failed move in the result and leaves movie empty, so a
        // caller that finds a movie set can rely on the move having worked.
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
    // The clock starts with the first progress report of the run, not with its start, so opening
    // the source does not count in the estimate.
    if (!startTime_) startTime_ = steadySeconds();
    if (progressBlock_) progressBlock_(value);
}

std::string VideoAssetOutputController::progressDescription() const {
    return progressDescription(progress_, startTime_ ? steadySeconds() - *startTime_ : 0.0, cancelled_);
}

std::string VideoAssetOutputController::progressDescription(double progress, double elapsed, bool cancelled) {
    if (cancelled) return "Cancelling...";
    if (progress == 0) return "Calculating...";
    // Assumes the rest goes at the pace so far: at progress 0.25 after 30 s, 0.75 / 0.25 * 30 = 90
    // s are left, shown as "01:30 remaining". Progress 0 has been answered above, so the division
    // is defined.
    const double remaining = (1.0 - progress) / progress * elapsed;
    // A tiny progress can give a huge estimate; the bounds keep it within what even a 32-bit long
    // can hold before the cast.
    const double clamped = std::clamp(remaining, -2.0e9, 2.0e9);
    const long s = static_cast<long>(clamped);
    const long hours = s / 3600, minutes = (s / 60) % 60, seconds = s % 60;
    char text[64];
    // Hours appear only from 3600 s on: 3700 s gives "01:01:40 remaining". Less than one second
    // left is shown as finishing.
    if (s >= -3599 && s <= 3599) {
        if (minutes == 0 && seconds == 0) return "Finishing...";
        std::snprintf(text, sizeof text, "%02li:%02li remaining", minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%02li:%02li:%02li remaining", hours, minutes, seconds);
    }
    return text;
}

// ---- The view's re-render ----

bool VideoAssetOutputController::beginVideoAssetRecording() {
    bool began = false;
    RendererCore& core = view_.renderer();
    core.changed();
    // Waits: the caller learns whether the re-render began.
    core.ask([&](MoxelGraphicsController& engine) {
        began = engine.beginVideoAssetRecording();
        // Each movie starts its line-boil clock afresh, so the steps of an earlier run do not
        // carry over.
        offlineLineBoil_ = StreamedLineBoil{};
    });
    // Set only when the engine agreed to record, while the end below clears it whatever the engine
    // answers.
    if (began) offlineRecording_ = true;
    return began;
}

bool VideoAssetOutputController::endVideoAssetRecording() {
    bool ended = false;
    RendererCore& core = view_.renderer();
    core.changed();
    // Waits: the caller learns whether the movie's last frame was written.
    core.ask([&](MoxelGraphicsController& engine) { ended = engine.endVideoAssetRecording(); });
    offlineRecording_ = false;
    return ended;
}

bool VideoAssetOutputController::renderForVideoAssetRecording(const media::DecodedFrame* frame,
                                                              int outputWidth, int outputHeight,
                                                              const FrameDestination& destination) {
    int bufferWidth = 0, bufferHeight = 0, cropWidth = 0, cropHeight = 0, cropX = 0, cropY = 0;
    const std::uint8_t* pixels = nullptr;
    MediaTime time{-1, 60, true};
    // A frame passes only if its buffer holds all its rows, so the engine is never pointed past
    // the end of the pixels. Without a frame, or with one that fails the test, the sizes stay 0,
    // the pixels null and the time -1/60, which makes the call a flush.
    if (frame != nullptr && frame->width > 0 && frame->height > 0 &&
        frame->pixels.size() >= frame->bytesPerRow * static_cast<std::size_t>(frame->height)) {
        // The buffer's width comes from the row length and so includes padding, while the crop
        // uses the visible width. A frame 1918 pixels wide with rows of 7680 bytes gives a buffer
        // width of 1920 and a crop of at most 1918.
        bufferWidth = static_cast<int>(frame->bytesPerRow / 4);
        bufferHeight = frame->height;
        // The output size centred in the frame, kept inside it.
        cropWidth = std::clamp(outputWidth, 1, frame->width);
        cropHeight = std::clamp(outputHeight, 1, frame->height);
        // Half of what is left over goes to each side: a frame 1920 wide with an output of 1080
        // starts at (1920 - 1080) / 2 = 420.
        cropX = (frame->width - cropWidth) / 2;
        cropY = (frame->height - cropHeight) / 2;
        pixels = frame->pixels.data();
        time = frame->time;
    }
    const double seconds = pixels ? media::mediaTimeSeconds(time) : -1.0;
    const LineBoilSequence& boil = view_.lineBoil();
    const double rate = boil.stepRate();
    // Lives on this stack frame and is passed by address, which holds because the ask below
    // returns only after the render is done.
    const ReadBackContext context{destination.scaledWidth, destination.scaledHeight, destination.bytesPerRow};
    bool written = false;
    RendererCore& core = view_.renderer();
    // Waits: the frame's pixels are the caller's during this call only, and the read-back goes to
    // the caller's destination.
    core.ask([&](MoxelGraphicsController& engine) {
        // The same line-boil step as playback (frame 0, so the movie's lines do not boil), on a
        // clock of its own.
        if (pixels && offlineLineBoil_.step(seconds, rate)) engine.setSquiggleFrameNumber(StreamedLineBoil::kFrameNumber);
        // The frame goes in unturned, with orientation 0, and the source's rotation is given with
        // the destination instead. A negative rotation code is raised to 0, since the cast to
        // unsigned would turn it into a huge number.
        written = engine.renderForVideoAssetRecording(
            {.time = time,
             .bufferWidth = bufferWidth,
             .bufferHeight = bufferHeight,
             .cropX = cropX,
             .cropY = cropY,
             .cropWidth = cropWidth,
             .cropHeight = cropHeight,
             .outputWidth = pixels ? cropWidth : 0,
             .outputHeight = pixels ? cropHeight : 0,
             .orientation = 0,
             .pixelLayout = 1,
             .pixels = pixels},
            {.scaledWidth = destination.scaledWidth,
             .scaledHeight = destination.scaledHeight,
             .rotationCode = static_cast<unsigned>(std::max(destination.orientationCode, 0)),
             .pixels = destination.pixels,
             .context = &context,
             .time = destination.time});
    });
    return written;
}

void VideoAssetOutputController::processVideoAsset(std::shared_ptr<media::VideoAsset> asset, media::Size outputSize,
                                                   std::optional<std::vector<media::MovieMetadataItem>> metadata,
                                                   VideoRenderCompletion completion,
                                                   std::function<void(double)> progress) {
    if (processingVideoAsset_) {
        // One run at a time: the second request is answered at once so no caller waits forever.
        if (completion)
            platform::dispatch::mainQueue().async([completion] {
                completion({std::nullopt, false, "a video is being rendered already"});
            });
        return;
    }
    // Set before anything else can run, so a second request made while this one starts is refused.
    // It is cleared only in the posted block, which also covers a run that fails inside
    // startWithMetadata: its completion still arrives after this method has returned.
    processingVideoAsset_ = true;
    setProgressBlock(std::move(progress));
    setCompletion([this, life = main_.token(), completion = std::move(completion)](const VideoRenderResult& result) {
        // The writer's last request is still under way here: what follows runs from the main queue.
        platform::dispatch::mainQueue().async([this, life, completion, result] {
            // With the controller gone the caller still gets its result, but nothing of this
            // object or the view is touched.
            if (!life.lock()) {
                if (completion) completion(result);
                return;
            }
            // Cleared before the caller's completion, so that the completion can ask for another
            // run.
            processingVideoAsset_ = false;
            setAsset(nullptr);
            if (completion) completion(result);
            view_.videoPlayback().restoreVideoAssetImage();
        });
    });
    view_.videoPlayback().stopVideoAsset();
    setAsset(std::move(asset));
    setScaledOutputSize(outputSize);
    startWithMetadata(std::move(metadata));
}

void VideoAssetOutputController::processVideoAssetWithCompletion(VideoRenderCompletion completion,
                                                                 std::function<void(double)> progress) {
    // Renders the video the view is playing, at its export size and without extra metadata. If
    // there is none, the run ends with the error of a start without a video.
    const VideoPlayback& playback = view_.videoPlayback();
    processVideoAsset(playback.videoAsset(), playback.videoAssetExportOutputSize(), std::nullopt,
                      std::move(completion), std::move(progress));
}

void VideoAssetOutputController::cancelVideoAssetProcessing() {
    // Without a run this does nothing, so a late cancel leaves no flag behind.
    if (processingVideoAsset_) cancel();
}

// ---- The full-size render of pictures that carry a video or a Live Photo ----

FullSizeResult VideoAssetOutputController::drawVideoToImage(const std::shared_ptr<media::VideoAsset>& asset,
                                                            const media::ImageRef& restore) {
    VideoPlayback& playback = view_.videoPlayback();
    playback.stopVideoAsset();
    if (restore) view_.restoreImageWithImage(restore);
    // The result is a single black pixel that serves only as a carrier: the new movie is attached
    // to it as its associated video.
    FullSizeResult result{blackPixel(), ""};
    // The view's own video is re-rendered as it plays (transcoded, at its played size).
    const bool own = playback.videoAssetIsEqual(asset);
    std::shared_ptr<media::VideoAsset> source = own && playback.videoAsset() ? playback.videoAsset() : asset;
    // For a video other than the view's own the size stays empty, which startWithMetadata takes as
    // the source's size.
    const media::Size size = own ? playback.videoAssetExportOutputSize() : media::Size{};
    emit renderProgress(VideoProgressEvent::Begin, 0.0);
    auto waiter = foundation::DispatchUtility::createWaitingForEventCompletion();
    bool cancelled = false;
    // A second reference to the picture in result, so the movie attached in the completion is
    // found on the returned image. The locals captured by reference stay valid because this method
    // waits for the completion before it returns.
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
        [this](double progress) { emit renderProgress(VideoProgressEvent::Progress, progress); });
    // The main queue keeps turning: the writer's requests come through it.
    waiter->waitForEventCompletion(true);
    emit renderProgress(VideoProgressEvent::Finish, 1.0);
    // The view is put back a second time, because the end of the run has restored the image of its
    // own video.
    if (restore) view_.restoreImageWithImage(restore);
    // A cancelled render returns no picture at all, while a failed one returns the black pixel
    // without a movie and with the error text.
    if (cancelled) return {nullptr, "cancelled"};
    result.error = error;
    return result;
}

void VideoAssetOutputController::attachLivePhotoEditing(const std::shared_ptr<media::ImageData>& record,
                                                        FullSizeResult& result, const media::ImageRef& restore) {
    // The record may carry an editing context or a plain Live Photo, from which a context is made
    // here. With neither, the result is left as it is.
    std::shared_ptr<media::LivePhotoContext> context =
        std::dynamic_pointer_cast<media::LivePhotoContext>(record->associatedObject());
    if (!context) {
        if (auto live = std::dynamic_pointer_cast<media::LivePhoto>(record->associatedObject()))
            media::LivePhotoContext::livePhotoContextWithLivePhoto(
                live, {}, [&](std::shared_ptr<media::LivePhotoContext> made, const std::string&) { context = made; });
    }
    if (!context) return;
    // A copy without the associated objects of the original, since the completion block below
    // holds on to it for as long as the context lives.
    const media::ImageRef restoreCopy = ownCopy(restore);
    const media::ImageRef still = ownCopy(result.image);
    // The still handed back carries the edited context, and the context holds this block: the
    // block keeps a picture of its own over the same pixels, so the two do not keep each other.
    const media::ImageRef stillFrame = ownCopy(still);
    std::weak_ptr<void> life = main_.token();
    auto editing = [this, life, stillFrame](const media::LivePhotoFrame& frame, MediaTime duration,
                                            MediaTime stillTime, std::string* error) -> std::optional<media::CIImage> {
        media::ImageRef image;
        // The block fills the local image and has finished when onMainThread returns. The image
        // stays null when the view is gone, when the frame type is neither 0 nor 1, or when the
        // render fails, and all these end in the same error below.
        onMainThread([&] {
            if (!life.lock()) return;
            if (frame.type == 0) {
                image = stillFrame;
            } else if (frame.type == 1 && frame.image.image) {
                // The frame becomes the engine's input and is rendered at its own size, with the
                // maximum processing dimension raised to its longer side for this one render.
                const int previous = view_.maximumProcessingDimension();
                view_.setMaximumProcessingDimension(
                    std::max(frame.image.image->pixelWidth(), frame.image.image->pixelHeight()));
                image = view_.renderImageAtItsSize(media::UIImageData::imageDataWithUIImage(frame.image.image));
                // Put back right after the one render, so that later renders of the view keep
                // their usual limit.
                view_.setMaximumProcessingDimension(previous);
            }
            // The still does not count as progress. For the others the frame's time over the
            // duration is reported: 1.5 s of 3 s gives 0.5. A duration of zero reports nothing,
            // which avoids dividing by it.
            if (!(frame.time == stillTime) && media::mediaTimeSeconds(duration) > 0) {
                const double progress = media::mediaTimeSeconds(frame.time) / media::mediaTimeSeconds(duration);
                platform::dispatch::mainQueue().async([this, life, progress] {
                    if (life.lock()) emit renderProgress(VideoProgressEvent::Progress, progress);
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
        // The movie of the Live Photo goes through the ordinary run at its own size, with the
        // metadata given by the context. In every outcome done is called, with null for a gone
        // view, a cancel, a failure or a run already under way, so the exporter gets its answer.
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
                [this](double progress) { emit renderProgress(VideoProgressEvent::Progress, progress); });
        });
    };
    auto start = [this, life] {
        if (life.lock()) emit renderProgress(VideoProgressEvent::Begin, 0.0);
    };
    // The success flag is ignored: the view's picture is restored and the progress display closed
    // however the editing ended.
    auto completion = [this, life, restoreCopy](bool) {
        if (!life.lock()) return;
        if (restoreCopy) view_.restoreImageWithImage(restoreCopy);
        emit renderProgress(VideoProgressEvent::Finish, 1.0);
    };
    std::shared_ptr<media::LivePhotoContext> edited = media::LivePhotoContext::livePhotoContextWithEditingBlock(
        editing, exporting, start, completion, *context);
    // The context is attached to the copy and not to the picture first rendered, whose own
    // associated objects stay as they were.
    result.image = still;
    result.image->setAssociatedObject(edited);
}

}  // namespace render_view
