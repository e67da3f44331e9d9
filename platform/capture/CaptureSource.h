// The camera as the rest of the program sees it: one capture source that runs a camera (front or
// back), delivers its frames as BGRA pixels with their times and orientation, optionally the
// microphone's sound, takes stills, and carries the controls a camera device offers (focus and
// exposure points, exposure bias, zoom within its limits, flash and torch, frame rate).
//
// Two implementations: the stand-in source (StandInCaptureSource.h: a generated pattern or a
// decoded video at a set frame rate, no hardware) and the desktop camera through Qt Multimedia
// (made by the quillora_platform_qt target). The program asks `makeCaptureSource()`, which answers
// from the installed factory (the stand-in until the Qt target installs its own).
//
// Threads: every operation is called on the main thread, and every handler is called on the main
// thread (through platform::dispatch::mainQueue()). A frame's pixels are valid only during the
// frame handler's call. A frame that arrives while the previous one is still waiting for the main
// thread is dropped, not queued (late frames are discarded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::capture {

// Which camera: the numbers of the device positions.
enum class CameraPosition : int { Unspecified = 0, Back = 1, Front = 2 };

// Session presets: what picture size the session delivers.
enum class SessionPreset : int {
    Photo = 0,   // the camera's largest still size; frames at a preview size
    VGA640x480,  // 640 x 480
    HD1280x720,  // 1280 x 720
    HD1920x1080, // 1920 x 1080
};
// The frame size of a preset (Photo: 1280 x 960 frames).
struct PresetSize {
    int width = 0;
    int height = 0;
};
PresetSize presetFrameSize(SessionPreset preset);

// Focus and exposure modes: 0 locked, 1 once (then locked), 2 continuous.
enum class FocusMode : int { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class ExposureMode : int { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };
// Flash and torch modes: 0 off, 1 on, 2 auto.
enum class FlashMode : int { Off = 0, On = 1, Auto = 2 };
using TorchMode = FlashMode;
// The next mode of the shutter's flash cycle: off -> auto -> on -> off.
FlashMode nextFlashMode(FlashMode mode);

// A presentation time: value / timescale seconds.
struct CaptureTime {
    std::int64_t value = 0;
    std::int32_t timescale = 600;
    double seconds() const { return timescale > 0 ? static_cast<double>(value) / timescale : 0.0; }
};

// One camera frame: B, G, R, A bytes, top row first. `orientation` is the picture orientation
// code (0 up, 1 down, 2 left, 3 right, 4..7 their mirrored forms) that turns the pixels upright
// as the camera is held; a desktop webcam delivers upright frames (0).
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    const std::uint8_t* pixels = nullptr;
    CaptureTime time;
    int orientation = 0;
    bool displayP3 = false;
};

// Microphone sound: interleaved float samples in -1..1.
struct AudioBuffer {
    CaptureTime time;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;
};

// A still: B, G, R, A rows (packed, width x 4 bytes a row) and the EXIF orientation (1..8) that
// shows it upright; `error` is set (and the pixels empty) when the capture failed.
struct StillImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    int exifOrientation = 1;
    CaptureTime time;
    std::string make;   // the camera's maker and model, when known
    std::string model;
    std::string error;
    bool ok() const { return error.empty() && width > 0 && height > 0; }
};

struct FrameRateRange {
    double minimum = 0;
    double maximum = 0;
};

// A point of interest: (0, 0) top left to (1, 1) bottom right of the sensor's picture.
struct PointOfInterest {
    double x = 0.5;
    double y = 0.5;
    bool operator==(const PointOfInterest&) const = default;
};

// What went wrong with the camera.
enum class CaptureErrorKind : int {
    NoCamera = 1,      // no camera at the wanted position (or none at all)
    Disconnected = 2,  // the camera went away while the session ran (unplugged)
    Failed = 3,        // the device reported an error
};
struct CaptureError {
    CaptureErrorKind kind = CaptureErrorKind::Failed;
    std::string message;
};

class CaptureSource {
public:
    using FrameHandler = std::function<void(const VideoFrame&)>;
    using AudioHandler = std::function<void(const AudioBuffer&)>;
    using StillHandler = std::function<void(StillImage)>;
    using ErrorHandler = std::function<void(const CaptureError&)>;
    // Called when the device starts or stops adjusting focus (focus true) or exposure (false).
    using AdjustingHandler = std::function<void(bool focus, bool adjusting)>;

    virtual ~CaptureSource() = default;

    // A short name for logs and the settings ("stand-in", "Qt Multimedia: <camera>").
    virtual std::string name() const = 0;

    // ---- Cameras ----
    virtual bool hasCamera(CameraPosition position) const = 0;
    // The camera in use (Unspecified when none could be opened).
    virtual CameraPosition position() const = 0;
    // Switches to the camera at the position; false (nothing changed) when there is none.
    virtual bool setPosition(CameraPosition position) = 0;
    // The camera's maker and model, for the still's metadata.
    virtual std::string deviceMake() const { return {}; }
    virtual std::string deviceModel() const { return {}; }

