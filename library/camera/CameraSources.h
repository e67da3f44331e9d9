// Which camera the application uses: the program's capture source (the desktop camera through Qt
// Multimedia where one exists, the stand-in camera otherwise or when QUILLORA_CAMERA is
// "stand-in"), seen as the camera screen's CameraSource.
#pragma once

#include <memory>

#include "library/camera/CameraSource.h"

namespace library {

// The source the camera screen runs on, or null when no capture source can be made.
std::shared_ptr<CameraSource> defaultCameraSource();

}  // namespace library
