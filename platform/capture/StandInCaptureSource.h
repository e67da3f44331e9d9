// The stand-in camera: a capture source without hardware. It delivers a generated test picture
// (colour bands, a moving disc and a frame counter, so that a styled camera shows lines that move)
// or the frames of any other generator at a set frame rate, a tone from its "microphone", and
// stills; its controls behave as a device's would, within the limits set in its options: focus
// and exposure adjust for a while after a change (or never settle, for testing time-outs), zoom
// and exposure bias are clamped to their ranges, flash and torch exist where the options say so.
//
// Paced (the default) a thread of its own makes the frames at the frame rate and hands them to
// the main queue; unpaced nothing runs by itself and `step()` delivers the next frame (and its
// sound) at once on the main thread, at the time the frame rate gives it: tests run as fast as
// the machine allows and see the same frames every time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/capture/CaptureSource.h"

namespace platform::capture {

// Fills one BGRA frame (rows packed) of the given size for a frame index and time; false: no
// frame (the source delivers nothing for that tick).
using FrameGenerator =
    std::function<bool(std::int64_t index, double seconds, int width, int height, std::uint8_t* bgra)>;

struct StandInOptions {
    bool backCamera = true;
    bool frontCamera = true;
    bool microphone = true;
    bool hasFlash = false;
    bool hasTorch = true;     // the back camera's torch
    bool paced = true;        // false: frames come only from step()
    double frameRate = 30.0;  // pinned within the frame-rate ranges below
    std::vector<FrameRateRange> frameRateRanges{{1.0, 60.0}};
    SessionPreset preset = SessionPreset::Photo;
    // Overrides the frame size of every preset (tests use tiny frames).
    std::optional<PresetSize> frameSize;
    // The still's size (the sensor's full picture, landscape).
    PresetSize stillSize{1600, 1200};
    // 0: the camera delivers upright frames, as a desktop webcam does; 3: it delivers the
    // sensor's landscape picture, turned a quarter, as a phone held upright does.
    int sensorOrientation = 0;
    // Time the device takes to settle after a focus or exposure change; "never" for testing waits.
    double focusSettleSeconds = 0.1;
    double exposureSettleSeconds = 0.1;
    bool focusNeverSettles = false;
    bool exposureNeverSettles = false;
    double minZoomFactor = 1.0;
    double maxZoomFactor = 4.0;
    double stillMaxScaleAndCropFactor = 4.0;
    double minExposureBias = -2.0;
    double maxExposureBias = 2.0;
    // The sound of the microphone: a sine of this frequency (Hz) at 48 kHz, mono.
    double toneFrequency = 440.0;
    int sampleRate = 48000;
    // The picture; none: the built-in test pattern.
    FrameGenerator generator;
};

// The options of the stand-in that makeCaptureSource() makes when no other camera is used (the
// program sets a video for its picture this way). Main thread.
void setDefaultStandInOptions(StandInOptions options);
StandInOptions defaultStandInOptions();

// The built-in test pattern (also for other generators to fall back on).
void drawStandInPattern(std::int64_t index, double seconds, int width, int height, bool front, std::uint8_t* bgra);

class StandInCaptureSource : public CaptureSource {
public:
    explicit StandInCaptureSource(StandInOptions options = {}, CameraPosition position = CameraPosition::Back);
    ~StandInCaptureSource() override;

    std::string name() const override { return "stand-in"; }
    bool hasCamera(CameraPosition position) const override;
    CameraPosition position() const override { return position_; }
    bool setPosition(CameraPosition position) override;
    std::string deviceMake() const override { return "Quillora"; }
    std::string deviceModel() const override { return "Stand-in camera"; }

    void start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    bool isConnected() const override { return connected_; }
    SessionPreset sessionPreset() const override { return preset_; }
    bool canSetSessionPreset(SessionPreset preset) const override { return connected_; }
    void setSessionPreset(SessionPreset preset) override;
    std::vector<FrameRateRange> frameRateRanges() const override { return options_.frameRateRanges; }
    void setFrameRate(double framesPerSecond) override;
    double frameRate() const override { return frameRate_.load(); }
    bool hasMicrophone() const override { return options_.microphone; }
    void setAudioEnabled(bool enabled) override { audioEnabled_ = enabled && options_.microphone; }
    bool audioEnabled() const override { return audioEnabled_; }
    void setColorSpace(int colorSpace) override { colorSpace_ = colorSpace; }
    int colorSpace() const override { return colorSpace_; }

