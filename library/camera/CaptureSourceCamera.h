// The camera screen's CameraSource over the program's capture source (the desktop camera through
// Qt Multimedia, or the stand-in camera): one capture source runs the front or the back camera;
// each camera is a CameraDevice whose settings, made between lock and unlock, go to the capture
// source at the unlock; frames become pictures for the preview, stills JPEG data with the
// camera's make, model and orientation, and a camera that goes away the screen's failure.
#pragma once

#include <QObject>

#include "library/camera/CameraSource.h"
#include "platform/capture/CaptureSource.h"

namespace library {

class CaptureSourceCamera;

class CaptureCameraDevice : public CameraDevice {
public:
    CaptureCameraDevice(CameraPosition position, CaptureSourceCamera& owner);
    void unlockForConfiguration() override;
    // Reads the capture source's settings into this device (when it is the source's camera).
    void refresh();

private:
    CaptureSourceCamera& owner_;
};

class CaptureSourceCamera : public CameraSource {
public:
    explicit CaptureSourceCamera(std::unique_ptr<platform::capture::CaptureSource> source);
    ~CaptureSourceCamera() override;

    std::vector<std::shared_ptr<CameraDevice>> devices() const override;
    bool setCurrentDevice(const std::shared_ptr<CameraDevice>& device) override;
    std::shared_ptr<CameraDevice> currentDevice() const override { return current_; }
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return source_->isRunning(); }
    void setPreviewEnabled(bool enabled) override { previewEnabled_ = enabled; }
    bool isConnected() const override { return source_->isConnected(); }
    void setScaleAndCropFactor(double factor) override { scaleAndCrop_ = factor; }
    double maxScaleAndCropFactor() const override { return source_->stillMaxScaleAndCropFactor(); }
    bool isPreviewMirrored() const override;
    QSizeF cleanAperture() const override { return aperture_; }
    void captureJPEGStillImageAsynchronously(StillCaptureHandler handler) override;

    platform::capture::CaptureSource& captureSource() const { return *source_; }
    bool isCurrent(const CameraDevice* device) const { return current_.get() == device; }

private:
    void frameArrived(const platform::capture::VideoFrame& frame);

    std::unique_ptr<platform::capture::CaptureSource> source_;
    std::shared_ptr<CaptureCameraDevice> back_, front_;
    std::shared_ptr<CameraDevice> current_;
    bool previewEnabled_ = true;
    double scaleAndCrop_ = 1;
    QSizeF aperture_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A frame's BGRA pixels as a picture turned upright by its orientation code (0 to 7).
QImage imageFromVideoFrame(const platform::capture::VideoFrame& frame);

}  // namespace library
