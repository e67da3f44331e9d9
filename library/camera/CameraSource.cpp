/*
 * Keeps a camera device's configuration lock, looks up its supported focus and exposure modes, and
 * tells the observer when focus or exposure starts or stops moving.
 */
#include "library/camera/CameraSource.h"

#include <algorithm>

namespace library {

bool CameraDevice::lockForConfiguration() {
    if (!lockable) return false;
    locked_ = true;
    return true;
}

bool CameraDevice::isFocusModeSupported(FocusMode mode) const {
    return std::find(focusModes.begin(), focusModes.end(), mode) != focusModes.end();
}

bool CameraDevice::isExposureModeSupported(ExposureMode mode) const {
    return std::find(exposureModes.begin(), exposureModes.end(), mode) != exposureModes.end();
}

void CameraDevice::setAdjustingFocus(bool adjusting) {
    // A repeated value is not reported. The field changes before the observer runs, so the
    // observer can read the new state.
    if (adjustingFocus_ == adjusting) return;
    adjustingFocus_ = adjusting;
    if (observer) observer("adjustingFocus", adjusting);
}

void CameraDevice::setAdjustingExposure(bool adjusting) {
    if (adjustingExposure_ == adjusting) return;
    adjustingExposure_ = adjusting;
    if (observer) observer("adjustingExposure", adjusting);
}

}  // namespace library
