// clang-format off
// The engine's small enumerations, passed to the graphics layer instead of GL constants.
// Each enumerator is named like the GL constant it stands for, without "GL_"; glConstant()
// translates a value at the moment of the GL call. Callers pass only listed values (the state
// caches use values one past the last as "must be set again" markers, never translated).
#pragma once

#include <cstdint>

namespace HM::Graphics {

enum class VertexComponentType : std::int32_t { BYTE, UNSIGNED_BYTE, SHORT, UNSIGNED_SHORT, INT, UNSIGNED_INT, FLOAT };

// Not GL's order: LINE_STRIP is 1 and LINES 3. The full-screen quad is a TRIANGLE_STRIP (4).
enum class PrimitiveType : std::int32_t { POINTS, LINE_STRIP, LINE_LOOP, LINES, TRIANGLE_STRIP, TRIANGLE_FAN, TRIANGLES };

enum class MinFilter : std::int32_t {
    NEAREST,
    LINEAR,
    NEAREST_MIPMAP_NEAREST,
    LINEAR_MIPMAP_NEAREST,
    NEAREST_MIPMAP_LINEAR,
    LINEAR_MIPMAP_LINEAR
};

enum class MagFilter : std::int32_t { NEAREST, LINEAR };

enum class WrapMode : std::int32_t { CLAMP_TO_EDGE, MIRRORED_REPEAT, REPEAT };

enum class TextureFormat : std::int32_t {
    ALPHA, LUMINANCE, LUMINANCE_ALPHA, RGB, RGBA, R8, R8_SNORM, R16F, R32F, R8UI,
    R8I, R16UI, R16I, R32UI, R32I, RG8, RG8_SNORM, RG16F, RG32F, RG8UI,
    RG8I, RG16UI, RG16I, RG32UI, RG32I, RGB8, SRGB8, RGB565, RGB8_SNORM, R11F_G11F_B10F,
    RGB9_E5, RGB16F, RGB32F, RGB8UI, RGB8I, RGB16UI, RGB16I, RGB32UI, RGB32I, RGBA8,
    SRGB8_ALPHA8, RGBA8_SNORM, RGB5_A1, RGBA4, RGB10_A2, RGBA16F, RGBA32F, RGBA8UI, RGBA8I, RGB10_A2UI,
    RGBA16UI, RGBA16I, RGBA32I, RGBA32UI, DEPTH_COMPONENT16, DEPTH_COMPONENT24, DEPTH_COMPONENT32F,
    DEPTH24_STENCIL8, DEPTH32F_STENCIL8, BGRA8_EXT
};

enum class PixelFormat : std::int32_t {
    ALPHA, LUMINANCE, LUMINANCE_ALPHA, RGB, RGBA, RED, RED_INTEGER, RG, RG_INTEGER, RGB_INTEGER,
    RGBA_INTEGER, DEPTH_STENCIL, BGRA_EXT, RGB_422_APPLE, DEPTH_COMPONENT
};

enum class PixelType : std::int32_t {
    UNSIGNED_BYTE, UNSIGNED_SHORT_5_6_5, UNSIGNED_SHORT_4_4_4_4, UNSIGNED_SHORT_5_5_5_1,
    UNSIGNED_SHORT_8_8_APPLE, UNSIGNED_SHORT_8_8_REV_APPLE, BYTE, SHORT, INT, HALF_FLOAT,
    UNSIGNED_INT_2_10_10_10_REV, UNSIGNED_INT_10F_11F_11F_REV, UNSIGNED_INT_5_9_9_9_REV, UNSIGNED_INT_24_8,
    FLOAT_32_UNSIGNED_INT_24_8_REV, FLOAT, UNSIGNED_SHORT, UNSIGNED_INT
};

enum class ReadPixelType : std::int32_t {
    UNSIGNED_BYTE, UNSIGNED_INT, INT, UNSIGNED_SHORT_8_8_APPLE, UNSIGNED_SHORT_8_8_REV_APPLE, FLOAT
};

enum class CullFace : std::int32_t { FRONT, BACK, FRONT_AND_BACK };

enum class DepthFunction : std::int32_t { NEVER, LESS, EQUAL, LEQUAL, GREATER, NOTEQUAL, GEQUAL, ALWAYS };

enum class BlendSourceFactor : std::int32_t {
    ZERO, ONE, SRC_COLOR, ONE_MINUS_SRC_COLOR, DST_COLOR, ONE_MINUS_DST_COLOR, SRC_ALPHA, ONE_MINUS_SRC_ALPHA,
    DST_ALPHA, ONE_MINUS_DST_ALPHA, CONSTANT_COLOR, ONE_MINUS_CONSTANT_COLOR, CONSTANT_ALPHA,
    ONE_MINUS_CONSTANT_ALPHA, SRC_ALPHA_SATURATE
};

// As BlendSourceFactor, without SRC_ALPHA_SATURATE.
enum class BlendDestinationFactor : std::int32_t {
    ZERO, ONE, SRC_COLOR, ONE_MINUS_SRC_COLOR, DST_COLOR, ONE_MINUS_DST_COLOR, SRC_ALPHA, ONE_MINUS_SRC_ALPHA,
    DST_ALPHA, ONE_MINUS_DST_ALPHA, CONSTANT_COLOR, ONE_MINUS_CONSTANT_COLOR, CONSTANT_ALPHA,
    ONE_MINUS_CONSTANT_ALPHA
};

enum class BlendEquation : std::int32_t { FUNC_ADD, FUNC_SUBTRACT, FUNC_REVERSE_SUBTRACT, MIN, MAX };

enum class AttachmentPoint : std::int32_t { COLOR_ATTACHMENT0, DEPTH_ATTACHMENT, STENCIL_ATTACHMENT };

// DEPTH_COMPONENT16 is 36, after the other depth formats.
enum class RenderbufferFormat : std::int32_t {
    RGBA4, RGB5_A1, RGB565, RGBA16F, RGB16F, RG16F, R16F, R8, R8UI, R8I,
    R16UI, R16I, R32UI, R32I, RG8, RG8UI, RG8I, RG16UI, RG16I, RG32UI,
    RG32I, RGB8, RGBA8, SRGB8_ALPHA8, RGB10_A2, RGBA8UI, RGBA8I, RGB10_A2UI, RGBA16UI, RGBA16I,
    RGBA32I, RGBA32UI, DEPTH_COMPONENT24, DEPTH_COMPONENT32F, DEPTH24_STENCIL8, DEPTH32F_STENCIL8,
    DEPTH_COMPONENT16, STENCIL_INDEX8
};

// The GL constant of each engine value (one read-only table, indexed without a range check).
std::uint32_t glConstant(VertexComponentType v);
std::uint32_t glConstant(PrimitiveType v);
std::uint32_t glConstant(MinFilter v);
std::uint32_t glConstant(MagFilter v);
std::uint32_t glConstant(WrapMode v);
std::uint32_t glConstant(TextureFormat v);
std::uint32_t glConstant(PixelFormat v);
std::uint32_t glConstant(PixelType v);
std::uint32_t glConstant(ReadPixelType v);
std::uint32_t glConstant(CullFace v);
std::uint32_t glConstant(DepthFunction v);
std::uint32_t glConstant(BlendSourceFactor v);
std::uint32_t glConstant(BlendDestinationFactor v);
std::uint32_t glConstant(BlendEquation v);
std::uint32_t glConstant(AttachmentPoint v);
std::uint32_t glConstant(RenderbufferFormat v);

}  // namespace HM::Graphics
// clang-format on