    bool isFocusPointOfInterestSupported() const override { return position_ == CameraPosition::Back; }
    bool isFocusModeSupported(FocusMode mode) const override { return position_ == CameraPosition::Back; }
    FocusMode focusMode() const override { return focusMode_; }
    PointOfInterest focusPointOfInterest() const override { return focusPoint_; }
    void setFocus(std::optional<PointOfInterest> point, FocusMode mode) override;
    bool isAdjustingFocus() const override { return adjustingFocus_; }

    bool isExposurePointOfInterestSupported() const override { return connected_; }
    bool isExposureModeSupported(ExposureMode mode) const override { return connected_; }
    ExposureMode exposureMode() const override { return exposureMode_; }
    PointOfInterest exposurePointOfInterest() const override { return exposurePoint_; }
    void setExposure(std::optional<PointOfInterest> point, ExposureMode mode) override;
    bool isAdjustingExposure() const override { return adjustingExposure_; }
    double minExposureTargetBias() const override { return options_.minExposureBias; }
    double maxExposureTargetBias() const override { return options_.maxExposureBias; }
    double exposureTargetBias() const override { return exposureBias_; }
    void setExposureTargetBias(double bias) override;

    double minZoomFactor() const override { return options_.minZoomFactor; }
    double maxZoomFactor() const override { return options_.maxZoomFactor; }
    double zoomFactor() const override { return zoom_; }
    void setZoomFactor(double factor) override;
    double stillMaxScaleAndCropFactor() const override { return options_.stillMaxScaleAndCropFactor; }

    bool hasFlash() const override { return options_.hasFlash && position_ == CameraPosition::Back; }
    FlashMode flashMode() const override { return flashMode_; }
    void setFlashMode(FlashMode mode) override;
    bool hasTorch() const override { return options_.hasTorch && position_ == CameraPosition::Back; }
    TorchMode torchMode() const override { return torchMode_; }
    void setTorchMode(TorchMode mode) override;

    void captureStill(int deviceOrientation, double scaleAndCropFactor, StillHandler handler) override;

    // ---- For tests and the app's stand-in ----
    // Unpaced: makes and delivers the next frame (and the sound of its duration) now; false
    // when the source does not run. Main thread.
    bool step();
    // The camera goes away: the session stops and the error handler hears Disconnected.
    void simulateDisconnect();
    // Frames delivered so far, and how many were dropped because the main thread was late.
    std::int64_t deliveredFrames() const { return delivered_.load(); }
    std::int64_t droppedFrames() const { return dropped_.load(); }
    // The still's EXIF orientation for a device orientation under this source's sensor.
    int stillOrientationFor(int deviceOrientation) const;
    const StandInOptions& options() const { return options_; }

private:
    struct Shared;
    PresetSize frameSize() const;
    void makeFrame(std::int64_t index, std::vector<std::uint8_t>& pixels, PresetSize size, double seconds) const;
    void makeAudio(std::int64_t index, AudioBuffer& audio) const;
    void runPaced();
    void stopThread();
    void settleLater(bool focus, double seconds);

    StandInOptions options_;
    CameraPosition position_;
    std::shared_ptr<Shared> shared_;  // what the pacing thread and posted blocks share
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    bool running_ = false;
    bool connected_ = true;
    bool audioEnabled_ = false;
    int colorSpace_ = 0;
    SessionPreset preset_;
    std::atomic<double> frameRate_;
    std::int64_t stepIndex_ = 0;
    // The index of the frame delivered last (on the main thread), which a still shows; -1 before
    // the first.
    std::int64_t shownIndex_ = -1;
    FocusMode focusMode_ = FocusMode::ContinuousAutoFocus;
    ExposureMode exposureMode_ = ExposureMode::ContinuousAutoExposure;
    PointOfInterest focusPoint_;
    PointOfInterest exposurePoint_;
    bool adjustingFocus_ = false;
    bool adjustingExposure_ = false;
    std::uint64_t focusGeneration_ = 0;
    std::uint64_t exposureGeneration_ = 0;
    double exposureBias_ = 0.0;
    double zoom_ = 1.0;
    FlashMode flashMode_ = FlashMode::Off;
    TorchMode torchMode_ = TorchMode::Off;
    std::atomic<std::int64_t> delivered_{0};
    std::atomic<std::int64_t> dropped_{0};
};

}  // namespace platform::capture