    // ---- Session ----
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // False once the camera has gone away (after the error handler heard Disconnected).
    virtual bool isConnected() const = 0;
    virtual SessionPreset sessionPreset() const = 0;
    virtual bool canSetSessionPreset(SessionPreset preset) const = 0;
    virtual void setSessionPreset(SessionPreset preset) = 0;
    // The frame-rate ranges of the current format, and the rate frames are delivered at
    // (pinned: the minimum and maximum frame durations are equal).
    virtual std::vector<FrameRateRange> frameRateRanges() const = 0;
    virtual void setFrameRate(double framesPerSecond) = 0;
    virtual double frameRate() const = 0;
    // The microphone: sound flows to the audio handler while enabled and running.
    virtual bool hasMicrophone() const = 0;
    virtual void setAudioEnabled(bool enabled) = 0;
    virtual bool audioEnabled() const = 0;
    // 0 sRGB, 1 Display P3 (only where the camera offers it; ignored otherwise).
    virtual void setColorSpace(int colorSpace) { (void)colorSpace; }
    virtual int colorSpace() const { return 0; }

    // ---- Focus and exposure ----
    virtual bool isFocusPointOfInterestSupported() const = 0;
    virtual bool isFocusModeSupported(FocusMode mode) const = 0;
    virtual FocusMode focusMode() const = 0;
    virtual PointOfInterest focusPointOfInterest() const = 0;
    // Sets the point (when supported) and the mode (when supported); the device then adjusts.
    virtual void setFocus(std::optional<PointOfInterest> point, FocusMode mode) = 0;
    virtual bool isAdjustingFocus() const = 0;

    virtual bool isExposurePointOfInterestSupported() const = 0;
    virtual bool isExposureModeSupported(ExposureMode mode) const = 0;
    virtual ExposureMode exposureMode() const = 0;
    virtual PointOfInterest exposurePointOfInterest() const = 0;
    virtual void setExposure(std::optional<PointOfInterest> point, ExposureMode mode) = 0;
    virtual bool isAdjustingExposure() const = 0;
    // Exposure bias in EV within [minimum, maximum]; values outside are clamped, NaN is refused.
    virtual double minExposureTargetBias() const = 0;
    virtual double maxExposureTargetBias() const = 0;
    virtual double exposureTargetBias() const = 0;
    virtual void setExposureTargetBias(double bias) = 0;

    // ---- Zoom ----
    // The device's zoom factor within [min, max] (1..1 without optical or digital zoom); values
    // outside are clamped and NaN is refused.
    virtual double minZoomFactor() const = 0;
    virtual double maxZoomFactor() const = 0;
    virtual double zoomFactor() const = 0;
    virtual void setZoomFactor(double factor) = 0;
    // The largest scale-and-crop factor a still may be taken with (the still's digital zoom).
    virtual double stillMaxScaleAndCropFactor() const = 0;

    // ---- Flash and torch ----
    virtual bool hasFlash() const = 0;
    virtual FlashMode flashMode() const = 0;
    virtual void setFlashMode(FlashMode mode) = 0;
    virtual bool hasTorch() const = 0;
    virtual TorchMode torchMode() const = 0;
    virtual void setTorchMode(TorchMode mode) = 0;

    // ---- Stills ----
    // Takes one still with the device orientation (1 portrait, 2 upside down, 3 and 4 the
    // landscapes) and the scale-and-crop factor (1 = none). The handler is called exactly once,
    // on the main thread, with the still or with its error.
    virtual void captureStill(int deviceOrientation, double scaleAndCropFactor, StillHandler handler) = 0;

    // ---- Handlers (main thread; a null handler removes it) ----
    void setFrameHandler(FrameHandler handler) { frameHandler_ = std::move(handler); }
    void setAudioHandler(AudioHandler handler) { audioHandler_ = std::move(handler); }
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    void setAdjustingHandler(AdjustingHandler handler) { adjustingHandler_ = std::move(handler); }

protected:
    // For implementations: call the handlers (main thread).
    void deliverFrame(const VideoFrame& frame) {
        if (frameHandler_) frameHandler_(frame);
    }
    void deliverAudio(const AudioBuffer& audio) {
        if (audioHandler_) audioHandler_(audio);
    }
    void deliverError(const CaptureError& error) {
        if (errorHandler_) errorHandler_(error);
    }
    void deliverAdjusting(bool focus, bool adjusting) {
        if (adjustingHandler_) adjustingHandler_(focus, adjusting);
    }

private:
    FrameHandler frameHandler_;
    AudioHandler audioHandler_;
    ErrorHandler errorHandler_;
    AdjustingHandler adjustingHandler_;
};

// ---- Choosing the source ----
// Makes the program's capture source for the position (the camera at the other position when
// none is there). The factory installed last decides; without one, the stand-in.
using CaptureSourceFactory = std::function<std::unique_ptr<CaptureSource>(CameraPosition preferred)>;
void setCaptureSourceFactory(CaptureSourceFactory factory);
std::unique_ptr<CaptureSource> makeCaptureSource(CameraPosition preferred = CameraPosition::Back);
// True when QUILLORA_CAMERA is "stand-in": the program uses the stand-in whatever cameras exist.
bool standInRequested();

// Frame-rate choice: the rate itself when some range holds it, else the largest maximum when the
// rate is above every range, else the smallest minimum. No ranges: the rate.
double chooseFrameRate(const std::vector<FrameRateRange>& ranges, double wanted);

}  // namespace platform::capture
