// The paced frame source of a stored video: it reads the video's frames in B, G, R, A and hands
// them, one at a time, to a receiver on the main thread as the wall clock reaches their times.
// Frames are dropped rather than queued: at most one per refresh of the pacing ticker, none more
// than 0.1 s late, none closer than 1 / (rate + 1) s to the previous one shown (the rate is 15
// frames a second, 30 for a time-lapse). The video's sound plays beside it through a sound
// player, started with the first frame shown.
//
// The ticker comes from the render view's FrameClock (a precise QTimer in the app, a manual clock
// in tests). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/Geometry.h"
#include "media/VideoAsset.h"
#include "media/VideoSource.h"
#include "render_view/FrameClock.h"

namespace render_view {

// The largest frames of a stored video the engine is given (turned to the video's orientation):
// a larger video is scaled down to fit as its frames are decoded, for playback and re-render alike,
// so that the engine's work and memory never grow with the source's size.
inline constexpr int kEngineVideoWidth = 1920;
inline constexpr int kEngineVideoHeight = 1080;

// The progress display's events of a video's transcode or re-render.
enum class VideoProgressEvent { Begin, Progress, Finish };

// Plays a video's sound track from a time on; the app's uses Qt Multimedia. Without one the
// video plays silently.
class VideoSoundPlayer {
public:
    virtual ~VideoSoundPlayer() = default;
    virtual void play(const std::filesystem::path& video, double fromSeconds) = 0;
    virtual void stop() = 0;
};

class VideoAssetController {
public:
    explicit VideoAssetController(std::shared_ptr<FrameClock> clock);
    ~VideoAssetController();
    VideoAssetController(const VideoAssetController&) = delete;
    VideoAssetController& operator=(const VideoAssetController&) = delete;

    // The receiver of each frame; the frame is valid only during the call.
    using FrameTarget = std::function<void(const media::DecodedFrame& frame)>;
    void setTarget(FrameTarget target) { target_ = std::move(target); }
    void setSoundPlayer(std::shared_ptr<VideoSoundPlayer> player) { sound_ = std::move(player); }
    // Called when a pass ends: false at the end of the video, true when stopped.
    void setFinishedBlock(std::function<void(bool stopped)> block) { finished_ = std::move(block); }

    // Makes the asset the video (ending the current pass) and prepares it at time 0: its first
    // frame goes to the receiver at once.
    void setAsset(media::VideoAssetRef asset);
    const media::VideoAssetRef& asset() const { return asset_; }

    // Sets up a pass at the time and hands its first frame to the receiver.
    void prepareForPlayback(double seconds = 0);
    // Starts a pass at the time (the first frame is handed over here, before the pass is active).
    void start(double seconds = 0);
    // Ends an active pass: rewinds to time 0 (handing the first frame over) and reports true.
    void stop();
    // Restarts an active pass at the fraction of the duration.
    void seekToRelativeTime(double fraction);

    bool isActive() const { return active_; }
    // The rotation code of the video track (0 up, 1 down, 2 left, 3 right).
    int imageOrientation() const { return orientation_; }
    // The coded size of the frames, from the file; and the size of the frames decoded this pass.
    media::Size videoDimensions() const { return videoDimensions_; }
    media::Size bufferDimensions() const { return bufferDimensions_; }
    bool isLandscape() const;
    double playbackFrameRate() const { return playbackFrameRate_; }
    // Why the video cannot be read (empty while it can).
    const std::string& error() const { return error_; }

private:
    void nextSampleBuffer();
    void releaseAssets();
    void startAudio();
    void hand(const media::DecodedFrame& frame);

    std::shared_ptr<FrameClock> clock_;
    FrameTarget target_;
    std::shared_ptr<VideoSoundPlayer> sound_;
    std::function<void(bool)> finished_;
    media::VideoAssetRef asset_;
    std::unique_ptr<media::VideoSource> reader_;
    std::unique_ptr<FrameTicker> ticker_;
    std::optional<media::DecodedFrame> lastSample_;  // read but not due yet
    media::Size videoDimensions_;
    media::Size bufferDimensions_;
    int orientation_ = 0;
    bool active_ = false;
    bool readerEnded_ = false;
    bool soundStarted_ = false;
    double playbackStartTime_ = 0;  // where the pass starts (video seconds)
    double videoPlayStartTime_ = 0;  // clock time that corresponds to video time 0
    double lastVideoTime_ = 60;
    double playbackFrameRate_ = 15;
    std::string error_;
};

}  // namespace render_view
