/*
 * Makes the capture source and wraps it as a CameraSource, giving null when none is made.
 */
#include "library/camera/CameraSources.h"

#include "library/camera/CaptureSourceCamera.h"
#include "platform/qt/QtCaptureSource.h"

namespace library {

std::shared_ptr<CameraSource> defaultCameraSource() {
    // A static initialiser runs once, so repeated calls install the factory a single time.
    static const bool installed = [] {
        platform::qt::installQtCaptureSourceFactory();
        return true;
    }();
    (void)installed;
    std::unique_ptr<platform::capture::CaptureSource> source = platform::capture::makeCaptureSource();
    if (!source) return nullptr;
    return std::make_shared<CaptureSourceCamera>(std::move(source));
}

}  // namespace library
