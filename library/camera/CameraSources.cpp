#include "library/camera/CameraSources.h"

#include <mutex>

#include "library/camera/CaptureSourceCamera.h"
#include "platform/qt/QtCaptureSource.h"

namespace library {

std::shared_ptr<CameraSource> defaultCameraSource() {
    static std::once_flag installed;
    std::call_once(installed, [] { platform::qt::installQtCaptureSourceFactory(); });
    std::unique_ptr<platform::capture::CaptureSource> source = platform::capture::makeCaptureSource();
    if (!source) return nullptr;
    return std::make_shared<CaptureSourceCamera>(std::move(source));
}

}  // namespace library
