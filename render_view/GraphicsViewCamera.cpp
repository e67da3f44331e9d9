// The render view's live camera: camera frames into the engine, the camera's controls, stills,
// focus, exposure and zoom, and live recording with sound through the real-time writer.
//
// Everything here is called on the main thread. Camera frames go to the engine on the renderer
// queue while the main thread waits; what follows a frame (first-frame notices, the started
// block) runs on the main thread after that wait, never inside the renderer block. Every wait has
// a time-out and every completion block runs exactly once.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "media/ImageGeometry.h"
#include "media/MovieFile.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"
#include "render_view/CameraFocusIndicator.h"
#include "render_view/FocusExposureWait.h"
#include "render_view/GraphicsView.h"

namespace render_view {

using platform::capture::CaptureError;
using platform::capture::ExposureMode;
using platform::capture::FocusMode;
using platform::capture::PointOfInterest;

namespace {

// duration_cast cuts to whole clock ticks, so fractions of a second survive: 0.5 becomes half a
// second, not zero.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Marks an exposure value that no pan has set yet. Real values lie between 0 and 1, so it cannot
// be mistaken for one, and FLT_MAX converts to double exactly, so comparing with == works.
constexpr double kUnsetExposure = static_cast<double>(FLT_MAX);
constexpr double kExposureWaitTimeout = 2.0;
constexpr double kTurnedAwayThreshold = 0.94;

}  // namespace

// The camera half of the view, made by camera() on first use. It is the controller's delegate and
// holds a plain pointer back to the view. Its fields belong to the main thread except the two
// line-boil step fields, which the renderer block of setImage uses while the main thread waits.
struct GraphicsView::CameraState : VideoControllerDelegate {
    explicit CameraState(GraphicsView* view) : view(view) {
        wait.timeouts = {.snapshotFocus = kFocusWaitTimeout, .exposure = kExposureWaitTimeout, .tapFocus = kFocusWaitTimeout};
    }
    ~CameraState() override {
        // The shared volume-key shutter must not call into a view that is gone.
        if (cameraSnapRequestBlock) {
            auto& volume = platform::sensors::VolumeButtonController::sharedInstance();
            volume.disable();
            volume.setAction(nullptr);
        }
    }
    // Both zoom calls put the scale back to 1, so the new camera starts unzoomed; pinching works
    // on the back camera and is off on the front one. It runs as part of a swap, after which
    // swapFrontAndBackFacing also resets the focus.
    void videoControllerDidSwapFrontAndBack(VideoController& controller, bool front) override {
        if (front)
            view->disableZoom();
        else
            view->enableZoom();
        // Writing the torch mode back to its own value applies it to the camera now in use;
        // outside video mode the torch is left alone.
        if (videoCaptureEnabled) controller.setTorchMode(controller.torchMode());
        view->setFrontFacing(front);
        if (cameraSwappedBlock) {
            // The block runs from a copy, so it may replace cameraSwappedBlock without destroying
            // the function that is running.
            auto block = cameraSwappedBlock;
            block();
        }
    }

    GraphicsView* view;
    std::unique_ptr<VideoController> controller;

    // Frames.
    bool frameTaken = false;
    // Cleared when the camera stops or the controller is replaced, but not by a pause.
    bool imageSetFromSampleBuffer = false;
    // Not cleared again once set, so didGetImage runs for the first accepted frame of this state
    // and not after a restart.
    bool initialImageSetFromSampleBuffer = false;
    // Set by start and resume, and used up by the next accepted frame, which runs didGetNextImage
    // and then cameraStartedBlock.
    bool notifyNextImage = false;
    media::Size nativeVideoDimensions;  // main thread (written after each frame's wait)
    // Frame time in seconds, not wall-clock time, of the last line-boil step.
    double lastStepTime = 0;            // renderer queue
    bool stepReset = true;              // renderer queue
    Block didGetImage, didGetNextImage, cameraStartedBlock, cameraSwappedBlock, cameraSnapRequestBlock;
    std::function<void(const CaptureError&)> errorHandler;

    // Square mask and grid.
    bool square = false;
    // The mask was on when the camera stopped, so the next start turns it on again.
    bool restoreSquare = false;
    // The user's wish for a grid. gridShown is the outcome, worked out by showGridView from this,
    // the request to show and the video mode.
    bool gridSetting = false;
    bool gridShown = false;

    // Stills.
    AlbumSaver albumSaver;
    bool saveOriginal = false;
    bool hdrEnabled = true;

    // Focus and exposure.
    std::shared_ptr<CameraFocusIndicator> indicator;
    bool focusEnabled = false;
    bool focusObserver = false;  // focus adjustments are observed
    FocusExposureWait wait;      // the waits of taps and snapshots
    // Each cancel adds one. A callback that carries an older number finds a mismatch and does
    // nothing.
    std::uint64_t unlockGeneration = 0;  // cancels the turned-away observation's effect
    // The position of the exposure control, from 0 to 1, or kUnsetExposure before the first pan.
    double exposureValue = kUnsetExposure;
    // Makes the next pan start from the middle instead of from the last exposureValue.
    bool exposureReset = false;

    // Zoom.
    bool zoomEnabled = false;
    double cameraZoomScale = 1.0;
    // The zoom when the pinch began. A pinch reports its scale relative to its start, so each new
    // zoom is worked out from this and not from the latest zoom.
    double pinchStart = 0.0;
    // Starts as the upper bound of 5; the first pinch may lower it to what the camera's stills can
    // be cropped to.
    double maximumZoom = 5.0;
    bool maximumComputed = false;

