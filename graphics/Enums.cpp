#include "graphics/Enums.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

namespace HM::Graphics {
namespace {

// Constants of extensions that the GLES headers may not spell.
constexpr std::uint32_t kRGB422Apple = 0x8A1F;
constexpr std::uint32_t kUnsignedShort88Apple = 0x85BA;
constexpr std::uint32_t kUnsignedShort88RevApple = 0x85BB;
constexpr std::uint32_t kBGRA8Ext = 0x93A1;

// clang-format off
// Sixteen consecutive sub-tables, one per enumeration, in declaration order.
constexpr std::uint32_t kTable[] = {
    // VertexComponentType (0)
    GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT,
    // PrimitiveType (7)
    GL_POINTS, GL_LINE_STRIP, GL_LINE_LOOP, GL_LINES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES,
    // MinFilter (14)
    GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_LINEAR,
    // MagFilter (20)
    GL_NEAREST, GL_LINEAR,
    // WrapMode (22)
    GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_REPEAT,
    // TextureFormat (25)
    GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA, GL_R8, GL_R8_SNORM, GL_R16F, GL_R32F, GL_R8UI,
    GL_R8I, GL_R16UI, GL_R16I, GL_R32UI, GL_R32I, GL_RG8, GL_RG8_SNORM, GL_RG16F, GL_RG32F, GL_RG8UI,
    GL_RG8I, GL_RG16UI, GL_RG16I, GL_RG32UI, GL_RG32I, GL_RGB8, GL_SRGB8, GL_RGB565, GL_RGB8_SNORM,
    GL_R11F_G11F_B10F, GL_RGB9_E5, GL_RGB16F, GL_RGB32F, GL_RGB8UI, GL_RGB8I, GL_RGB16UI, GL_RGB16I,
    GL_RGB32UI, GL_RGB32I, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA8_SNORM, GL_RGB5_A1, GL_RGBA4, GL_RGB10_A2,
    GL_RGBA16F, GL_RGBA32F, GL_RGBA8UI, GL_RGBA8I, GL_RGB10_A2UI, GL_RGBA16UI, GL_RGBA16I, GL_RGBA32I,
    GL_RGBA32UI, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32F, GL_DEPTH24_STENCIL8,
    GL_DEPTH32F_STENCIL8, kBGRA8Ext,
    // PixelFormat (85)
    GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA, GL_RED, GL_RED_INTEGER, GL_RG, GL_RG_INTEGER,
    GL_RGB_INTEGER, GL_RGBA_INTEGER, GL_DEPTH_STENCIL, GL_BGRA_EXT, kRGB422Apple, GL_DEPTH_COMPONENT,
    // PixelType (100)
    GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_5_6_5, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_5_5_5_1,
    kUnsignedShort88Apple, kUnsignedShort88RevApple, GL_BYTE, GL_SHORT, GL_INT, GL_HALF_FLOAT,
    GL_UNSIGNED_INT_2_10_10_10_REV, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_UNSIGNED_INT_5_9_9_9_REV,
    GL_UNSIGNED_INT_24_8, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, GL_FLOAT, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT,
    // ReadPixelType (118)
    GL_UNSIGNED_BYTE, GL_UNSIGNED_INT, GL_INT, kUnsignedShort88Apple, kUnsignedShort88RevApple, GL_FLOAT,
    // CullFace (124)
    GL_FRONT, GL_BACK, GL_FRONT_AND_BACK,
    // DepthFunction (127)
    GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
    // BlendSourceFactor (135)
    GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
    GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_SRC_ALPHA_SATURATE,
    // BlendDestinationFactor (150)
    GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
    GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
    // BlendEquation (164)
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    // AttachmentPoint (169)
    GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT,
    // RenderbufferFormat (172)
    GL_RGBA4, GL_RGB5_A1, GL_RGB565, GL_RGBA16F, GL_RGB16F, GL_RG16F, GL_R16F, GL_R8, GL_R8UI, GL_R8I,
    GL_R16UI, GL_R16I, GL_R32UI, GL_R32I, GL_RG8, GL_RG8UI, GL_RG8I, GL_RG16UI, GL_RG16I, GL_RG32UI,
    GL_RG32I, GL_RGB8, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGB10_A2, GL_RGBA8UI, GL_RGBA8I, GL_RGB10_A2UI, GL_RGBA16UI,
    GL_RGBA16I, GL_RGBA32I, GL_RGBA32UI, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32F, GL_DEPTH24_STENCIL8,
    GL_DEPTH32F_STENCIL8, GL_DEPTH_COMPONENT16, GL_STENCIL_INDEX8,
};
// clang-format on
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 172 + 38, "sixteen sub-tables");

template <class E>
std::uint32_t at(int base, E v) {
    return kTable[base + static_cast<int>(v)];
}

}  // namespace

std::uint32_t glConstant(VertexComponentType v) {
    return at(0, v);
}
std::uint32_t glConstant(PrimitiveType v) {
    return at(7, v);
}
std::uint32_t glConstant(MinFilter v) {
    return at(14, v);
}
std::uint32_t glConstant(MagFilter v) {
    return at(20, v);
}
std::uint32_t glConstant(WrapMode v) {
    return at(22, v);
}
std::uint32_t glConstant(TextureFormat v) {
    return at(25, v);
}
std::uint32_t glConstant(PixelFormat v) {
    return at(85, v);
}
std::uint32_t glConstant(PixelType v) {
    return at(100, v);
}
std::uint32_t glConstant(ReadPixelType v) {
    return at(118, v);
}
std::uint32_t glConstant(CullFace v) {
    return at(124, v);
}
std::uint32_t glConstant(DepthFunction v) {
    return at(127, v);
}
std::uint32_t glConstant(BlendSourceFactor v) {
    return at(135, v);
}
std::uint32_t glConstant(BlendDestinationFactor v) {
    return at(150, v);
}
std::uint32_t glConstant(BlendEquation v) {
    return at(164, v);
}
std::uint32_t glConstant(AttachmentPoint v) {
    return at(169, v);
}
std::uint32_t glConstant(RenderbufferFormat v) {
    return at(172, v);
}

}  // namespace HM::Graphics
