#include "graphics/Enums.h"
#include "graphics/Matrix.h"
#include "graphics/Vector.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace HM::Graphics;

void expectNear(const CVector4& a, const CVector4& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
    EXPECT_NEAR(a.w, b.w, 1e-6f);
}

TEST(MatrixTest, ElementConstructorTakesRowsAndStoresColumns) {
    const CMatrix4 m(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    EXPECT_EQ(m, CMatrix4::translation(5, 6, 7));
    EXPECT_EQ(m[12], 5.0f);
    EXPECT_EQ(m[13], 6.0f);
    EXPECT_EQ(m[14], 7.0f);
    EXPECT_EQ(m[3], 0.0f);

    const CMatrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m3[3], 2.0f);  // row 0, column 1
    EXPECT_EQ(m3(2, 0), 7.0f);
    const CVector3 v = m3 * CVector3(1, 0, 0);  // first column
    EXPECT_EQ(v, CVector3(1, 4, 7));
    // The product has this matrix on the left.
    const CMatrix3 swapXY(0, 1, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(swapXY * m3, CMatrix3(4, 5, 6, 1, 2, 3, 7, 8, 9));
}

TEST(MatrixTest, ScaleAboutTheCentreKeepsTheCentre) {
    const CMatrix4 zoom = CMatrix4::translation(0.5f, 0.5f, 0) * CMatrix4::scale(2, 2, 1) *
                          CMatrix4::translation(-0.5f, -0.5f, 0);
    expectNear(zoom * CVector4(0.5f, 0.5f, 0, 1), CVector4(0.5f, 0.5f, 0, 1));
    expectNear(zoom * CVector4(1, 1, 0, 1), CVector4(1.5f, 1.5f, 0, 1));
}

TEST(MatrixTest, RowVectorTurnsTheOtherWayFromColumnVector) {
    const CMatrix4 r = CMatrix4::rotationZ(std::numbers::pi_v<float> / 2);
    const CVector3 row = CVector3(1, 0, 0) * r;
    EXPECT_NEAR(row.x, 0.0f, 1e-6f);
    EXPECT_NEAR(row.y, -1.0f, 1e-6f);
    EXPECT_NEAR(row.z, 0.0f, 1e-6f);
    expectNear(r * CVector4(1, 0, 0, 1), CVector4(0, 1, 0, 1));
    // The general rotation about z agrees with rotationZ; the row form ignores translation.
    const CMatrix4 g = CMatrix4::rotation(std::numbers::pi_v<float> / 2, CVector3(0, 0, 5));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(g[i], r[i], 1e-6f) << i;
    const CVector3 moved = CVector3(1, 2, 3) * CMatrix4::translation(5, 6, 7);
    EXPECT_EQ(moved, CVector3(1, 2, 3));
    // A zero axis leaves cos(angle) on the diagonal.
    const CMatrix4 z = CMatrix4::rotation(0.5f, CVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(z(0, 0), std::cos(0.5f));
    EXPECT_EQ(z(1, 0), 0.0f);
}

TEST(VectorTest, NormalizeLeavesZeroAloneAndScalesOthers) {
    CVector3 zero(0, 0, 0);
    zero.normalize();
    EXPECT_EQ(zero, CVector3(0, 0, 0));
    CVector2<double> v(3, 4);
    v.normalize();
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    EXPECT_DOUBLE_EQ(CVector2<double>(3, 4).length(), 5.0);
    EXPECT_EQ(CVector4(CVector3(1, 2, 3)), CVector4(1, 2, 3, 1));
    EXPECT_EQ(CVector3(CVector4(1, 2, 3, 4)), CVector3(1, 2, 3));
    EXPECT_EQ(CVector3(1, 2, 3) * CVector3(2, 3, 4), CVector3(2, 6, 12));
    EXPECT_EQ(CVector3(1, 2, 3) + 1.0f, CVector3(2, 3, 4));
}

TEST(VectorTest, EqualityIsExactAndNaNAlwaysDiffers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(CVector3(nan, 0, 0), CVector3(nan, 0, 0));
    EXPECT_NE(CVector2<float>(0, nan), CVector2<float>(0, nan));
    EXPECT_NE(CVector4(0, 0, 0, nan), CVector4(0, 0, 0, nan));
    EXPECT_EQ(CVector4(-0.0f, 0, 0, 0), CVector4(0, 0, 0, 0));
    EXPECT_NE(CVector3(1, 2, 3), CVector3(1, 2, 3.0000005f));
    CMatrix4 m = CMatrix4::identity();
    CMatrix4 n = m;
    n[7] = nan;
    EXPECT_NE(n, n);
    EXPECT_NE(m, n);
}

TEST(EnumsTest, TranslationFollowsTheEngineOrder) {
    struct Case {
        std::uint32_t got, want;
    } cases[] = {
        {glConstant(PrimitiveType::LINES), GL_LINES},
        {glConstant(PrimitiveType::LINE_STRIP), GL_LINE_STRIP},
        {glConstant(PrimitiveType::TRIANGLE_STRIP), GL_TRIANGLE_STRIP},
        {glConstant(RenderbufferFormat::DEPTH_COMPONENT16), GL_DEPTH_COMPONENT16},
        {glConstant(RenderbufferFormat::DEPTH_COMPONENT24), GL_DEPTH_COMPONENT24},
        {glConstant(RenderbufferFormat::STENCIL_INDEX8), GL_STENCIL_INDEX8},
        {glConstant(BlendSourceFactor::SRC_ALPHA_SATURATE), GL_SRC_ALPHA_SATURATE},
        {glConstant(BlendDestinationFactor::ONE_MINUS_CONSTANT_ALPHA), GL_ONE_MINUS_CONSTANT_ALPHA},
        {glConstant(TextureFormat::BGRA8_EXT), 0x93A1},
        {glConstant(TextureFormat::RGBA32UI), GL_RGBA32UI},
        {glConstant(PixelFormat::BGRA_EXT), 0x80E1},
        {glConstant(PixelFormat::DEPTH_COMPONENT), GL_DEPTH_COMPONENT},
        {glConstant(PixelType::UNSIGNED_INT), GL_UNSIGNED_INT},
        {glConstant(ReadPixelType::FLOAT), GL_FLOAT},
        {glConstant(MinFilter::LINEAR_MIPMAP_LINEAR), GL_LINEAR_MIPMAP_LINEAR},
        {glConstant(WrapMode::REPEAT), GL_REPEAT},
        {glConstant(DepthFunction::ALWAYS), GL_ALWAYS},
        {glConstant(BlendEquation::MAX), GL_MAX},
        {glConstant(AttachmentPoint::STENCIL_ATTACHMENT), GL_STENCIL_ATTACHMENT},
        {glConstant(CullFace::FRONT_AND_BACK), GL_FRONT_AND_BACK},
        {glConstant(VertexComponentType::FLOAT), GL_FLOAT},
        {glConstant(MagFilter::LINEAR), GL_LINEAR},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

}  // namespace
