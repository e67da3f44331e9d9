// What the still camera drives: the cameras of the machine with the controls each reports
// (flash, focus and exposure points and modes, exposure bias, zoom, low-light boost), and a
// source that runs one of them, delivers its live frames and takes JPEG stills. A CameraDevice is
// the screen's record of one camera's settings over the capture source's positions and modes;
// CaptureSourceCamera adapts the program's capture source to it (its devices send what changed at
// the unlock), PatternCameraSource is the pattern camera of the gallery and the tests. Every call and
// every callback is on the main thread. A camera that disappears while running is reported once
// through `failureHandler`; the source then delivers no more frames and refuses stills.
#pragma once

#include <QImage>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/Metadata.h"
#include "platform/capture/CaptureSource.h"

namespace library {

// Camera positions, focus, exposure and flash modes are the capture source's.
using platform::capture::CameraPosition;
using platform::capture::ExposureMode;
using platform::capture::FlashMode;
using platform::capture::FocusMode;

class CameraDevice {
public:
    explicit CameraDevice(CameraPosition position, QString name = {}) : position_(position), name_(std::move(name)) {}
    virtual ~CameraDevice() = default;

    CameraPosition position() const { return position_; }
    const QString& name() const { return name_; }

    // Changes are made between a successful lock and its unlock; a device that cannot be locked
    // (another program holds it) is left as it is.
    bool lockForConfiguration();
    // Ends a configuration; a device over a real camera sends what changed to it here.
    virtual void unlockForConfiguration() { locked_ = false; }
    bool isLocked() const { return locked_; }
    bool lockable = true;

    bool hasFlash = false;
    FlashMode flashMode = FlashMode::Off;

    bool focusPointOfInterestSupported = true;
    bool exposurePointOfInterestSupported = true;
    std::vector<FocusMode> focusModes{FocusMode::AutoFocus, FocusMode::ContinuousAutoFocus};
    std::vector<ExposureMode> exposureModes{ExposureMode::AutoExpose, ExposureMode::ContinuousAutoExposure};
    bool isFocusModeSupported(FocusMode mode) const;
    bool isExposureModeSupported(ExposureMode mode) const;
    FocusMode focusMode = FocusMode::ContinuousAutoFocus;
    ExposureMode exposureMode = ExposureMode::ContinuousAutoExposure;
    QPointF focusPointOfInterest{0.5, 0.5}, exposurePointOfInterest{0.5, 0.5};
    // Called once focus or exposure settings have been set (inside the lock): a device starts
    // adjusting and reports when it has settled.
    virtual void focusSettingsChanged() {}
    virtual void exposureSettingsChanged() {}

    double minExposureTargetBias = -2, maxExposureTargetBias = 2;
    double exposureTargetBias = 0;

    bool lowLightBoostSupported = false;
    bool automaticallyEnablesLowLightBoostWhenAvailable = false;

    double videoZoomFactor = 1;

    // Whether focus or exposure is moving; changes are reported to the observer with the key
    // "adjustingFocus" or "adjustingExposure".
    bool adjustingFocus() const { return adjustingFocus_; }
    bool adjustingExposure() const { return adjustingExposure_; }
    void setAdjustingFocus(bool adjusting);
    void setAdjustingExposure(bool adjusting);
    std::function<void(const std::string& key, bool value)> observer;

private:
    CameraPosition position_;
    QString name_;
    bool locked_ = false;
    bool adjustingFocus_ = false, adjustingExposure_ = false;
};

// A still's bytes and metadata, computed only when asked for (the metadata provider answers
// null when the still carries none).
using StillDataProvider = std::function<std::vector<std::uint8_t>()>;
using StillMetadataProvider = std::function<std::shared_ptr<media::Metadata>()>;
// (data provider, metadata provider, error): without a still both providers are empty and the
// error says why.
using StillCaptureHandler = std::function<void(StillDataProvider, StillMetadataProvider, QString)>;

class CameraSource {
public:
    virtual ~CameraSource() = default;

    virtual std::vector<std::shared_ptr<CameraDevice>> devices() const = 0;
    // The device the source runs; false when it cannot be opened.
    virtual bool setCurrentDevice(const std::shared_ptr<CameraDevice>& device) = 0;
    virtual std::shared_ptr<CameraDevice> currentDevice() const = 0;

    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;
    // Whether live frames reach the preview (off: the picture freezes).
    virtual void setPreviewEnabled(bool enabled) = 0;
    virtual bool isConnected() const = 0;

    // The still's crop about the centre (the zoom of a single-lens camera) and its largest value.
    virtual void setScaleAndCropFactor(double factor) = 0;
    virtual double maxScaleAndCropFactor() const = 0;
    // Whether the preview is mirrored (front cameras).
    virtual bool isPreviewMirrored() const { return false; }
    // The live picture's size in the sensor's frame (empty before the first frame).
    virtual QSizeF cleanAperture() const = 0;

    // One JPEG still; the handler runs once on the main thread.
    virtual void captureJPEGStillImageAsynchronously(StillCaptureHandler handler) = 0;

    std::function<void(const QImage&)> frameHandler;
    std::function<void(const QString&)> failureHandler;
};

}  // namespace library
