// The render view's stored-video playback: the video of the picture shown (its transcode when it
// is above 1920 x 1080), play and stop, and the hand-over of each paced frame to the engine (the
// frames come from a VideoAssetController on the view's clock and are drawn by the view's frame
// ticker). A stop, or the end, puts the video's first frame back as the still.
//
// Main thread only; the engine work runs on the view's renderer queue.
#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "media/Geometry.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "render_view/FrameClock.h"
#include "render_view/RendererCore.h"
#include "render_view/VideoAssetController.h"

namespace render_view {

class GraphicsView;

class VideoPlayback : public QObject {
    Q_OBJECT

public:
    VideoPlayback(GraphicsView& view, std::shared_ptr<FrameClock> clock);
    ~VideoPlayback() override;

    // Makes the asset the view's video: the same asset again changes nothing; another stops
    // playback, clears the previous transcode, transcodes a video above 1920 x 1080 pixels down to
    // that size (waiting, with the progress reported) and prepares it; null removes the video.
    // The view calls it with every picture set: its associated video asset, or null.
    void setVideoAsset(std::shared_ptr<media::VideoAsset> asset);
    // The video played (after the transcode); null without one.
    const std::shared_ptr<media::VideoAsset>& videoAsset() const { return videoAsset_; }
    bool videoAssetIsEqual(const std::shared_ptr<media::VideoAsset>& asset) const;
    // The frame size of the video played.
    media::Size videoAssetExportOutputSize() const { return videoAssetPostExportDimensions_; }
    // The transcode preset for a video whose pixels exceed 1920 x 1080 (none otherwise).
    static std::optional<media::ExportPreset> videoAssetExportDefaultPreset(const media::VideoAsset& asset);
    std::shared_ptr<media::VideoAsset> exportVideoAssetWithDefaultPresetIfApplicable(
        std::shared_ptr<media::VideoAsset> asset);

    // Plays the video through the engine and stops it; a stop puts the first frame back as the
    // still.
    void playVideoAsset();
    void stopVideoAsset();
    bool isPlayingVideoAsset() const { return playingVideoAsset_; }
    void seekVideoAsset(double fraction);
    bool hasVideoPlayButton() const { return videoAsset_ != nullptr; }
    // A tap on the picture while a video plays stops it.
    void videoTapped() { stopVideoAsset(); }
    // The video's first frame, upright, fitted into the content preview size; and that picture put
    // back into the engine and drawn.
    media::ImageRef restoredVideoAssetImage() const;
    void restoreVideoAssetImage();
    // One frame of the playing video handed to the engine (waits for the renderer).
    void setImageForAsset(const media::DecodedFrame& frame);
    VideoAssetController& videoAssetController() { return controller_; }
    void setVideoSoundPlayer(std::shared_ptr<VideoSoundPlayer> player);
    // Hands no more frames to the view (teardown).
    void detach();

signals:
    // The play button's state changed (shown with a video, hidden while playing).
    void playbackChanged();
    // The transcode of an oversized video: begin, progress (0..1), finish.
    void transcodeProgress(VideoProgressEvent event, double progress);

private:
    GraphicsView& view_;
    VideoAssetController controller_;
    std::shared_ptr<media::VideoAsset> videoAsset_;
    const media::VideoAsset* videoAssetIdentifier_ = nullptr;  // the asset given (before a transcode)
    std::shared_ptr<media::VideoAssetExportController> videoExport_;
    media::Size videoAssetPostExportDimensions_;
    bool playingVideoAsset_ = false;
    MainHandOff main_;
};

}  // namespace render_view
