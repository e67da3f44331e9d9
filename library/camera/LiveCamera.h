// The render view's live camera: camera frames styled by the engine of a GraphicsView, the
// camera's controls, stills, focus, exposure and zoom, and live recording with sound through the
// real-time writer. It drives the view it is made with and must go before that view. Focus and
// exposure (the cameras' focus part, CameraFocusExposure) and recording (CameraRecording) are
// parts of their own, reached through `focus()` and `recording()`.
//
// Everything here is called on the main thread. Camera frames go to the engine on the renderer
// queue while the main thread waits; what follows a frame (first-frame notices, the started
// block) runs on the main thread after that wait, never inside the renderer block. Every wait has
// a time-out and every completion block runs exactly once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "library/camera/CameraFocusExposure.h"
#include "library/camera/CameraRecording.h"
#include "library/camera/VideoController.h"
#include "media/Geometry.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "platform/capture/CaptureSource.h"
#include "render_view/GraphicsView.h"

namespace library {

class CameraFocusIndicator;

class LiveCamera {
public:
    explicit LiveCamera(render_view::GraphicsView& view);
    ~LiveCamera();
    LiveCamera(const LiveCamera&) = delete;
    LiveCamera& operator=(const LiveCamera&) = delete;

    render_view::GraphicsView& view() const { return view_; }

    // The camera session, made on first use over the program's capture source, with this camera
    // as its frame and sound target; `setVideoController` puts another in its place (tests give one
    // over the stand-in camera).
    VideoController& videoController();
    void setVideoController(std::unique_ptr<VideoController> controller);
    bool hasVideoController() const;
    // A camera frame: into the engine on the renderer queue while the caller waits (the pixels are
    // valid only during the call). Dropped when the engine has not drawn the previous one yet, or
    // when the display link is stopped and a frame was already taken.
    void setImage(const platform::capture::VideoFrame& frame);
    // Microphone sound for a recording under way (ignored otherwise).
    void setAudio(const platform::capture::AudioBuffer& audio);
    void startVideoController();
    void stopVideoController();
    void pauseVideoController();
    void resumeVideoController();
    void swapFrontAndBackFacing();
    void setFrontFacing(bool front);
    // The camera zoom: in the engine, about the picture's centre.
    void setZoom(double factor);
    // The flash, or the torch in video mode (none without one).
    std::optional<platform::capture::FlashMode> flashMode();
    void setFlashMode(platform::capture::FlashMode mode);
    bool flashSupported();
    media::Size nativeVideoDimensions() const;
    // The square framing mask and the grid over the camera picture (drawn by the Qt view, which
    // hears each change of the mask and whether it is animated through the mask handler).
    void setSquareAspectRatio(bool square, bool animated = true);
    void setSquareMaskHandler(std::function<void(bool square, bool animated)> handler);
    bool squareAspectRatio() const;
    void setSquareAspectRatioHidden(bool hidden);
    bool squareMaskShown() const;
    void showSupplementaryViews(bool show);
    void showGridView(bool show);
    bool gridShown() const;
    // Whether the grid is wanted (the settings' grid switch; off until set).
    void setGridSetting(bool on);
    // Told on the main thread: the very first camera frame of this view; the first frame after
    // each start or resume (then the one-shot `cameraStartedBlock` runs); a camera swap done.
    void setCameraImageHandlers(render_view::Block didGetImage, render_view::Block didGetNextImage);
    void setCameraStartedBlock(render_view::Block block);
    void setCameraSwappedBlock(render_view::Block block);
    // The camera went away or failed: the camera stops, the view shows its last frame, and the
    // handler hears the error (main thread).
    void setCameraErrorHandler(std::function<void(const platform::capture::CaptureError&)> handler);

    // Stills. `captureSnap` waits for focus to settle (never longer than kFocusWaitTimeout), runs
    // `willSnap`, takes the still and calls `snapped` with the upright picture and its metadata
    // (a null picture when the camera gave none), then `completion`. Each block runs once.
    using SnapBlock = std::function<void(const media::ImageRef&, const media::Metadata&)>;
    void captureSnap(render_view::Block willSnap, SnapBlock snapped, render_view::Block completion);
    // Takes one still now: waits (the main queue turning, never longer than kSnapTimeout), squares
    // it when the square mask is on, turns it upright, then calls `completion`.
    void snap(SnapBlock completion, render_view::Block snapCompletion);
    // Takes a still and saves it through the album saver: the styled picture at full size (and
    // the unstyled one first when keeping originals) while the render view's HDR flag is on, or the
    // still alone while it is off.
    using AlbumSaver = std::function<void(const media::ImageRef&, const media::Metadata&, std::function<void(bool)>)>;
    void setAlbumSaver(AlbumSaver saver);
    void setSaveOriginal(bool keep);
    void snapAndSave(std::function<void(bool)> snapDone = nullptr, std::function<void(bool)> saveDone = nullptr);
    double scaleAndCropFactor();
    // The volume-key shutter.
    void setCameraSnapRequestBlock(render_view::Block block);
    void cameraSnapRequestsEnabled(bool enabled);
    static constexpr double kFocusWaitTimeout = 3.0;
    static constexpr double kSnapTimeout = 10.0;

    // Focus and exposure (the cameras' focus part, CameraFocusExposure.h), with the indicator the
    // camera keeps (a headless one unless given); gestures in view points. A drag's step follows
    // the measured frame rate and the interface orientation.
    CameraFocusExposure& focus();
    void setFocusIndicator(std::shared_ptr<CameraFocusIndicator> indicator);
    void handleFocusPan(media::Point translation, media::Size viewSize);
    // The zoom: a pinch, `began` at its start, then its scale relative to the start.
    void resetZoom();
    void enableZoom();
    void disableZoom();
    bool zoomEnabled() const;
    void handlePinch(double scale, bool began);
    double cameraZoomScale() const;

    // Live recording in video mode (CameraRecording.h).
    CameraRecording& recording();

private:
    struct Life {};
    struct State;

    State& camera() { return *camera_; }
    void processCameraFrame(engine::MoxelGraphicsController& engine, const platform::capture::VideoFrame& frame);
    void finishSnap(const media::ImageRef& image, const media::Metadata& metadata, const SnapBlock& completion);
    void enableFocus();
    bool videoCaptureEnabled() const;

    render_view::GraphicsView& view_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    std::unique_ptr<State> camera_;
};

}  // namespace library
