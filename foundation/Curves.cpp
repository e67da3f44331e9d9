#include "foundation/Curves.h"

#include <algorithm>
#include <cmath>

namespace foundation {

// ---- smooth curves

std::vector<CurveSegment> CurveUtility::controlPointsFromPoints(const std::vector<Point>& points) {
    std::vector<CurveSegment> segments;
    if (points.size() < 2) return segments;
    const std::size_t n = points.size() - 1;
    const auto& P = points;
    if (n == 1) {
        const Point c1{(2 * P[0].x + P[1].x) / 3, (2 * P[0].y + P[1].y) / 3};
        segments.push_back({c1, {2 * c1.x - P[0].x, 2 * c1.y - P[0].y}});
        return segments;
    }
    // The tridiagonal system for the first control points (x and y alike); the coefficients are
    // single precision, the right-hand sides double.
    std::vector<float> a(n), b(n), c(n);
    std::vector<Point> r(n);
    a[0] = 0;
    b[0] = 2;
    c[0] = 1;
    r[0] = {P[0].x + 2 * P[1].x, P[0].y + 2 * P[1].y};
    for (std::size_t i = 1; i + 1 < n; ++i) {
        a[i] = 1;
        b[i] = 4;
        c[i] = 1;
        r[i] = {4 * P[i].x + 2 * P[i + 1].x, 4 * P[i].y + 2 * P[i + 1].y};
    }
    a[n - 1] = 2;
    b[n - 1] = 7;
    c[n - 1] = 0;
    r[n - 1] = {8 * P[n - 1].x + P[n].x, 8 * P[n - 1].y + P[n].y};
    for (std::size_t i = 1; i < n; ++i) {
        const float m = a[i] / b[i - 1];
        b[i] = b[i] - m * c[i - 1];
        r[i] = {r[i].x - m * r[i - 1].x, r[i].y - m * r[i - 1].y};
    }
    std::vector<Point> c1(n);
    c1[n - 1] = {r[n - 1].x / b[n - 1], r[n - 1].y / b[n - 1]};
    for (std::size_t i = n - 1; i-- > 0;)
        c1[i] = {(r[i].x - c[i] * c1[i + 1].x) / b[i], (r[i].y - c[i] * c1[i + 1].y) / b[i]};
    for (std::size_t i = 0; i < n; ++i) {
        Point c2;
        if (i + 1 < n)
            c2 = {2 * P[i + 1].x - c1[i + 1].x, 2 * P[i + 1].y - c1[i + 1].y};
        else
            c2 = {(P[n].x + c1[i].x) / 2, (P[n].y + c1[i].y) / 2};
        segments.push_back({c1[i], c2});
    }
    return segments;
}

// ---- quadrilateral transform

Transform3D QuadTransform::identity() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

Transform3D QuadTransform::translation(double x, double y) {
    Transform3D t = identity();
    t[3][0] = x;
    t[3][1] = y;
    return t;
}

Transform3D QuadTransform::concat(const Transform3D& a, const Transform3D& b) {
    Transform3D m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

Point QuadTransform::apply(const Transform3D& m, Point p) {
    const double w = p.x * m[0][3] + p.y * m[1][3] + m[3][3];
    return {(p.x * m[0][0] + p.y * m[1][0] + m[3][0]) / w, (p.x * m[0][1] + p.y * m[1][1] + m[3][1]) / w};
}

Rect QuadTransform::boundingBoxForQuad(Point tr, Point tl, Point bl, Point br) {
    const double minX = std::min({tr.x, tl.x, bl.x, br.x}), maxX = std::max({tr.x, tl.x, bl.x, br.x});
    const double minY = std::min({tr.y, tl.y, bl.y, br.y}), maxY = std::max({tr.y, tl.y, bl.y, br.y});
    return {minX, minY, maxX - minX, maxY - minY};
}

Transform3D QuadTransform::rectToQuad(const Rect& rect, Point tl, Point tr, Point bl, Point br) {
    const double X = rect.x, Y = rect.y, W = rect.width, H = rect.height;
    const double x1 = tl.x, y1 = tl.y, x2 = tr.x, y2 = tr.y, x3 = bl.x, y3 = bl.y, x4 = br.x, y4 = br.y;
    const double y21 = y2 - y1, y32 = y3 - y2, y43 = y4 - y3, y14 = y1 - y4, y31 = y3 - y1, y42 = y4 - y2;

    const double a = -H * (x2 * x3 * y14 + x2 * x4 * y31 - x1 * x4 * y32 + x1 * x3 * y42);
    const double b = W * (x2 * x3 * y14 + x3 * x4 * y21 + x1 * x4 * y32 + x1 * x2 * y43);
    const double c = H * X * (x2 * x3 * y14 + x2 * x4 * y31 - x1 * x4 * y32 + x1 * x3 * y42) -
                     H * W * x1 * (x4 * y32 - x3 * y42 + x2 * y43) -
                     W * Y * (x2 * x3 * y14 + x3 * x4 * y21 + x1 * x4 * y32 + x1 * x2 * y43);
    const double d = H * (-x4 * y21 * y3 + x2 * y1 * y43 - x1 * y2 * y43 - x3 * y1 * y4 + x3 * y2 * y4);
    const double e = W * (x4 * y2 * y31 - x3 * y1 * y42 - x2 * y31 * y4 + x1 * y3 * y42);
    const double f = -(W * (x4 * (Y * y2 * y31 + H * y1 * y32) - x3 * (H + Y) * y1 * y42 + H * x2 * y1 * y43 +
                            x2 * Y * (y1 - y3) * y4 + x1 * Y * y3 * (y4 - y2)) -
                       H * X * (x4 * y21 * y3 - x2 * y1 * y43 + x3 * (y1 - y2) * y4 + x1 * y2 * (y4 - y3)));
    const double g = H * (x3 * y21 - x4 * y21 + (x2 - x1) * y43);
    const double h = W * (x4 * y31 - x2 * y31 + (x1 - x3) * y42);
    double i = W * Y * (x2 * y31 - x4 * y31 - x1 * y42 + x3 * y42) +
               H * (X * (x4 * y21 - x3 * y21 + x1 * y43 - x2 * y43) +
                    W * (x4 * y2 - x3 * y2 + x2 * y3 - x4 * y3 - x2 * y4 + x3 * y4));
    if (std::fabs(i) < 0.0001) i = i > 0 ? 0.0001 : -0.0001;
    return {{{a / i, d / i, 0, g / i}, {b / i, e / i, 0, h / i}, {0, 0, 1, 0}, {c / i, f / i, 0, 1}}};
}

QuadTransform::Fit QuadTransform::fitToQuad(Point tl, Point tr, Point bl, Point br, Point anchorPoint) {
    const Rect box = boundingBoxForQuad(tr, tl, bl, br);
    auto local = [&](Point p) { return Point{p.x - box.x, p.y - box.y}; };
    const Transform3D m =
        rectToQuad({0, 0, box.width, box.height}, local(tl), local(tr), local(bl), local(br));
    // The anchor's offset within the box: M acts about the box's corner, not about the anchor.
    const double ax = anchorPoint.x * box.width, ay = anchorPoint.y * box.height;
    return {box, concat(concat(translation(ax, ay), m), translation(-ax, -ay))};
}

// ---- pan values

double PanValue::clamp(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

double PanValue::startValue(State state, const std::function<double()>& start) {
    if (state == State::Possible || state == State::Began || !start_)
        start_ = static_cast<float>(start ? start() : 0.0);
    return *start_;
}

double PanValue::relativeNormalizedX(State state, const std::function<double()>& start, double t,
                                     double width) {
    return clamp(t / width + startValue(state, start), 0, 1);
}

double PanValue::relativeNormalizedY(State state, const std::function<double()>& start, double t,
                                     double height) {
    return clamp(1 - (t / height + startValue(state, start)), 0, 1);
}

double PanValue::relativeX(State state, const std::function<double()>& start, double t, double min,
                           double max) {
    return clamp(t + startValue(state, start), min, max);
}

}  // namespace foundation
