#include "foundation/Positioning.h"

#include <cmath>
#include <cstdlib>

namespace foundation {

Point PositioningRectCenter(const Rect& r) {
    return {r.midX(), r.midY()};
}
Point PositioningPointOffset(Point p, double dx, double dy) {
    return {p.x + dx, p.y + dy};
}
Rect PositioningRectAlignLeft(const Rect& r, const Rect& s) {
    return {r.x, s.y, s.width, s.height};
}
Rect PositioningRectAlignRight(const Rect& r, const Rect& s) {
    return {r.x + (r.width - s.width), s.y, s.width, s.height};
}
Rect PositioningRectAlignTop(const Rect& r, const Rect& s) {
    return {s.x, r.y, s.width, s.height};
}
Rect PositioningRectAlignBottom(const Rect& r, const Rect& s) {
    return {s.x, r.y + (r.height - s.height), s.width, s.height};
}
Rect PositioningRectCenterXAlignTop(const Rect& r, const Rect& s) {
    return {r.x + (r.width * 0.5 - s.width * 0.5), r.y, s.width, s.height};
}
Rect PositioningRectCenterXAlignBottom(const Rect& r, const Rect& s) {
    return {r.x + (r.width * 0.5 - s.width * 0.5), r.y + (r.height - s.height), s.width, s.height};
}
Rect PositioningRectCenterInRect(const Rect& r, const Rect& s) {
    return {r.x + r.width * 0.5 - s.width * 0.5, r.y + r.height * 0.5 - s.height * 0.5, s.width, s.height};
}
Rect PositioningRectAlignRightCenterY(const Rect& r, const Rect& s) {
    return {r.x + r.width - s.width, r.y + r.height * 0.5 - s.height * 0.5, s.width, s.height};
}
Rect PositioningRectOffsetX(Rect s, double d) {
    return s.x += d, s;
}
Rect PositioningRectOffsetY(Rect s, double d) {
    return s.y += d, s;
}
Rect PositioningRectAddHeight(Rect s, double d) {
    return s.height += d, s;
}
Rect PositioningRectWithSize(double width, double height) {
    return {0, 0, width, height};
}
Rect PositioningRectWithSquareSize(double side) {
    return {0, 0, side, side};
}
Rect PositioningRectPortrait(const Rect& s) {
    if (s.width <= s.height) return s;
    return {s.x, s.y, s.height, s.width};
}

Rect PositioningUtility::rectWithSizeCenteredInRect(Size size, const Rect& r) {
    return {r.x + (r.width * 0.5 - size.width * 0.5), r.y + (r.height * 0.5 - size.height * 0.5), size.width,
            size.height};
}

Rect PositioningUtility::rectWithSizeCenteredInRectSize(Size size, Size r) {
    return rectWithSizeCenteredInRect(size, {0, 0, r.width, r.height});
}

namespace {
// Truncation toward zero, clamped in double first so huge or non-finite values stay defined.
long long truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.0e18) return 9'000'000'000'000'000'000LL;
    if (v <= -9.0e18) return -9'000'000'000'000'000'000LL;
    return static_cast<long long>(v);
}
}  // namespace

double PositioningUtility::roundedDimension(double value, double reference) {
    const long long iv = truncated(value);
    const long long ir = truncated(reference);
    if (ir != 0 && std::llabs(iv - ir) == 1) return static_cast<double>(ir);
    if (iv % 2 != 0) {
        const double up = static_cast<double>(iv + 1);
        const double down = static_cast<double>(iv - 1);
        return std::fabs(up - value) < std::fabs(value - down) ? up : down;
    }
    return value;
}

Size PositioningUtility::roundedSize(Size size, Size reference) {
    const bool sizePortrait = size.height > size.width;
    const bool sizeLandscape = size.width > size.height;
    const bool refPortrait = reference.height > reference.width;
    const bool refLandscape = reference.width > reference.height;
    if ((sizePortrait && refLandscape) || (sizeLandscape && refPortrait))
        return {roundedDimension(size.width, reference.height),
                roundedDimension(size.height, reference.width)};
    return {roundedDimension(size.width, reference.width), roundedDimension(size.height, reference.height)};
}

Point PositioningUtility::centerOf(Size other) {
    return {other.width * 0.5, other.height * 0.5};
}
Point PositioningUtility::centerXOf(Size other, const Rect& view) {
    return {other.width * 0.5, view.y + view.height * 0.5};
}
Point PositioningUtility::centerYOf(Size other, const Rect& view) {
    return {view.x + view.width * 0.5, other.height * 0.5};
}
Point PositioningUtility::relativeCenterX(Size other, double r) {
    return {other.width * r, other.height * 0.5};
}
Point PositioningUtility::relativeCenterY(Size other, double r) {
    return {other.width * 0.5, (1 - r) * other.height};
}
Point PositioningUtility::relativeXY(Size other, double rx, double ry) {
    return {other.width * rx, (1 - ry) * other.height};
}
double PositioningUtility::relativeX(Size other, double viewWidth, double r) {
    return other.width * r - viewWidth * 0.5;
}
double PositioningUtility::relativeY(Size other, double viewHeight, double r) {
    return other.height * (1 - r) - viewHeight * 0.5;
}

double PositioningUtility::angleBetweenPoints(Point p, Point q) {
    return static_cast<double>(std::atan2(static_cast<float>(q.y - p.y), static_cast<float>(q.x - p.x)));
}

std::vector<Point> PositioningUtility::rowCenters(int count, double viewWidth, double width, double centerY,
                                                  bool spaceToEdges, double edgePadding) {
    std::vector<Point> centers;
    if (count <= 0) return centers;
    const double free = width - 2 * edgePadding - viewWidth * count;
    double gap = 0;
    double x = edgePadding;
    if (spaceToEdges) {
        gap = count > 1 ? free / (count - 1) : 0;  // one view sits at the left padding
    } else {
        gap = free / (count + 1);
        x = edgePadding + gap;
    }
    for (int i = 0; i < count; ++i) {
        const double cx = x + viewWidth * 0.5;
        centers.push_back({cx, centerY});
        x = cx + viewWidth * 0.5 + gap;
    }
    return centers;
}

std::vector<Point> PositioningUtility::tentOrigins(const std::vector<Rect>& frames, double superWidth,
                                                   double arc, double spacing) {
    std::vector<Point> origins;
    const auto n = static_cast<int>(frames.size());
    if (n == 0) return origins;
    const double s = frames.front().width;
    double x = (superWidth - s * n - (n - 1) * spacing) * 0.5;
    for (int i = 0; i < n; ++i) {
        // A single view has no middle to raise: it is centred flat.
        const double raise = n > 1 ? 2 * arc * (0.5 - std::fabs(0.5 - static_cast<double>(i) / (n - 1))) : 0;
        origins.push_back({x, frames[static_cast<std::size_t>(i)].y - raise});
        x += s + spacing;
    }
    return origins;
}

std::vector<Point> PositioningUtility::circleCenters(int count, Point center, double radius, Point start,
                                                     Point end, double distanceFromCircle) {
    std::vector<Point> centers;
    if (count <= 0) return centers;
    const double a0 = angleBetweenPoints(start, center) - M_PI;
    const double a1 = angleBetweenPoints(end, center) - M_PI;
    const double step = count > 1 ? (a1 - a0) / (count - 1) : 0;  // one view sits at the start direction
    const double r = radius + distanceFromCircle;
    for (int i = 0; i < count; ++i) {
        const double a = a0 + i * step;
        centers.push_back({center.x + r * std::cos(a), center.y + r * std::sin(a)});
    }
    return centers;
}

}  // namespace foundation
