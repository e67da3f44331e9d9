// A camera for machines without one, and for tests: a back and a front camera that deliver a
// generated pattern (or a photograph, slowly panned) at a set frame rate, take JPEG stills of
// the current picture with the metadata a phone's sensor writes, and report focus and exposure
// settling as a device would. It can be unplugged to try what a camera that disappears does.
#pragma once

#include <QObject>
#include <QTimer>

#include "library/camera/CameraSource.h"

namespace library {

// A camera of the stand-in: settles focus and exposure after `settleMilliseconds` (never, when
// negative, as a device that hunts without end).
class PatternCameraDevice : public CameraDevice {
public:
    using CameraDevice::CameraDevice;
    int settleMilliseconds = 150;
    void focusSettingsChanged() override;
    void exposureSettingsChanged() override;

private:
    void settle(bool focus);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PatternCameraSource : public QObject, public CameraSource {
public:
    struct Options {
        bool back = true, front = true;
        bool backFlash = true;
        double framesPerSecond = 15;
        QSize frameSize{640, 480};
        QSize stillSize{1280, 960};
        // The orientation the sensor's stills are stored in (a phone's sensor lies on its side:
        // a portrait picture is stored landscape and tagged Right).
        media::ImageOrientation stillOrientation = media::ImageOrientation::Up;
        // The picture shown instead of the pattern (null: the pattern).
        QImage photo;
        // A capture that never answers (tries the time-out of whoever waits for it).
        bool stillNeverArrives = false;
        bool stillFails = false;
    };

    PatternCameraSource();
    explicit PatternCameraSource(Options options, QObject* parent = nullptr);
    ~PatternCameraSource() override;

    std::vector<std::shared_ptr<CameraDevice>> devices() const override;
    bool setCurrentDevice(const std::shared_ptr<CameraDevice>& device) override;
    std::shared_ptr<CameraDevice> currentDevice() const override { return current_; }
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return running_; }
    void setPreviewEnabled(bool enabled) override { previewEnabled_ = enabled; }
    bool previewEnabled() const { return previewEnabled_; }
    bool isConnected() const override { return connected_; }
    void setScaleAndCropFactor(double factor) override { scaleAndCrop_ = factor; }
    double scaleAndCropFactor() const { return scaleAndCrop_; }
    double maxScaleAndCropFactor() const override { return maxScaleAndCrop; }
    bool isPreviewMirrored() const override;
    QSizeF cleanAperture() const override { return QSizeF(options_.frameSize); }
    void captureJPEGStillImageAsynchronously(StillCaptureHandler handler) override;

    double maxScaleAndCrop = 16;
    // The picture the camera sees now (the frame number decides the pattern's movement).
    QImage frame(QSize size) const;
    int framesDelivered() const { return frameNumber_; }
    int stillsTaken() const { return stills_; }
    // The camera goes away: running stops, the failure is reported once.
    void unplug();
    Options& options() { return options_; }

private:
    void deliverFrame();

    Options options_;
    std::shared_ptr<PatternCameraDevice> back_, front_;
    std::shared_ptr<CameraDevice> current_;
    QTimer timer_;
    bool running_ = false, previewEnabled_ = true, connected_ = true;
    double scaleAndCrop_ = 1;
    int frameNumber_ = 0, stills_ = 0;
};

}  // namespace library
