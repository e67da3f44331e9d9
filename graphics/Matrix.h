// 3 x 3 and 4 x 4 float matrices, stored column by column exactly as the shader uniforms want
// them (entry (row r, column c) at index 3c + r or 4c + r), so a matrix goes to the graphics
// processor unchanged with transpose off. The element constructors take the values row by
// row: CMatrix4(1,0,0,tx, 0,1,0,ty, 0,0,1,tz, 0,0,0,1) puts the translation at indices 12..14.
#pragma once

#include "graphics/Vector.h"

#include <cmath>

struct CMatrix3 {
    float m[9];

    CMatrix3() = default;  // entries unset
    constexpr CMatrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
        : m{m00, m10, m20, m01, m11, m21, m02, m12, m22} {}

    // Entry in row r, column c.
    constexpr float& operator()(int r, int c) { return m[3 * c + r]; }
    constexpr float operator()(int r, int c) const { return m[3 * c + r]; }
    constexpr float& operator[](int i) { return m[i]; }
    constexpr float operator[](int i) const { return m[i]; }
    constexpr const float* data() const { return m; }

    constexpr CMatrix3 operator*(const CMatrix3& b) const {
        CMatrix3 out{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k) sum += (*this)(r, k) * b(k, c);
                out(r, c) = sum;
            }
        return out;
    }
    // The matrix times the column vector.
    constexpr CVector3 operator*(const CVector3& v) const {
        return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                m[2] * v.x + m[5] * v.y + m[8] * v.z};
    }
    constexpr bool operator==(const CMatrix3& b) const {
        for (int i = 0; i < 9; ++i)
            if (m[i] != b.m[i]) return false;
        return true;
    }
    constexpr bool operator!=(const CMatrix3& b) const { return !(*this == b); }
};

struct CMatrix4 {
    float m[16];

    CMatrix4() = default;  // entries unset
    constexpr CMatrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                       float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33} {}

    constexpr float& operator()(int r, int c) { return m[4 * c + r]; }
    constexpr float operator()(int r, int c) const { return m[4 * c + r]; }
    constexpr float& operator[](int i) { return m[i]; }
    constexpr float operator[](int i) const { return m[i]; }
    constexpr const float* data() const { return m; }

    static constexpr CMatrix4 identity() { return scale(1.0f, 1.0f, 1.0f); }
    static constexpr CMatrix4 scale(float sx, float sy, float sz) {
        return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
    }
    static constexpr CMatrix4 scale(const CVector3& s) { return scale(s.x, s.y, s.z); }
    // Identity with (tx, ty, tz) in the fourth column (storage indices 12 to 14).
    static constexpr CMatrix4 translation(float tx, float ty, float tz) {
        return {1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1};
    }
    // Counter-clockwise rotation of column vectors about z by `angle` radians.
    static CMatrix4 rotationZ(float angle) {
        float c = std::cos(angle), s = std::sin(angle);
        return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
    // Counter-clockwise rotation of column vectors about `axis` (normalised on a copy; a zero
    // axis gives cos(angle) times the identity on the upper 3 x 3).
    static CMatrix4 rotation(float angle, const CVector3& axis) {
        CVector3 u = axis;
        u.normalize();
        const float a = u.x, b = u.y, c = u.z;
        const float s = std::sin(angle), k = std::cos(angle), t = 1.0f - k;
        return {k + t * a * a,
                t * a * b - s * c,
                t * a * c + s * b,
                0,
                t * a * b + s * c,
                k + t * b * b,
                t * b * c - s * a,
                0,
                t * a * c - s * b,
                t * b * c + s * a,
                k + t * c * c,
                0,
                0,
                0,
                0,
                1};
    }

    constexpr CMatrix4 operator*(const CMatrix4& b) const {
        CMatrix4 out{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += (*this)(r, k) * b(k, c);
                out(r, c) = sum;
            }
        return out;
    }
    // The matrix times the column vector.
    constexpr CVector4 operator*(const CVector4& v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }
    constexpr bool operator==(const CMatrix4& b) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != b.m[i]) return false;
        return true;
    }
    constexpr bool operator!=(const CMatrix4& b) const { return !(*this == b); }
};

// The point (x, y, z, 1) as a row vector times the matrix; first three results, no divide.
// For rotationZ(a) this turns the point by -a; the translation column is not applied.
constexpr CVector3 operator*(const CVector3& v, const CMatrix4& a) {
    return {v.x * a(0, 0) + v.y * a(1, 0) + v.z * a(2, 0) + a(3, 0),
            v.x * a(0, 1) + v.y * a(1, 1) + v.z * a(2, 1) + a(3, 1),
            v.x * a(0, 2) + v.y * a(1, 2) + v.z * a(2, 2) + a(3, 2)};
}

namespace HM::Graphics {
using ::CMatrix3;
using ::CMatrix4;
}  // namespace HM::Graphics