    // Recording.
    bool videoCaptureEnabled = false;
    bool capturingVideo = false;
};

// Makes the state on first use. The const getters test camera_ instead, so that asking a question
// does not create camera state in a view that has no camera.
GraphicsView::CameraState& GraphicsView::camera() {
    if (!camera_) camera_ = std::make_shared<CameraState>(this);
    return *camera_;
}

// ---- The camera session ----

VideoController& GraphicsView::videoController() {
    // The result is a valid reference even after setVideoController(nullptr): the next call here
    // makes a default controller and wires it up.
    auto& c = camera();
    if (!c.controller) setVideoController(std::make_unique<VideoController>());
    return *c.controller;
}

bool GraphicsView::hasVideoController() const { return camera_ && camera_->controller; }

void GraphicsView::setVideoController(std::unique_ptr<VideoController> controller) {
    auto& c = camera();
    // The old controller is stopped and unhooked before it is replaced. Its handlers capture this
    // view, and a late frame or error from it must not be taken for one of the new controller's.
    if (c.controller) {
        c.controller->stop();
        c.controller->setTarget(nullptr);
        c.controller->setAudioTarget(nullptr);
        c.controller->setDelegate(nullptr);
        c.controller->setErrorHandler(nullptr);
        if (c.controller->source()) c.controller->source()->setAdjustingHandler(nullptr);
    }
    c.controller = std::move(controller);
    // The next accepted frame counts as the first one of the new controller.
    c.imageSetFromSampleBuffer = false;
    if (!c.controller) return;
    // The state lives on the heap and owns the controller, so this address stays valid for as long
    // as the controller does.
    c.controller->setDelegate(&c);
    c.controller->setTarget([this](const platform::capture::VideoFrame& frame) { setImage(frame); });
    c.controller->setAudioTarget([this](const platform::capture::AudioBuffer& audio) { setAudio(audio); });
    // Runs the caller's handler last, so that it finds the ticker, gestures and shutter already
    // off and a running recording finished. The path of that recording is dropped here.
    c.controller->setErrorHandler([this](const CaptureError& error) {
        // The camera is gone: no display link, no gestures, no shutter; the last frame stays.
        stopAnimation();
        disableFocus();
        disableZoom();
        cameraSnapRequestsEnabled(false);
        if (camera_->capturingVideo) (void)endVideoCapture();
        if (camera_->errorHandler) camera_->errorHandler(error);
    });
    if (auto* source = c.controller->source())
        source->setAdjustingHandler([this](bool focus, bool adjusting) { adjustingChanged(focus, adjusting); });
}

void GraphicsView::setCameraErrorHandler(std::function<void(const CaptureError&)> handler) {
    camera().errorHandler = std::move(handler);
}

// Takes one frame into the engine and then sends the first-frame notices. The frame is either
// accepted or dropped, and a dropped one changes nothing below, so a pending notice waits for the
// next accepted frame.
void GraphicsView::setImage(const platform::capture::VideoFrame& frame) {
    auto& c = camera();
    if (!frame.pixels || frame.width < 1 || frame.height < 1) return;
    // Without the display link nothing draws the frame: after the first one, frames are dropped.
    if (!isAnimating() && c.frameTaken) return;
    // Written in the renderer block and read after the wait. The wait orders the two, so no lock
    // is needed, and it also lets the block capture locals by reference.
    bool accepted = false;
    // Read here because the value belongs to the main thread's side; the block uses the copy.
    const double rate = squiggleFramerate();
    executeBlockAndWaitForCompletion([&] {
        if (!engine_) return;
        // The previous frame not drawn yet: this one is dropped rather than queued.
        if (engine_->hasInput && engine_->frameDirty && c.frameTaken) return;
        accepted = true;
        processCameraFrame(frame, false);
        // Line boil steps at its own rate in frame time.
        const double t = frame.time.seconds();
        // A frame time of zero starts a new timeline, so it steps at once whatever the last step
        // time was.
        if (t == 0) c.stepReset = true;
        // A step comes with the first frame that is at least 1/rate after the last one. At a rate
        // of 12 with 30 frames a second the gap is 0.083 s: frames at 0.033 and 0.067 are passed
        // over and the one at 0.1 steps. With a rate of 0 or less just a reset steps, and there is
        // no division by zero.
        if (c.stepReset || (rate > 0 && t - c.lastStepTime >= 1.0 / rate)) {
            engine_->setSquiggleFrameNumber(0);
            c.lastStepTime = t;
            c.stepReset = false;
        }
    });
    if (!accepted) return;
    changed();
    // The first camera frame of the process sets the filter scale's reference size.
    static bool firstCameraFrameOfProcess = true;
    if (firstCameraFrameOfProcess) {
        // The longer side is taken, so a frame of 1920 x 1080 gives 1920 whichever way it is
        // turned. Later frames, and other views in the process, leave the setting alone.
        firstCameraFrameOfProcess = false;
        normalizedFilterScaleDimension_ = std::max(frame.width, frame.height);
    }
    // From here on the two drop tests apply. Until the first frame is in, a frame passes even
    // without the ticker or with an undrawn picture in the engine.
    c.frameTaken = true;
    c.nativeVideoDimensions = {static_cast<double>(frame.width), static_cast<double>(frame.height)};
    if (!c.imageSetFromSampleBuffer) {
        c.imageSetFromSampleBuffer = true;
        if (!c.initialImageSetFromSampleBuffer) {
            c.initialImageSetFromSampleBuffer = true;
            if (c.didGetImage) c.didGetImage();
        }
    }
    if (c.notifyNextImage) {
        // Cleared before the blocks run, so a block that starts or resumes the camera can ask for
        // a new notice and keep it.
        c.notifyNextImage = false;
        if (c.didGetNextImage) c.didGetNextImage();
        if (c.cameraStartedBlock) {
            // A copy, so that the block may set another cameraStartedBlock while it runs.
            auto block = c.cameraStartedBlock;
            block();
        }
    }
}

// Needs an engine and a frame with pixels, both checked by setImage. Reading frame_ and camera_
// here on the renderer queue relies on the main thread waiting in setImage meanwhile.
void GraphicsView::processCameraFrame(const platform::capture::VideoFrame& frame, bool) {
    // Renderer queue.
    auto& c = *camera_;
    const int w = frame.width, h = frame.height;
    // The visible part: the view's shape fitted into the frame and centred (the frame lies on its
    // side when its orientation turns it a quarter); in video mode the whole frame.
    double cw = w, ch = h, cx = 0, cy = 0;
    // Works in the frame's own axes, so the view's sides are swapped for a quarter turn. A 400 x
    // 800 view and a 1920 x 1080 frame with orientation 6 give vw 800 and vh 400, a scale of
    // min(2.4, 2.7) = 2.4, and a visible part of 1920 x 960 at (0, 60).
    if (!c.videoCaptureEnabled && frame_.width > 0 && frame_.height > 0) {
        const bool sideways = frame.orientation == 2 || frame.orientation == 3 || frame.orientation == 6 ||
                              frame.orientation == 7;
        const double vw = sideways ? frame_.height : frame_.width;
        const double vh = sideways ? frame_.width : frame_.height;
        const double scale = std::min(w / vw, h / vh);
        // The lower bound of 1 keeps a very narrow view from giving an empty picture, and the
        // upper bound keeps rounding from reaching past the frame.
        cw = std::clamp(std::floor(vw * scale), 1.0, static_cast<double>(w));
        ch = std::clamp(std::floor(vh * scale), 1.0, static_cast<double>(h));
        cx = std::floor((w - cw) / 2);
        cy = std::floor((h - ch) / 2);
    }
    // Without row padding the frame's own memory is passed on. It has to stay valid until the
    // engine call returns, which the waiting caller sees to.
    const auto* pixels = frame.pixels;
    std::vector<std::uint8_t> packed;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // Rows may end in padding, and the engine call is given no row length. Padded frames are
    // therefore copied into tight rows of 4 bytes a pixel: a width of 1080 makes 4320 bytes, so
    // with 4352 bytes a row the last 32 are left out.
    if (frame.bytesPerRow != row) {
        packed.resize(row * h);
        for (int y = 0; y < h; ++y) std::memcpy(&packed[row * y], frame.pixels + frame.bytesPerRow * y, row);
        pixels = packed.data();
    }
    const int icw = static_cast<int>(cw), ich = static_cast<int>(ch);
    engine_->setInputPixels(MediaTime{frame.time.value, frame.time.timescale, true}, w, h, icw, ich,
                            static_cast<int>(cx), static_cast<int>(cy), icw, ich, frame.orientation, 1, pixels);
    // These two fields are shared between threads, hence the lock. The size is that of the visible
    // part, not of the whole frame, and it is not turned by the orientation.
    std::lock_guard lock(imageMutex_);
    currentImageSize_ = {cw, ch};
    currentImageOrientation_ = frame.orientation;
}

void GraphicsView::setAudio(const platform::capture::AudioBuffer& audio) {
    if (!camera_ || !camera_->capturingVideo) return;  // the engine ignores sound outside a recording
    media::AudioSampleBuffer buffer;
    buffer.time = MediaTime{audio.time.value, audio.time.timescale, true};
    buffer.sampleRate = audio.sampleRate;
    buffer.channels = audio.channels;
    buffer.samples = audio.samples;
    // The engine gets a pointer to a local buffer, so this must wait: returning earlier would end
    // the buffer's life while the renderer still reads it.
    executeBlockAndWaitForCompletion([&] {
        if (engine_) engine_->recordAudio(&buffer);
    });
}

// A size of zero until the first frame has been accepted. This is the whole frame, whereas
// currentImageSize_ holds the visible part.
media::Size GraphicsView::nativeVideoDimensions() const {
    return camera_ ? camera_->nativeVideoDimensions : media::Size{};
}

void GraphicsView::startVideoController() {
    auto& c = camera();
    VideoController& controller = videoController();
    setUseRenderOutputImageView(false);
    // Set before the controller starts, so that the very first frame already triggers the notices.
    c.notifyNextImage = true;
    setFrontFacing(controller.isFrontFacing());
    enableFocus();
    enableZoom();
    setSquareAspectRatioHidden(false);
    cameraSnapRequestsEnabled(true);
    controller.start();
    // Puts the session back into video mode when that mode was remembered from before the last
    // stop.
    videoControllerWillStart();
    // Needed for a running picture: without the ticker, setImage drops all frames after the first.
    startAnimation();
}

// Undoes startVideoController. The square mask is hidden but remembered, and the video mode is
// left in the session yet kept as a wish, so the next start brings both back.
void GraphicsView::stopVideoController() {
    auto& c = camera();
    stopAnimation();
    disableFocus();
    disableZoom();
    setSquareAspectRatioHidden(true);
    cameraSnapRequestsEnabled(false);
    if (c.controller) c.controller->stop();
    c.imageSetFromSampleBuffer = false;
    setFrontFacing(false);
    videoControllerWillStop();
}

// A lighter stop: the square mask, the facing and the session's video settings stay as they are.
// For that reason resumeVideoController does not set them again.
void GraphicsView::pauseVideoController() {
    auto& c = camera();
    stopAnimation();
    disableFocus();
    disableZoom();
    cameraSnapRequestsEnabled(false);
    if (c.controller) c.controller->stop();
}

void GraphicsView::resumeVideoController() {
    auto& c = camera();
    c.notifyNextImage = true;
    enableFocus();
    enableZoom();
    cameraSnapRequestsEnabled(true);
    videoController().start();
    startAnimation();
}

void GraphicsView::swapFrontAndBackFacing() {
    // The facing and the zoom follow in videoControllerDidSwapFrontAndBack, the controller's
    // delegate call. The focus is reset here because a point chosen on one camera means nothing on
    // the other.
    videoController().swapFrontAndBackCameras(camera().videoCaptureEnabled);
    resetFocusView();
}

void GraphicsView::setFrontFacing(bool front) {
    changed();
    // The engine's setting is the opposite: it mirrors what the back camera sees.
    executeBlock([this, front] {
        if (engine_) engine_->setFrontFacing(!front);
    });
}

void GraphicsView::setLandscape(bool landscape) {
    executeBlock([this, landscape] {
        if (engine_) engine_->setLandscape(landscape);
    });
}

// Sets the engine's zoom and leaves cameraZoomScale as it is. Callers must store the scale
// themselves, as resetZoom and handlePinch do, or stills and focus points will not match the
// picture on screen.
void GraphicsView::setZoom(double factor) {
    // Desktop cameras are single cameras: the zoom is the engine's, about the picture's centre.
    if (!std::isfinite(factor) || factor <= 0) return;
    changed();
    executeBlock([this, factor] {
        if (engine_) engine_->setZoom(static_cast<float>(factor));
    });
}

// In video mode the light is the torch, whose mode is translated so that callers deal in flash
// modes throughout; setFlashMode translates the other way.
int GraphicsView::flashMode() {
    auto& controller = videoController();
    return camera().videoCaptureEnabled ? torchModeToFlashMode(controller.torchMode()) : controller.flashMode();
}

void GraphicsView::setFlashMode(int mode) {
    auto& controller = videoController();
    if (camera().videoCaptureEnabled)
        controller.setTorchMode(flashModeToTorchMode(mode));
    else
        controller.setFlashMode(mode);
}

bool GraphicsView::flashSupported() {
    auto& controller = videoController();
    return camera().videoCaptureEnabled ? controller.torchSupported() : controller.flashSupported();
}

// ---- Square mask and grid ----

void GraphicsView::setSquareAspectRatio(bool square, bool) {
    auto& c = camera();
    c.square = square;
    // Switching the square off while the mask is hidden also drops the pending restore, so showing
    // it again does not bring back what the user turned off.
    if (!square) c.restoreSquare = false;
}

bool GraphicsView::squareAspectRatio() const { return camera_ && camera_->square; }

// May be called twice in a row with the same value: a second hide finds square already false and
// keeps restoreSquare. While hidden, squareAspectRatio() answers false, so stills are not cropped.
void GraphicsView::setSquareAspectRatioHidden(bool hidden) {
    auto& c = camera();
    if (hidden && c.square) {
        c.restoreSquare = true;
        c.square = false;
    } else if (!hidden && c.restoreSquare) {
        c.square = true;
        c.restoreSquare = false;
    }
}

bool GraphicsView::squareMaskShown() const { return squareAspectRatio(); }

void GraphicsView::showSupplementaryViews(bool show) {
    auto& c = camera();
    // Hiding removes the focus indicator, but showing does not bring it back; the next tap or
    // autofocus does.
    if (c.indicator && !show) c.indicator->dismissFocusView(false);
    showGridView(show);
}

void GraphicsView::showGridView(bool show) {
    auto& c = camera();
    // The grid needs all three: the request, the user's setting, and a camera that is not in video
    // mode.
    c.gridShown = show && c.gridSetting && !c.videoCaptureEnabled;
}

bool GraphicsView::gridShown() const { return camera_ && camera_->gridShown; }

void GraphicsView::setGridSetting(bool on) { camera().gridSetting = on; }

void GraphicsView::setCameraImageHandlers(Block didGetImage, Block didGetNextImage) {
    auto& c = camera();
    c.didGetImage = std::move(didGetImage);
    c.didGetNextImage = std::move(didGetNextImage);
}

void GraphicsView::setCameraStartedBlock(Block block) { camera().cameraStartedBlock = std::move(block); }
void GraphicsView::setCameraSwappedBlock(Block block) { camera().cameraSwappedBlock = std::move(block); }

// ---- Stills ----

void GraphicsView::captureSnap(Block willSnap, SnapBlock snapped, Block completion) {
    // Touch delivery pauses until focus has settled; it resumes also when the wait is dropped
    // unrun (the view goes first).
    struct Pause {
        Pause() { foundation::ApplicationUtility::beginIgnoringInteractionEvents(); }
        ~Pause() { end(); }
        void end() {
            // The exchange makes a second call do nothing, so the begin in the constructor is
            // matched by one end, whether that comes from the wait's block or from the destructor.
            if (std::exchange(paused, false)) foundation::ApplicationUtility::endIgnoringInteractionEvents();
        }
        bool paused = true;
    };
    // Shared because the block is kept in a std::function, which must be copyable. When the last
    // copy goes, the pause ends.
    auto pause = std::make_shared<Pause>();
    std::weak_ptr<Life> life = life_;
    waitForFocus([this, life, pause, willSnap = std::move(willSnap), snapped = std::move(snapped),
                  completion = std::move(completion)](bool) {
        // Comes before the life test, so that input returns even if the view has gone.
        pause->end();
        if (life.expired()) return;
        if (willSnap) willSnap();
        setCapturingSnap(true);
        // The order seen by the caller is willSnap, completion, snapped: snap runs its second
        // block before it finishes the picture. The capturing flag is cleared on failure too,
        // since finishSnap calls its block with a null image as well.
        snap(
            [this, snapped](const media::ImageRef& image, const media::Metadata& metadata) {
                setCapturingSnap(false);
                if (snapped) snapped(image, metadata);
            },
            completion);
    });
}

// Returns after the picture has arrived or the time-out has passed, and both blocks have run by
// then. That is why callers may capture the view itself in the completion.
void GraphicsView::snap(SnapBlock completion, Block snapCompletion) {
    struct Result {
        bool done = false;
        StillImageCapture capture;
    };
    // Shared with the delivery block, which the camera may call after this function has returned;
    // a local would be gone by then.
    auto result = std::make_shared<Result>();
    auto& controller = videoController();
    const int orientation = platform::sensors::MotionUtility::sharedInstance().deviceOrientation();
    auto deliver = [result](StillImageCapture capture) {
        if (result->done) return;  // arrived after the time-out: nobody waits for it any more
        result->capture = std::move(capture);
        result->done = true;
    };
    if (foundation::AppConstants::useImageCaptureJPEG())
        controller.captureStillImageJPEG(deliver, orientation, scaleAndCropFactor());
    else
        controller.captureStillImage(deliver, orientation, scaleAndCropFactor());
    // Input is ignored for the length of the wait, so that a tap cannot start a second still
    // inside the first. The end call must follow on both outcomes.
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    const bool arrived = platform::dispatch::mainQueue().runUntil([result] { return result->done; }, seconds(kSnapTimeout));
    foundation::ApplicationUtility::endIgnoringInteractionEvents();
    if (!arrived) {
        // Closes the result, so a late picture is turned away in deliver instead of replacing the
        // error.
        result->done = true;
        result->capture = StillImageCapture{};
        result->capture.error = "The camera did not deliver the picture in time.";
    }
    // Runs as soon as the wait is over, also after a time-out and before the cropping, so it tells
    // that the capture ended and not that it succeeded.
    if (snapCompletion) snapCompletion();
    finishSnap(result->capture.image, result->capture.metadata, completion);
}

void GraphicsView::finishSnap(const media::ImageRef& captured, const media::Metadata& metadata,
                              const SnapBlock& completion) {
    media::ImageRef image = captured;
    // Cuts the centred square: 4032 x 3024 gives a side of 3024 at (504, 0). Cropping comes before
    // the turning upright, so that fewer pixels have to be turned; a centred square covers the
    // same part either way.
    if (image && squareAspectRatio()) {
        const media::Size size = image->size();
        const double side = std::min(size.width, size.height);
        image = media::croppedImage(*image, {std::floor((size.width - side) / 2), std::floor((size.height - side) / 2),
                                             side, side});
    }
    if (image && image->imageOrientation() != media::ImageOrientation::Up) image = media::normalizeOrientation(image);
    if (completion) completion(image, metadata);
}

void GraphicsView::setAlbumSaver(AlbumSaver saver) { camera().albumSaver = std::move(saver); }
void GraphicsView::setSaveOriginal(bool keep) { camera().saveOriginal = keep; }
void GraphicsView::setHdrEnabled(bool enabled) { camera().hdrEnabled = enabled; }

// snapDone tells whether there is a picture and saveDone whether it was saved. They are separate
// because saving can go on after this returns.
void GraphicsView::snapAndSave(std::function<void(bool)> snapDone, std::function<void(bool)> saveDone) {
    snap(
        [this, snapDone, saveDone](const media::ImageRef& image, const media::Metadata& metadata) {
            auto& c = camera();
            // A snapshot that gave no picture, or nowhere to save it, is reported as failed.
            if (!image || !c.albumSaver) {
                // Without a saver the picture itself may still be good, so snapDone can report
                // true while saveDone reports false.
                if (snapDone) snapDone(image != nullptr);
                if (saveDone) saveDone(false);
                return;
            }
            // Gives the saver a callable block even when the caller passed no saveDone.
            auto finished = [saveDone](bool ok) {
                if (saveDone) saveDone(ok);
            };
            if (c.hdrEnabled) {
                // The original is saved with no completion, so saveDone speaks for the styled
                // picture alone. saveOriginal matters just in this branch, as the other one saves
                // the original anyway.
                if (c.saveOriginal) c.albumSaver(image, metadata, nullptr);
                // No picture to restore is given, so the still stays in the engine after the
                // render.
                FullSizeResult styled = drawImageToImage(image);
                if (snapDone) snapDone(styled.image != nullptr);
                if (!styled.image) {
                    finished(false);
                    return;
                }
                c.albumSaver(styled.image, metadata, finished);
            } else {
                c.albumSaver(image, metadata, finished);
                if (snapDone) snapDone(true);
            }
        },
        nullptr);
}

// Stills are cropped by the same factor that zooms the live picture, so the saved picture matches
// the view.
double GraphicsView::scaleAndCropFactor() { return camera().cameraZoomScale; }

void GraphicsView::setCameraSnapRequestBlock(Block block) {
    // The copy kept here tells the destructor that this view has set the shared volume-key action
    // and must take it back.
    camera().cameraSnapRequestBlock = block;
    platform::sensors::VolumeButtonController::sharedInstance().setAction(std::move(block));
}

void GraphicsView::cameraSnapRequestsEnabled(bool enabled) {
    auto& volume = platform::sensors::VolumeButtonController::sharedInstance();
    if (enabled)
        volume.enable();
    else
        volume.disable();
}

// ---- Focus and exposure ----

void GraphicsView::setFocusIndicator(std::shared_ptr<CameraFocusIndicator> indicator) {
    camera().indicator = std::move(indicator);
}

CameraFocusIndicator* GraphicsView::focusIndicator() const { return camera_ ? camera_->indicator.get() : nullptr; }

void GraphicsView::enableFocus() {
    auto& c = camera();
    platform::sensors::MotionUtility::sharedInstance().startDeviceMotionUpdates();
    if (!c.indicator) c.indicator = std::make_shared<HeadlessFocusIndicator>();
    resetFocusView();
    c.focusEnabled = true;
    c.focusObserver = true;
}

void GraphicsView::disableFocus() {
    auto& c = camera();
    if (c.indicator) c.indicator->dismissFocusView(false);
    c.focusEnabled = false;
    removeFocusObserver();
    platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

bool GraphicsView::focusEnabled() const { return camera_ && camera_->focusEnabled; }

// Stops focus changes in adjustingChanged. A later wait that finds the camera still focusing turns
// observing on again for itself.
void GraphicsView::removeFocusObserver() {
    auto& c = camera();
    c.focusObserver = false;
}

void GraphicsView::handleFocusTap(media::Point point) {
    auto& c = camera();
    if (!c.focusEnabled || !c.indicator) return;
    // The tap comes first because it presents the indicator whose exposure control is then put in
    // the middle. resetExposureTargetBias brings the camera's bias to the same place.
    focusAtPoint(point, true);
    c.indicator->resetExposureViewMidpointAndValue();
    resetExposureTargetBias();
}

void GraphicsView::focusAtPoint(media::Point point, bool lockAfterFocus) {
    auto& c = camera();
    if (c.indicator) {
        if (c.indicator->isFocusViewActive()) c.indicator->dismissFocusView(false);
        c.indicator->presentPointFocusView(point);
    }
    focusAndExposureAtPoint(viewPointToDevicePointOfInterest(point), lockAfterFocus);
    std::weak_ptr<Life> life = life_;
    // The return to continuous focus is armed after the wait, not before it, since starting a wait
    // cancels an observation armed earlier.
    waitForPendingFocusAndExposure([this, life](bool) {
        if (life.expired()) return;
        if (camera_->indicator) camera_->indicator->dismissPointFocusViewAfterDelay(0.5);
        delayUnlockFocusAndExposureMode();
    });
}

void GraphicsView::focusAndExposureAtPoint(media::Point d, bool lockAfterFocus) {
    auto* source = videoController().source();
    if (!source || !videoController().hasSession()) return;
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
    const PointOfInterest point{d.x, d.y};
    // With locking, the camera focuses once and holds the result; without it, the camera goes on
    // adjusting at the new point.
    const FocusMode focus = lockAfterFocus ? FocusMode::AutoFocus : FocusMode::ContinuousAutoFocus;
    const ExposureMode exposure = lockAfterFocus ? ExposureMode::AutoExpose : ExposureMode::ContinuousAutoExposure;
    // Focus and exposure are tested apart, so a camera that supports one of them still gets that
    // one.
    if (source->isFocusPointOfInterestSupported() && source->isFocusModeSupported(focus)) source->setFocus(point, focus);
    if (source->isExposurePointOfInterestSupported() && source->isExposureModeSupported(exposure))
        source->setExposure(point, exposure);
}

// Turns a view point into the camera's 0 to 1 coordinates, whose axes are turned a quarter: device
// x comes from view y, and device y from the reversed view x. In a 400 x 800 view with both ratios
// 1, the back camera and no zoom, (100, 200) gives (0.25, 0.75).
media::Point GraphicsView::viewPointToDevicePointOfInterest(media::Point p) {
    auto& c = camera();
    const double W = frame_.width, H = frame_.height;
    // Written as a negated test so that NaN is caught too; the centre is the answer when there is
    // no view to measure by.
    if (!(W > 0) || !(H > 0)) return {0.5, 0.5};
    const media::Size image = currentImageSize();
    const media::Rect display = currentDisplayFrame();
    // Without a picture yet the display and the picture are taken to match.
    const double rx = image.width > 0 && display.width > 0 ? display.width / image.width : 1.0;
    const double ry = image.height > 0 && display.height > 0 ? display.height / image.height : 1.0;
    double x = p.x, y = p.y;
    if (c.controller && c.controller->isFrontFacing()) x = W - x;
    const double z = c.cameraZoomScale;
    // Undoes the zoom about the centre. At zoom 2 in a 400 x 800 view, (100, 200) becomes ((100 +
    // 200) / 2, (200 + 400) / 2) = (150, 300), halfway towards the centre (200, 400).
    if (z > 1) {
        x = (x + W * (z - 1) / 2) / z;
        y = (y + H * (z - 1) / 2) / z;
    }
    return {rx * (y / H), ry * (1 - x / W)};
}

// From the camera's bias to the control's 0 to 1; normalizeExposureTargetBias goes the other way
// despite the near-identical name. With a range of -8 to 8 a bias of 4 gives 0.75. Needs a camera
// source.
double GraphicsView::normalizedExposureTargetBias(double bias) {
    auto* source = videoController().source();
    const double lo = source->minExposureTargetBias(), hi = source->maxExposureTargetBias();
    if (!(hi > lo)) return 0.5;  // no range: the middle, never a division by zero
    return (bias - lo) / (hi - lo);
}

// From 0 to 1 to the camera's bias. A value of 0.5 is the middle of the range, which is a bias of
// 0 just when the range is symmetric: -8 to 8 gives 0, but -2 to 6 gives 2.
double GraphicsView::normalizeExposureTargetBias(double value) {
    auto* source = videoController().source();
    const double lo = source->minExposureTargetBias(), hi = source->maxExposureTargetBias();
    return lo + value * (hi - lo);
}

double GraphicsView::currentExposureTargetBias() {
    return normalizedExposureTargetBias(videoController().source()->exposureTargetBias());
}

void GraphicsView::setExposureTargetBias(double value) {
    // Each change arms the observation afresh, so the camera keeps the chosen exposure until the
    // device is turned away after the last change.
    delayUnlockFocusAndExposureMode();
    if (!videoController().hasSession() || !std::isfinite(value)) return;
    videoController().source()->setExposureTargetBias(normalizeExposureTargetBias(value));
}

void GraphicsView::resetExposureTargetBias() {
    // Set before the session test, so the next pan starts from the middle even when there is no
    // camera to tell.
    camera().exposureReset = true;
    if (!videoController().hasSession()) return;
    videoController().source()->setExposureTargetBias(normalizeExposureTargetBias(0.5));
}

void GraphicsView::restoreFocusAndExposureToDefault() {
    auto& controller = videoController();
    if (!controller.hasSession()) return;
    auto* source = controller.source();
    const bool focus = source->isFocusPointOfInterestSupported() &&
                       source->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    const bool exposure = source->isExposurePointOfInterestSupported() &&
                          source->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    // A camera with neither continuous mode is left untouched, its bias included.
    if (!focus && !exposure) return;
    if (focus) source->setFocus(PointOfInterest{0.5, 0.5}, FocusMode::ContinuousAutoFocus);
    if (exposure) {
        source->setExposure(PointOfInterest{0.5, 0.5}, ExposureMode::ContinuousAutoExposure);
        source->setExposureTargetBias(normalizeExposureTargetBias(0.5));
    }
}

void GraphicsView::resetFocusView() {
    auto& c = camera();
    cancelUnlockFocusAndExposureMode();
    cancelWaitForPendingFocusAndExposure();
    if (c.indicator) c.indicator->dismissFocusView(true);
    restoreFocusAndExposureToDefault();
}

bool GraphicsView::isAdjustingFocus() {
    auto& controller = videoController();
    // The session is tested first, so the source is not asked when no camera is open.
    return controller.hasSession() && controller.source()->isAdjustingFocus();
}

// Does not stop the motion observation itself; it makes the callback already handed over
// ineffective.
void GraphicsView::cancelUnlockFocusAndExposureMode() { ++camera().unlockGeneration; }

void GraphicsView::delayUnlockFocusAndExposureMode() {
    auto& c = camera();
    cancelUnlockFocusAndExposureMode();
    // Taken after the cancel, so it is the newest number. If this is 7 and a tap or pan follows,
    // the counter moves on to 8 and the callback holding 7 does nothing.
    const std::uint64_t generation = c.unlockGeneration;
    std::weak_ptr<Life> life = life_;
    // Once the user turns the device away, the camera goes back to continuous focus and exposure
    // at the centre. The motion service calls on its own thread: the work moves to the main one.
    platform::sensors::MotionUtility::sharedInstance().beginObservingDeviceMotionWithThreshold(
        kTurnedAwayThreshold, [this, life, generation] {
            platform::dispatch::mainQueue().asyncAfter(std::chrono::milliseconds(1), [this, life, generation] {
                // The life test must come first: camera_ is reached through the view, which may be
                // gone by the time the main queue gets here.
                if (life.expired() || camera_->unlockGeneration != generation) return;
                restoreFocusAndExposureToDefault();
            });
        });
}

void GraphicsView::waitForPendingFocusAndExposure(std::function<void(bool)> block) {
    auto& c = camera();
    // Keeps an earlier observation from sending the camera back to the centre while the new point
    // is still settling.
    cancelUnlockFocusAndExposureMode();
    auto& controller = videoController();
    // Without a session the source is null and all the watch flags stay false, so there is nothing
    // to wait for on the camera's side.
    auto* source = controller.hasSession() ? controller.source() : nullptr;
    FocusExposureWait::Watch watch;
    watch.focus = source && source->isFocusPointOfInterestSupported() &&
                  source->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    watch.exposure = source && source->isExposurePointOfInterestSupported() &&
                     source->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    watch.focusAdjusting = watch.focus && source->isAdjustingFocus();
    // The wait learns from adjustingChanged that focusing has ended, and that drops focus changes
    // unless they are observed.
    if (watch.focusAdjusting) c.focusObserver = true;
    c.wait.waitForPendingFocusAndExposure(watch, std::move(block));
}

void GraphicsView::waitForFocus(std::function<void(bool)> block) {
    auto& c = camera();
    cancelUnlockFocusAndExposureMode();
    // The camera is asked just when no wait is pending; otherwise the new block is handed over
    // with adjusting false, next to the wait already there.
    const bool adjusting = !c.wait.pending() && isAdjustingFocus();
    if (adjusting) c.focusObserver = true;
    c.wait.waitForFocus(adjusting, std::move(block));
}

void GraphicsView::adjustingChanged(bool focus, bool adjusting) {
    auto& c = camera();
    // Focus changes count while observed, exposure changes while a wait needs them. The rest are
    // dropped before they reach the waits.
    const bool observed = focus ? c.focusObserver : c.wait.waitingForExposure();
    if (!observed) return;
    // The waits are served first and for both kinds of change; what follows is about the indicator
    // and concerns focus alone.
    c.wait.adjustingChanged(focus, adjusting);
    // Continuous focus at the centre refocusing by itself shows the auto-focus indicator.
    auto& controller = videoController();
    if (!focus || !controller.hasSession() || !c.indicator) return;
    auto* source = controller.source();
    // The exact comparison works because 0.5 has an exact binary form and
    // restoreFocusAndExposureToDefault sets that very value. After a tap the mode is AutoFocus, so
    // the auto-focus indicator stays away.
    if (source->focusMode() != FocusMode::ContinuousAutoFocus || !(source->focusPointOfInterest() == PointOfInterest{0.5, 0.5}))
        return;
    if (adjusting) {
        if (!c.indicator->isAutoFocusViewActive())
            c.indicator->presentAutoFocusView({frame_.width / 2, frame_.height / 2});
        resetExposureTargetBias();
    } else if (c.indicator->isAutoFocusViewActive()) {
        // The indicator stays for half a second after focusing ends. The view may go in that time,
        // hence the life test in the block.
        std::weak_ptr<Life> life = life_;
        platform::dispatch::mainQueue().asyncAfter(std::chrono::milliseconds(500), [this, life] {
            if (!life.expired() && camera_->indicator) camera_->indicator->dismissFocusView(true);
        });
    }
}

void GraphicsView::cancelWaitForPendingFocusAndExposure() { camera().wait.cancelWaitForPendingFocusAndExposure(); }

void GraphicsView::handleFocusPan(media::Point translation, media::Size viewSize) {
    auto& c = camera();
    if (!c.indicator || !c.indicator->isPointFocusViewActive()) return;
    // The measured frame rate scales the step; before any is measured, the default rate's step.
    const double measured = frameRate();
    const double fps = foundation::AppConstants::defaultRealtimeFramerate();
    // The fewer frames a second, the larger the step: at the default rate k is 0.025, at half of
    // it 0.05. The test keeps a zero or infinite rate out of the division.
    const double k = (measured > 0 && std::isfinite(measured) ? fps / measured : 1.0) * 0.025;
    double delta = 0, length = viewSize.height;
    // Picks the axis that runs up and down for the user in this orientation, with a sign that
    // makes an upward drag raise the exposure, and the view's length along that axis.
    switch (foundation::AppConstants::orientation()) {
    case 2: delta = translation.y; break;
    case 4:
        delta = -translation.x;
        length = viewSize.width;
        break;
    case 3:
        delta = translation.x;
        length = viewSize.width;
        break;
    default: delta = -translation.y; break;
    }
    if (!(length > 0) || !std::isfinite(delta)) return;
    // The first pan, and the first after a reset, begin in the middle, and the indicator is set to
    // match before the step is added.
    if (c.exposureValue == kUnsetExposure || c.exposureReset) {
        c.exposureReset = false;
        c.exposureValue = 0.5;
        c.indicator->setExposureViewMidpointValue(0.5);
        c.indicator->setExposureViewValue(0.5);
    }
    // With k at 0.025, a drag of 80 along a length of 800 adds 0.025 x 80 / 800 = 0.0025, so 0.5
    // becomes 0.5025. The clamp keeps the value within what setExposureTargetBias expects.
    c.exposureValue = std::clamp(c.exposureValue + k * delta / length, 0.0, 1.0);
    c.indicator->setExposureViewValue(c.exposureValue);
    setExposureTargetBias(c.exposureValue);
}

// Before the first pan this is the unset marker, a huge number, and not a value between 0 and 1.
double GraphicsView::exposureValue() const { return camera_ ? camera_->exposureValue : kUnsetExposure; }

// ---- Zoom ----

void GraphicsView::resetZoom() {
    camera().cameraZoomScale = 1.0;  // single cameras start unzoomed, front or back
    setZoom(1.0);
}

void GraphicsView::enableZoom() {
    // Resets before allowing pinches, so that each session begins at 1; disableZoom resets as
    // well, leaving no zoom that the user could not undo.
    resetZoom();
    camera().zoomEnabled = true;
}

void GraphicsView::disableZoom() {
    resetZoom();
    camera().zoomEnabled = false;
}

bool GraphicsView::zoomEnabled() const { return camera_ && camera_->zoomEnabled; }

double GraphicsView::cameraZoomScale() const { return camera_ ? camera_->cameraZoomScale : 1.0; }

void GraphicsView::handlePinch(double scale, bool began) {
    auto& c = camera();
    if (!c.zoomEnabled) return;
    if (began) c.pinchStart = c.cameraZoomScale;
    if (!std::isfinite(scale)) return;
    // A pinch begun at 2 with a scale of 1.5 asks for 3; a scale of 0.2 asks for 0.4 and is held
    // at 1.
    double zoom = std::max(1.0, c.pinchStart * scale);
    // The camera is asked at the first pinch, and the answer is kept for later ones.
    if (!c.maximumComputed) {
        c.maximumComputed = true;
        // A camera that reports no usable still crop (0, NaN, below 1) leaves the zoom at 1 rather
        // than sending the engine a zoom of 0.
        const double still = videoController().stillImageMaxScaleAndCropFactor();
        // A crop limit of 3 gives 3, one of 16 is held at 5, and one of 0 gives 1.
        c.maximumZoom = std::max(1.0, std::isfinite(still) ? std::min(still, c.maximumZoom) : 1.0);
    }
    zoom = std::min(zoom, c.maximumZoom);
    // Stored after both limits and together with the engine's zoom, since stills and focus points
    // are worked out from it.
    c.cameraZoomScale = zoom;
    setZoom(zoom);
}

// ---- Live recording ----

int GraphicsView::videoOrientationForOrientation(int deviceOrientation) {
    // Numbers outside 1 to 4 share the answer of 2, so a recording gets a usable orientation
    // whatever the device reports.
    switch (deviceOrientation) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 0;
    case 4: return 1;
    default: return 2;
    }
}

void GraphicsView::enableVideoCapture(bool on) {
    auto& c = camera();
    auto& controller = videoController();
    // Set before the controller is touched and before showGridView below, which reads it.
    c.videoCaptureEnabled = on;
    if (on) {
        platform::sensors::VolumeButtonController::sharedInstance().delayEventsForDuration(1);
        foundation::ApplicationUtility::beginIgnoringInteractionEvents();
        // Ends the pause begun above after one second. The block captures nothing of the view, so
        // input returns even if the view is gone by then.
        platform::dispatch::mainQueue().asyncAfter(std::chrono::seconds(1),
                                                  [] { foundation::ApplicationUtility::endIgnoringInteractionEvents(); });
        controller.setSessionPresetAndEnableAudio(
            VideoController::defaultVideoSessionPreset(controller.videoDevicePosition()), true);
        controller.setDeviceColorSpace(0);
        // Applies the current torch mode again, now that the session has changed.
        controller.setTorchMode(controller.torchMode());
        // Keeps the screen from sleeping while in video mode; the other branch allows it again.
        foundation::ApplicationUtility::setIdleTimerDisabled(true);
    } else {
        controller.setSessionPresetAndEnableAudio(
            VideoController::defaultSnapSessionPreset(controller.videoDevicePosition()), false);
        controller.setDeviceColorSpace(VideoController::defaultDeviceColorSpace());
        foundation::ApplicationUtility::setIdleTimerDisabled(false);
        platform::sensors::VolumeButtonController::sharedInstance().reset();
    }
    // Runs the grid rule again under the new mode, which hides the grid when video mode comes on.
    showGridView(c.gridShown);
}

bool GraphicsView::videoCaptureEnabled() const { return camera_ && camera_->videoCaptureEnabled; }
bool GraphicsView::capturingVideo() const { return camera_ && camera_->capturingVideo; }

void GraphicsView::videoControllerWillStart() {
    // The flag is already true here; calling again applies the session's video settings, which a
    // stop took away.
    if (camera().videoCaptureEnabled) enableVideoCapture(true);
}

void GraphicsView::videoControllerWillStop() {
    if (!camera().videoCaptureEnabled) return;
    // This gives the session its still settings back but also clears the flag, which is why the
    // flag is set again afterwards.
    enableVideoCapture(false);
    camera().videoCaptureEnabled = true;  // the mode is remembered while the camera is stopped
}

void GraphicsView::beginVideoCapture() {
    camera().capturingVideo = true;
    const int o = platform::sensors::MotionUtility::sharedInstance().deviceOrientation();
    // Queued ahead of the recording call on the same queue, so the engine knows the layout when
    // recording begins.
    setLandscape(o == 3 || o == 4);
    beginVideoRecordingWithOrientation(videoOrientationForOrientation(o));
}

std::optional<std::filesystem::path> GraphicsView::endVideoCapture() {
    // Cleared first, so no more sound is sent to the engine while the movie is being finished.
    camera().capturingVideo = false;
    auto path = finishVideoRecording();
    // Comes after the finish, so the layout does not change under frames that still belong to the
    // recording.
    setLandscape(false);
    return path;
}

bool GraphicsView::beginVideoRecordingWithOrientation(int orientation) {
    bool started = false;
    executeBlockAndWaitForCompletion([&] {
        // Recording needs a picture in the engine; before the first camera frame the answer is
        // false.
        if (engine_ && engine_->hasInput) started = engine_->beginVideoRecordingWithOrientation(orientation, true);
    });
    return started;
}

// Waits for the engine to finish, so the returned path is its final answer; it is empty when there
// is no engine.
std::optional<std::filesystem::path> GraphicsView::finishVideoRecording() {
    std::optional<std::filesystem::path> path;
    executeBlockAndWaitForCompletion([&] {
        if (engine_) path = engine_->finishVideoRecording();
    });
    return path;
}

void GraphicsView::setVideoOutputSize(media::Size size) {
    // Waits, so the size is in place before a recording that the caller starts next.
    executeBlockAndWaitForCompletion([&] {
        if (engine_) engine_->setVideoOutputSize(CVector2<double>{size.width, size.height});
    });
}

}  // namespace render_view
