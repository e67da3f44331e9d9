/*
 * Control points flow through one chain: a setter copies them, prepares a spline curve of offsets
 * for its channel, then rebuilds the shared texel table and tries to upload it. The table is
 * rebuilt only when all three channels have a full curve, so one unusable channel holds back the
 * other two. Points and curves have no lock, so calls on one controller must not overlap; only the
 * pointer to the texture holder is atomic.
 */
#include "parameters/ToneCurve.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "graphics/Graphics.h"

namespace parameters {

namespace {

// Not owned: whoever registers a holder keeps it alive until another pointer, or null, replaces
// it. The atomic covers the pointer alone, not the texture field behind it.
std::atomic<ToneCurveTextureHolder*> gHolder{nullptr};

double clamp255(double y) {
    return y > 255 ? 255 : (y < 0 ? 0 : y);
}

}  // namespace

void setToneCurveTextureHolder(ToneCurveTextureHolder* holder) {
    gHolder.store(holder);
}
ToneCurveTextureHolder* toneCurveTextureHolder() {
    return gHolder.load();
}

// Goes through the normal setter, so construction already fills the table and uploads it if a
// holder and a device are present.
ToneCurveGraphicsController::ToneCurveGraphicsController() {
    setRGBControlPoints({{0, 0}, {0.5, 0.5}, {1, 1}});
}

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed.
ToneCurveGraphicsController& ToneCurveGraphicsController::sharedInstance() {
    static ToneCurveGraphicsController* controller = new ToneCurveGraphicsController();
    return *controller;
}

// The points are replaced even when no spline can be made from them; the channel then holds the
// new points and no curve.
void ToneCurveGraphicsController::setChannel(std::vector<CurvePoint>& points,
                                             std::optional<std::vector<float>>& curve,
                                             const std::vector<CurvePoint>& given) {
    points = given;
    curve = getPreparedSplineCurve(&points);
}

// Sets all three channels before the single table update, so no table mixing old and new channels
// is uploaded.
void ToneCurveGraphicsController::setRGBControlPoints(const std::vector<CurvePoint>& points) {
    setChannel(redPoints_, redCurve_, points);
    setChannel(greenPoints_, greenCurve_, points);
    setChannel(bluePoints_, blueCurve_, points);
    updateToneCurveTexture();
}

void ToneCurveGraphicsController::setRedControlPoints(const std::vector<CurvePoint>& points) {
    setChannel(redPoints_, redCurve_, points);
    updateToneCurveTexture();
}

void ToneCurveGraphicsController::setGreenControlPoints(const std::vector<CurvePoint>& points) {
    setChannel(greenPoints_, greenCurve_, points);
    updateToneCurveTexture();
}

void ToneCurveGraphicsController::setBlueControlPoints(const std::vector<CurvePoint>& points) {
    setChannel(bluePoints_, blueCurve_, points);
    updateToneCurveTexture();
}

std::optional<std::vector<float>> ToneCurveGraphicsController::getPreparedSplineCurve(
    const std::vector<CurvePoint>* points) {
    if (!points || points->empty()) return std::nullopt;
    for (const CurvePoint& p : *points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    }
    std::vector<CurvePoint> scaled = *points;
    // Sorts a copy, so the getters still return the points in the order they were given.
    std::stable_sort(scaled.begin(), scaled.end(), [](const CurvePoint& a, const CurvePoint& b) {
        return static_cast<float>(a.x) < static_cast<float>(b.x);
    });
    for (CurvePoint& p : scaled) p = {p.x * 255, p.y * 255};
    for (std::size_t i = 1; i < scaled.size(); ++i) {
        if (!(scaled[i].x > scaled[i - 1].x)) return std::nullopt;  // no spline through repeated x
    }

    // One entry per sample, in the spline's order: control points that do not reach from 0 to 1
    // give a short curve, which the table update then leaves alone.
    std::vector<float> curve;
    // An offset of 0 means unchanged. With middle point (0.5, 0.75), position 51 has the value
    // 87.21, so its entry is 36.21 and its texel becomes 87.
    for (const CurvePoint& sample : splineCurve(scaled)) curve.push_back(static_cast<float>(sample.y - sample.x));
    return curve;
}

// Solves the tridiagonal system of a natural cubic spline. The first and last rows stay 1 * d = 0,
// which makes the curvature zero at both ends; two points therefore give a straight line.
std::optional<std::vector<double>> ToneCurveGraphicsController::secondDerivative(
    const std::vector<CurvePoint>& p) {
    const std::size_t n = p.size();
    if (n < 2) return std::nullopt;
    for (std::size_t i = 1; i < n; ++i) {
        if (!(p[i].x > p[i - 1].x)) return std::nullopt;
    }
    std::vector<double> a(n, 0), b(n, 1), c(n, 0), r(n, 0);
    // Each inner row asks for equal slopes on both sides of its point. For (0, 0), (127.5,
    // 191.25), (255, 255) the middle row has b = 85 and r = 0.5 - 1.5 = -1, so d = -1/85.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        a[i] = (p[i].x - p[i - 1].x) / 6;
        b[i] = (p[i + 1].x - p[i - 1].x) / 3;
        c[i] = (p[i + 1].x - p[i].x) / 6;
        r[i] = (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x) - (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
    }
    // Clears the entries below the diagonal. Strictly ascending x keeps b above zero, so the
    // divisions are defined.
    for (std::size_t i = 1; i < n; ++i) {
        const double k = a[i] / b[i - 1];
        b[i] -= k * c[i - 1];
        a[i] = 0;
        r[i] -= k * r[i - 1];
    }
    // Clears the entries above the diagonal from the bottom up, leaving one unknown per row. The
    // test decrements after comparing, so the unsigned index stops at 0.
    for (std::size_t i = n - 1; i-- > 0;) {
        const double k = c[i] / b[i + 1];
        b[i] -= k * a[i + 1];
        c[i] = 0;
        r[i] -= k * r[i + 1];
    }
    std::vector<double> result(n);
    for (std::size_t i = 0; i < n; ++i) result[i] = r[i] / b[i];
    return result;
}

std::vector<CurvePoint> ToneCurveGraphicsController::splineCurve(const std::vector<CurvePoint>& points) {
    std::vector<CurvePoint> samples;
    const std::optional<std::vector<double>> d = secondDerivative(points);
    if (!d) return samples;
    // Each segment samples the whole positions from its first point's x truncated toward zero: a
    // segment that starts between two positions samples the position before it again (0.5 scales
    // to 127.5, so 127 is sampled twice and the spline itself gives the 256th entry).
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const CurvePoint& p = points[k];
        const CurvePoint& q = points[k + 1];
        const double h = q.x - p.x;
        // The segment's end is excluded because the next segment starts there. A truncated start
        // makes t slightly negative, as with (127 - 127.5) / 127.5, which extends the cubic a
        // little before its first point.
        for (double x = std::trunc(p.x); x < q.x; x += 1) {
            const double t = (x - p.x) / h;
            const double s = 1 - t;
            // The cubic terms vanish at t = 0 and t = 1, so the curve passes through both control
            // points; between them it can overshoot, hence the clamp.
            const double y =
                s * p.y + t * q.y + (h * h / 6) * ((s * s * s - s) * (*d)[k] + (t * t * t - t) * (*d)[k + 1]);
            samples.push_back({x, clamp255(y)});
        }
    }
    // Whole control points from 0 to 255 leave the last position to the last point itself.
    if (samples.size() == 255) samples.push_back(points.back());
    return samples;
}

