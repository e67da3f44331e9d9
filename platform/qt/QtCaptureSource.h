// The desktop camera through Qt Multimedia (a webcam through V4L2, or whatever camera Qt finds):
// a QCamera in a QMediaCaptureSession whose frames reach a QVideoSink and are handed on as BGRA,
// stills through QImageCapture, the microphone through QAudioSource. A camera that disappears
// from the system while in use (unplugged) stops the session and reports Disconnected.
//
// Desktop cameras mostly lack focus points, torches and flashes: the source reports what Qt says
// the device supports and ignores requests for the rest, as a device without them would.
#pragma once

#include <map>
#include <memory>

#include "platform/capture/CaptureSource.h"

class QAudioSource;
class QCamera;
class QImageCapture;
class QIODevice;
class QMediaCaptureSession;
class QObject;
class QVideoFrame;
class QVideoSink;

namespace platform::qt {

class QtCaptureSource : public capture::CaptureSource {
public:
    // Opens the camera at the position (or the other one); `available()` answers whether any was.
    explicit QtCaptureSource(capture::CameraPosition position);
    ~QtCaptureSource() override;
    bool available() const { return position_ != capture::CameraPosition::Unspecified; }

    std::string name() const override;
    bool hasCamera(capture::CameraPosition position) const override;
    capture::CameraPosition position() const override { return position_; }
    bool setPosition(capture::CameraPosition position) override;
    std::string deviceModel() const override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    bool isConnected() const override { return connected_; }
    capture::SessionPreset sessionPreset() const override { return preset_; }
    bool canSetSessionPreset(capture::SessionPreset preset) const override;
    void setSessionPreset(capture::SessionPreset preset) override;
    std::vector<capture::FrameRateRange> frameRateRanges() const override;
    void setFrameRate(double framesPerSecond) override;
    double frameRate() const override { return frameRate_; }
    bool hasMicrophone() const override;
    void setAudioEnabled(bool enabled) override;
    bool audioEnabled() const override { return audioEnabled_; }

    bool isFocusPointOfInterestSupported() const override;
    bool isFocusModeSupported(capture::FocusMode mode) const override;
    capture::FocusMode focusMode() const override;
    capture::PointOfInterest focusPointOfInterest() const override;
    void setFocus(std::optional<capture::PointOfInterest> point, capture::FocusMode mode) override;
    bool isAdjustingFocus() const override { return false; }

    bool isExposurePointOfInterestSupported() const override { return false; }
    bool isExposureModeSupported(capture::ExposureMode mode) const override;
    capture::ExposureMode exposureMode() const override { return exposureMode_; }
    capture::PointOfInterest exposurePointOfInterest() const override { return {}; }
    void setExposure(std::optional<capture::PointOfInterest> point, capture::ExposureMode mode) override;
    bool isAdjustingExposure() const override { return false; }
    double minExposureTargetBias() const override;
    double maxExposureTargetBias() const override;
    double exposureTargetBias() const override;
    void setExposureTargetBias(double bias) override;

    double minZoomFactor() const override;
    double maxZoomFactor() const override;
    double zoomFactor() const override;
    void setZoomFactor(double factor) override;
    // Stills are zoomed in software, up to the render view's own zoom limit.
    double stillMaxScaleAndCropFactor() const override { return 5.0; }

    bool hasFlash() const override;
    capture::FlashMode flashMode() const override;
    void setFlashMode(capture::FlashMode mode) override;
    bool hasTorch() const override;
    capture::TorchMode torchMode() const override;
    void setTorchMode(capture::TorchMode mode) override;

    void captureStill(int deviceOrientation, double scaleAndCropFactor, StillHandler handler) override;

private:
    struct State;
    void openCamera();
    void connectCamera();
    void takeFrame(const QVideoFrame& frame);
    bool exposureSupported() const;
    void applyFormat();
    void checkStillConnected();
    void readAudio();

    std::unique_ptr<State> state_;
    capture::CameraPosition position_ = capture::CameraPosition::Unspecified;
    capture::SessionPreset preset_ = capture::SessionPreset::Photo;
    capture::ExposureMode exposureMode_ = capture::ExposureMode::ContinuousAutoExposure;
    double frameRate_ = 30.0;
    bool running_ = false;
    bool connected_ = true;
    bool audioEnabled_ = false;
};

// Installs the factory that makes the desktop camera when one exists (the stand-in otherwise, or
// when QUILLORA_CAMERA=stand-in). Call once a QGuiApplication exists.
void installQtCaptureSourceFactory();

}  // namespace platform::qt
