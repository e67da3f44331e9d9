// A red, green and blue tone-curve model: per channel a list of control points in the unit square,
// a natural cubic spline through them sampled at the whole positions of an 8-bit channel and kept
// as offsets from the identity, and the three curves packed into 256 BGRA texels for a 256 x 1
// tone-curve texture.
//
// Each spline segment samples the whole positions from its first point's x truncated toward zero,
// so a segment that starts between two positions samples the position before it again: the middle
// point 0.5 of the identity scales to 127.5, position 127 is sampled twice and the 256th entry
// comes from the spline itself. Entry i is therefore the i-th sample, not necessarily position i.
// Texel byte i is the sum of entry i and i, saturated to 0..255 rather than cut to its low eight
// bits: from index 128 on an entry belongs to the position before its index, so a curve that
// rises to the top there sums to 256, and the wrap-around would turn texels 128-255 black. Control
// points with repeated x (no spline through them) or that are not finite give no curve.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace HM::Graphics {
class ITexture2D;
}

namespace parameters {

struct CurvePoint {
    double x = 0;
    double y = 0;
    bool operator==(const CurvePoint&) const = default;
};

// Which texture receives the table (none: the table is kept but not uploaded).
struct ToneCurveTextureHolder {
    HM::Graphics::ITexture2D* texture = nullptr;
};
void setToneCurveTextureHolder(ToneCurveTextureHolder* holder);
ToneCurveTextureHolder* toneCurveTextureHolder();

class ToneCurveGraphicsController {
public:
    // The identity: (0, 0), (0.5, 0.5), (1, 1) on every channel.
    ToneCurveGraphicsController();
    static ToneCurveGraphicsController& sharedInstance();

    void setRGBControlPoints(const std::vector<CurvePoint>& points);
    void setRedControlPoints(const std::vector<CurvePoint>& points);
    void setGreenControlPoints(const std::vector<CurvePoint>& points);
    void setBlueControlPoints(const std::vector<CurvePoint>& points);

    // Entry i: the i-th sample's value minus its position, in 0..255 units, one entry per sample of
    // splineCurve (256 for points from 0 to 1 with one middle point between two positions; points
    // that do not reach from 0 to 1 give fewer, several middle points between positions more).
    // Empty for a single point; none for no points, repeated x or values that are not finite.
    static std::optional<std::vector<float>> getPreparedSplineCurve(const std::vector<CurvePoint>* points);
    // Samples at whole positions (0..255 units; the points in ascending x), each segment from its
    // first point's x truncated toward zero, each sample clamped to 0..255. When exactly 255 samples
    // were made, the last control point itself is appended, not clamped.
    static std::vector<CurvePoint> splineCurve(const std::vector<CurvePoint>& points);
    // The natural spline's second derivative at each point; none for fewer than 2 points or x not
    // strictly ascending.
    static std::optional<std::vector<double>> secondDerivative(const std::vector<CurvePoint>& points);

    // Refreshes the table from the curves (nothing when a curve has fewer than 256 entries) and
    // uploads it to the registered texture through the calling thread's current device.
    void updateToneCurveTexture();

    const std::vector<CurvePoint>& redControlPoints() const { return redPoints_; }
    const std::vector<CurvePoint>& greenControlPoints() const { return greenPoints_; }
    const std::vector<CurvePoint>& blueControlPoints() const { return bluePoints_; }
    const std::optional<std::vector<float>>& redCurve() const { return redCurve_; }
    const std::optional<std::vector<float>>& greenCurve() const { return greenCurve_; }
    const std::optional<std::vector<float>>& blueCurve() const { return blueCurve_; }
    void setRedCurve(std::optional<std::vector<float>> curve) { redCurve_ = std::move(curve); }
    void setGreenCurve(std::optional<std::vector<float>> curve) { greenCurve_ = std::move(curve); }
    void setBlueCurve(std::optional<std::vector<float>> curve) { blueCurve_ = std::move(curve); }
    // 256 texels of blue, green, red, alpha; empty until the first texture update.
    const std::vector<std::uint8_t>& toneCurveByteArray() const { return table_; }

private:
    void setChannel(std::vector<CurvePoint>& points, std::optional<std::vector<float>>& curve,
                    const std::vector<CurvePoint>& given);

    std::vector<CurvePoint> redPoints_, greenPoints_, bluePoints_;
    std::optional<std::vector<float>> redCurve_, greenCurve_, blueCurve_;
    std::vector<std::uint8_t> table_;
};

}  // namespace parameters
