// VideoController: the render view's live camera session over a capture source (the desktop
// camera or the stand-in, platform/capture). It picks session presets and frame rates, colour
// space, flash and torch, swaps the front and back cameras, takes stills, and hands every camera
// frame and every buffer of microphone sound to its targets on the main thread. A camera that
// goes away while in use leaves the controller in an error state (no frames, `hasCameraError`),
// never a crash.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/Image.h"
#include "media/Metadata.h"
#include "platform/capture/CaptureSource.h"

namespace library {

class VideoController;

class VideoControllerDelegate {
public:
    virtual ~VideoControllerDelegate() = default;
    // `front`: going to the front camera (will), the front camera in use after the swap (did).
    virtual void videoControllerWillSwapFrontAndBack(VideoController& controller, bool front) {}
    virtual void videoControllerDidSwapFrontAndBack(VideoController& controller, bool front) {}
};

// A still as taken: the upright picture and its metadata, or why there is none.
struct StillImageCapture {
    media::ImageRef image;
    media::Metadata metadata;
    std::string error;

    // From a still of the capture source: the pixels turned upright by the still's orientation
    // (the metadata then says "up", as the pixels are), and the metadata stamped with the given
    // auto-populate bits (position only where the location service has one).
    static StillImageCapture fromStill(const platform::capture::StillImage& still, std::uint32_t autoPopulateBits);
};

// Stills take their position from the location service, and only while it runs (the
// "Geotagging" setting on): a fix held from before geotagging was turned off is never written.
// Installs the position and heading readers of the media metadata environment.
void installLocationServiceForStills();

class VideoController {
public:
    using Position = platform::capture::CameraPosition;
    using Preset = platform::capture::SessionPreset;
    using FrameTarget = std::function<void(const platform::capture::VideoFrame&)>;
    using AudioTarget = std::function<void(const platform::capture::AudioBuffer&)>;
    using StillBlock = std::function<void(StillImageCapture)>;
    using ErrorHandler = std::function<void(const platform::capture::CaptureError&)>;

    // Metadata bits of stills: position, date taken, software and make and model; the compressed
    // form without make and model.
    static constexpr std::uint32_t kStillMetadataBits = 75;
    static constexpr std::uint32_t kCompressedStillMetadataBits = 11;

    // ---- Defaults ----
    static Preset defaultFrontFacingSnapSessionPreset();
    static Preset defaultBackFacingSnapSessionPreset();
    static Preset defaultSnapSessionPreset(Position position);
    static Preset defaultBackFacingVideoSessionPreset();
    static Preset defaultFrontFacingVideoSessionPreset();
    static Preset defaultVideoSessionPreset(Position position);
    static bool photoPresetCaptureSessionAvailable();
    static bool useStillImageCaptureOutput();
    static bool useVideoStabilization();
    static int defaultDeviceColorSpace() { return 1; }

    // The program's capture source (platform::capture::makeCaptureSource) at the back camera when
    // there is one, else the front one. The session is configured and stopped.
    VideoController();
    // The given source (tests give the stand-in) at the given position.
    explicit VideoController(std::unique_ptr<platform::capture::CaptureSource> source,
                             std::optional<Position> position = std::nullopt);
    ~VideoController();
    VideoController(const VideoController&) = delete;
    VideoController& operator=(const VideoController&) = delete;

    // False when no camera could be opened (the device facts then record no camera connection).
    bool hasSession() const { return session_; }
    platform::capture::CaptureSource* source() const { return source_.get(); }

    // ---- Session ----
    void start();
    void stop();
    bool isRunning() const;
    Preset sessionPreset() const { return sessionPreset_; }
    // Nothing when the preset is already set; else the preset, then both cameras' frame rate.
    void setSessionPreset(Preset preset);
    void setSessionPresetAndEnableAudio(Preset preset, bool audio);
    void enableAudio(bool enable);
    bool audioEnabled() const;
    // The size of the last frame.
    int sessionPresetWidth() const { return videoWidth_; }
    int sessionPresetHeight() const { return videoHeight_; }
    void setTarget(FrameTarget target) { target_ = std::move(target); }
    void setAudioTarget(AudioTarget target) { audioTarget_ = std::move(target); }
    void setDelegate(VideoControllerDelegate* delegate) { delegate_ = delegate; }
    // How many times the session was configured (tests: a preset already set changes nothing).
    int configurationCount() const { return configurations_; }

    // ---- Errors ----
    // The camera went away or failed: the session stops; the handler hears it once per error.
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    bool hasCameraError() const { return error_.has_value(); }
    const std::optional<platform::capture::CaptureError>& cameraError() const { return error_; }

    // ---- Cameras ----
    bool hasBackFacingCamera() const;
    bool hasFrontFacingCamera() const;
    bool isFrontFacing() const { return videoDevicePosition_ == Position::Front; }
    Position videoDevicePosition() const { return videoDevicePosition_; }
    bool videoDevicePositionSwapPending() const { return swapPending_; }
    void swapFrontAndBackCameras(bool videoMode);
    // Pins the frame rate within the current format's ranges (chooseFrameRate).
    void setFramerate(double rate);
    void setDeviceColorSpace(int colorSpace);

    // ---- Flash and torch (none without one; the cycle is platform::capture::nextFlashMode) ----
    std::optional<platform::capture::FlashMode> flashMode() const;
    void setFlashMode(platform::capture::FlashMode mode);
    bool flashSupported() const;
    void toggleFlashMode();
    std::optional<platform::capture::TorchMode> torchMode() const;
    void setTorchMode(platform::capture::TorchMode mode);
    bool torchSupported() const;
    void toggleTorchMode();
    void lockFocusAndSetTorchMode(platform::capture::TorchMode mode);
    void restoreFocusAndSetTorchMode(platform::capture::TorchMode mode);
    bool hasFlash() const { return flashSupported(); }
    bool hasTorch() const { return torchSupported(); }

    // ---- Stills ----
    double stillImageMaxScaleAndCropFactor() const;
    // Takes a still with the device orientation and the scale-and-crop factor; the block runs
    // exactly once on the main thread, with the picture or with an error (no camera, a failed
    // capture). The compressed form differs only in the metadata it stamps.
    void captureStillImage(StillBlock block, int orientation, double scaleAndCropFactor = 1.0);
    void captureStillImageJPEG(StillBlock block, int orientation, double scaleAndCropFactor = 1.0);

private:
    void configureNewSource(Position position);
    void handleFrame(const platform::capture::VideoFrame& frame);
    void handleError(const platform::capture::CaptureError& error);
    void capture(StillBlock block, int orientation, double factor, std::uint32_t bits);

    std::unique_ptr<platform::capture::CaptureSource> source_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool session_ = false;
    Preset sessionPreset_ = Preset::Photo;
    Position videoDevicePosition_ = Position::Back;
    bool swapPending_ = false;
    platform::capture::TorchMode lastTorchMode_ = platform::capture::TorchMode::Off;
    int videoWidth_ = 0, videoHeight_ = 0;
    int configurations_ = 0;
    FrameTarget target_;
    AudioTarget audioTarget_;
    VideoControllerDelegate* delegate_ = nullptr;
    ErrorHandler errorHandler_;
    std::optional<platform::capture::CaptureError> error_;
};

}  // namespace library
