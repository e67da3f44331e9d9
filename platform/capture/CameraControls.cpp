/*
 * Works out the numbers behind the zoom limits, the exposure drag and tap-to-focus. The free
 * functions keep no state and answer from their arguments alone, while ExposureDrag carries its
 * value from one report to the next. The guards written as !(a > b) also catch a value that is not
 * a number, which a plain a <= b would let through.
 */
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

// With a default rate of 30 and 15 measured, the gain doubles to 0.05, so half as many reports a
// second move the exposure just as fast.
double ExposureDrag::liveGain(double defaultRate, double measuredRate) {
    const bool measured = measuredRate > 0 && std::isfinite(measuredRate);
    return (measured ? defaultRate / measuredRate : 1.0) * 0.025;
}

std::optional<ExposureDrag::Step> ExposureDrag::report(double tx, double ty, double width, double height,
                                                       int interfaceOrientation, double gain) {
    double delta = 0, length = height;
    switch (interfaceOrientation) {
        case 2: delta = ty; break;
        case 4:
            delta = -tx;
            length = width;
            break;
        case 3:
            delta = tx;
            length = width;
            break;
        default: delta = -ty; break;
    }
    // Leaves before any state changes, so a pending restart is kept for the next usable report.
    if (!(length > 0) || !std::isfinite(delta)) return std::nullopt;
    const bool restarted = !value_ || restart_;
    if (restarted) {
        restart_ = false;
        value_ = 0.5;
    }
    // Holding a drag 80 points up in a view 800 high, at a gain of 0.015, adds 0.0015 with this
    // report and again with the next.
    value_ = std::clamp(*value_ + gain * delta / length, 0.0, 1.0);
    return Step{*value_, restarted};
}

PointOfInterest viewPointToDevicePointOfInterest(double x, double y, const PreviewGeometry& preview) {
    const PointOfInterest centre{0.5, 0.5};
    const double w = preview.width, h = preview.height, zoom = preview.zoom;
    if (!(w > 0) || !(h > 0)) return centre;
    if (preview.mirrored) x = w - x;
    if (zoom > 1) {
        // The picture is scaled about the preview's centre: back to the unscaled picture's point.
        y = (y + h * zoom / 2 - h / 2) / zoom;
        // With w 400 and zoom 2, a touch at x 300 goes back to 250, which the zoom about 200 had
        // moved there.
        x = (x + w * zoom / 2 - w / 2) / zoom;
    }
    if (preview.gravity == PreviewGravity::Resize) return {y / h, 1 - x / w};
    const double aw = preview.apertureWidth, ah = preview.apertureHeight;
    if (!(aw > 0) || !(ah > 0)) return centre;
    const double r = ah / aw;
    if (preview.gravity == PreviewGravity::Aspect) {
        if (r < w / h) {
            const double b = (w - h * r) / 2;  // bars left and right
            if (b <= x && x <= b + h * r) return {y / h, 1 - (x - b) / (h * r)};
        } else {
            const double b = (h - w / r) / 2;  // bars above and below
            if (b <= y && y <= b + w / r) return {(y - b) / (w / r), 1 - x / w};
        }
        return centre;
    }
    // Filling: c is the picture's length along the cropped side. An aperture of 1920 x 1080 in a
    // 400 x 600 view gives c = 711, so about 56 points are hidden above and y 0 maps to 0.078.
    if (r < w / h) {
        const double c = aw * w / ah;
        return {(y + (c - h) / 2) / c, (w - x) / w};
    }
    const double c = ah * h / aw;
    return {y / h, 1 - (x + (c - w) / 2) / c};
}

}  // namespace platform::capture
