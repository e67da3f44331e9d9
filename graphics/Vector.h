// Small vector value types shared by the graphics layer, the engine and the processor-side
// image analysis. They live in the global namespace (and are also reachable as
// HM::Graphics::CVector3 etc.) so that every layer names them the same way.
//
// Equality is exact: -0 equals +0, and a NaN never equals anything, so a vector holding a NaN
// always counts as changed (the uniform cache relies on this).
#pragma once

#include <cmath>

template <class T>
struct CVector2 {
    T x, y;

    CVector2() = default;  // components unset
    constexpr CVector2(T x_, T y_) : x(x_), y(y_) {}

    constexpr CVector2 operator+(const CVector2& b) const { return {x + b.x, y + b.y}; }
    constexpr CVector2& operator+=(const CVector2& b) {
        x += b.x;
        y += b.y;
        return *this;
    }
    constexpr CVector2 operator*(T s) const { return {x * s, y * s}; }
    constexpr CVector2& operator*=(T s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr CVector2 operator/(T s) const { return {x / s, y / s}; }
    constexpr bool operator==(const CVector2& b) const { return x == b.x && y == b.y; }
    constexpr bool operator!=(const CVector2& b) const { return !(*this == b); }

    constexpr T dot(const CVector2& b) const { return x * b.x + y * b.y; }
    T length() const { return std::sqrt(x * x + y * y); }
    // In place; a zero vector is left unchanged.
    void normalize() {
        T squared = x * x + y * y;
        if (squared > T(0)) {
            T k = T(1) / std::sqrt(squared);
            x *= k;
            y *= k;
        }
    }
};

struct CVector4;

struct CVector3 {
    float x, y, z;

    CVector3() = default;  // components unset
    constexpr CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // x, y, z of a four-component vector; w is dropped.
    constexpr explicit CVector3(const CVector4& v);

    constexpr CVector3 operator+(const CVector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr CVector3 operator+(float s) const { return {x + s, y + s, z + s}; }
    constexpr CVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr CVector3 operator*(const CVector3& b) const { return {x * b.x, y * b.y, z * b.z}; }
    constexpr CVector3& operator*=(const CVector3& b) {
        x *= b.x;
        y *= b.y;
        z *= b.z;
        return *this;
    }
    constexpr bool operator==(const CVector3& b) const { return x == b.x && y == b.y && z == b.z; }
    constexpr bool operator!=(const CVector3& b) const { return !(*this == b); }

    constexpr float dot(const CVector3& b) const { return x * b.x + y * b.y + z * b.z; }
    // In place; a zero vector is left unchanged.
    void normalize() {
        float squared = x * x + y * y + z * z;
        if (squared > 0.0f) {
            float k = 1.0f / std::sqrt(squared);
            x *= k;
            y *= k;
            z *= k;
        }
    }
};

struct CVector4 {
    float x, y, z, w;

    CVector4() = default;  // components unset
    constexpr CVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The point (x, y, z) with w = 1.
    constexpr explicit CVector4(const CVector3& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}

    constexpr CVector3 xyz() const { return {x, y, z}; }
    constexpr bool operator==(const CVector4& b) const {
        return x == b.x && y == b.y && z == b.z && w == b.w;
    }
    constexpr bool operator!=(const CVector4& b) const { return !(*this == b); }
};

constexpr CVector3::CVector3(const CVector4& v) : x(v.x), y(v.y), z(v.z) {}

template <class T>
constexpr T dot(const CVector2<T>& a, const CVector2<T>& b) {
    return a.dot(b);
}
constexpr float dot(const CVector3& a, const CVector3& b) {
    return a.dot(b);
}
template <class T>
T length(const CVector2<T>& v) {
    return v.length();
}
template <class T>
void normalize(CVector2<T>& v) {
    v.normalize();
}
inline void normalize(CVector3& v) {
    v.normalize();
}

namespace HM::Graphics {
using ::CVector2;
using ::CVector3;
using ::CVector4;
}  // namespace HM::Graphics