void ToneCurveGraphicsController::updateToneCurveTexture() {
    if (table_.empty()) table_.assign(1024, 0);
    for (const auto* curve : {&blueCurve_, &greenCurve_, &redCurve_}) {
        // Leaves the previous table and texture as they were. Entries after the 256th are not
        // read.
        if (!*curve || (*curve)->size() < 256) return;
    }
    // The range tests come before the cast because converting an out-of-range float to an integer
    // is undefined. The first test is negated so that NaN also gives 0; fractions are cut off.
    const auto byte = [](float entry, int i) -> std::uint8_t {
        const float sum = entry + static_cast<float>(i);
        if (!(sum > 0)) return 0;
        if (sum >= 255) return 255;
        return static_cast<std::uint8_t>(sum);
    };
    for (int i = 0; i < 256; ++i) {
        table_[4 * i] = byte((*blueCurve_)[i], i);
        table_[4 * i + 1] = byte((*greenCurve_)[i], i);
        table_[4 * i + 2] = byte((*redCurve_)[i], i);
        table_[4 * i + 3] = 255;
    }
    ToneCurveTextureHolder* holder = toneCurveTextureHolder();
    if (!holder || !holder->texture) return;
    // Only where a graphics device is current (the renderer queue); elsewhere the table waits for
    // the next update.
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    if (!device) return;
    device->makeCurrent();
    HM::Graphics::ITexture* textures = device->texture();
    textures->bind(2, holder->texture);
    textures->upload(holder->texture, 0, 0, 256, 1, 1, table_.data());
}

}  // namespace parameters
