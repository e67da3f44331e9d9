// A red, green and blue tone-curve model: per channel a list of control points in the unit square,
// a natural cubic spline through them sampled at the 256 positions of an 8-bit channel and kept as
// offsets from the identity, and the three curves packed into 256 BGRA texels for a 256 x 1
// tone-curve texture.
//
// Curve entry i always belongs to position i: a spline segment starts sampling at the first whole
// position not below its first point, so no position is sampled twice (a sample taken twice would
// shift every later entry by one and wrap the brightest texel to black). Texel bytes saturate to
// 0..255, and control points with repeated x (no spline through them) or that are not finite give
// no curve.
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

    // Entry i: the spline's value at position i minus i, in 0..255 units, for the positions 0, 1, ...
    // the spline covers (at most 256). Empty when the spline does not reach position 0; none for
    // no points, repeated x or values that are not finite.
    static std::optional<std::vector<float>> getPreparedSplineCurve(const std::vector<CurvePoint>* points);
    // Samples at whole positions, in ascending x (0..255 units), each clamped to 0..255; the last
    // point is appended (clamped) when its x is the next whole position.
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
