// Points, sizes, rectangles and affine transforms in the convention of the drawing code: a
// transform maps (x, y) to (a x + c y + tx, b x + d y + ty), and the "then" operations apply a
// step before the transform they extend (translate, scale and rotate of a transform t make
// the step first and t afterwards), as the drawing contexts expect.
#pragma once

#include <cmath>

namespace media {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
};

// The smallest rectangle with integer corners that contains the rectangle.
inline Rect integralRect(const Rect& r) {
    double x0 = std::floor(r.x);
    double y0 = std::floor(r.y);
    double x1 = std::ceil(r.x + r.width);
    double y1 = std::ceil(r.y + r.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double angle) {
        double c = std::cos(angle), s = std::sin(angle);
        // Quarter turns come out exact, so that pixel mappings stay exact.
        if (std::fabs(c) < 1e-12) c = 0;
        if (std::fabs(s) < 1e-12) s = 0;
        if (std::fabs(std::fabs(c) - 1) < 1e-12) c = c > 0 ? 1 : -1;
        if (std::fabs(std::fabs(s) - 1) < 1e-12) s = s > 0 ? 1 : -1;
        return {c, s, -s, c, 0, 0};
    }

    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool operator==(const AffineTransform&) const = default;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    // First this transform, then `next`.
    AffineTransform concat(const AffineTransform& next) const {
        return {a * next.a + b * next.c,
                a * next.b + b * next.d,
                c * next.a + d * next.c,
                c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx,
                tx * next.b + ty * next.d + next.ty};
    }
    // The step first, then this transform.
    AffineTransform translated(double x, double y) const { return makeTranslation(x, y).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform rotated(double angle) const { return makeRotation(angle).concat(*this); }

    double determinant() const { return a * d - b * c; }
    AffineTransform inverted() const {
        double det = determinant();
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }

    // The bounding box of the rectangle's four corners after the transform.
    Rect applyToRect(const Rect& r) const {
        Point p[4] = {apply({r.x, r.y}), apply({r.maxX(), r.y}), apply({r.x, r.maxY()}),
                      apply({r.maxX(), r.maxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Point& q : p) {
            x0 = std::fmin(x0, q.x);
            x1 = std::fmax(x1, q.x);
            y0 = std::fmin(y0, q.y);
            y1 = std::fmax(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

}  // namespace media
