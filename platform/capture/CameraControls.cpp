#include "platform/capture/CameraControls.h"

#include <algorithm>
#include <cmath>

namespace platform::capture {

double maxZoomScale(double stillMaxScaleAndCrop, double lensMaximum) {
    double limit = 5 * lensMaximum;
    if (stillMaxScaleAndCrop < limit) limit = stillMaxScaleAndCrop;
    // A camera without a usable maximum (0, or not a number) must not drag the zoom below 1.
    if (!(limit >= 1)) limit = 1;
    return limit;
}

double limitedZoomScale(double requested, double current, double maxScale, bool front, bool multiLens) {
    if (!std::isfinite(requested)) return current;
    const double zoom = std::max(requested, 1.0);
    double limit = front ? (multiLens ? 1.35 : 1.0) : maxScale;
    if (!(limit >= 1)) limit = 1;
    return std::min(zoom, limit);
}

double normalizeExposureTargetBias(double x, double minBias, double maxBias) { return minBias + x * (maxBias - minBias); }

double normalizedExposureTargetBias(double bias, double minBias, double maxBias) {
    const double range = maxBias - minBias;
    if (!(range > 0)) return 0.5;  // never a division by zero
    return (bias - minBias) / range;
}

}  // namespace platform::capture
