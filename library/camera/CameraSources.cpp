#include "library/camera/CameraSources.h"

#include <QtGlobal>

#include <mutex>

#include "library/camera/PatternCameraSource.h"

namespace library {

namespace {
std::mutex factoryMutex;
std::function<std::shared_ptr<CameraSource>()>& factory() {
    static std::function<std::shared_ptr<CameraSource>()> installed;
    return installed;
}
}  // namespace

void setCameraSourceFactory(std::function<std::shared_ptr<CameraSource>()> make) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    factory() = std::move(make);
}

std::shared_ptr<CameraSource> defaultCameraSource() {
    if (qEnvironmentVariable("QUILLORA_CAMERA") == QLatin1String("stand-in"))
        return std::make_shared<PatternCameraSource>();
    std::function<std::shared_ptr<CameraSource>()> make;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        make = factory();
    }
    return make ? make() : nullptr;
}

}  // namespace library
