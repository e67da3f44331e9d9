// Which camera the application uses: the stand-in camera when QUILLORA_CAMERA is "stand-in"
// (machines without a camera, demonstrations), otherwise none until a real capture source is
// installed with setCameraSourceFactory.
#pragma once

#include <functional>
#include <memory>

#include "library/camera/CameraSource.h"

namespace library {

// A factory of real camera sources (null from the factory: no camera on this machine).
void setCameraSourceFactory(std::function<std::shared_ptr<CameraSource>()> factory);
// The source the camera screen runs on, or null when there is no camera.
std::shared_ptr<CameraSource> defaultCameraSource();

}  // namespace library
