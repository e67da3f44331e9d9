// The Display P3 tests: a pixel buffer's colour-primaries attachment read back, the code points
// sources set it from, and the colour-space test of pictures.
#include <gtest/gtest.h>

#include "media/ImageEffects.h"
#include "platform/gl/PixelBuffer.h"

namespace media {
namespace {

using platform::ColorPrimaries;

TEST(DisplayP3, PixelBufferAttachmentRoundTrip) {
    auto buffer = platform::PixelBuffer::create(4, 2);
    ASSERT_TRUE(buffer);
    // A new buffer carries no primaries, and that must not count as Display P3.
    EXPECT_EQ(buffer->colorPrimaries(), ColorPrimaries::None);
    EXPECT_FALSE(CVImageBufferIsDisplayP3(*buffer));
    struct Case {
        ColorPrimaries primaries;
        bool p3;
    } cases[] = {
        {ColorPrimaries::P3_D65, true},      {ColorPrimaries::DCI_P3, false},
        {ColorPrimaries::ITU_R_709_2, false}, {ColorPrimaries::ITU_R_2020, false},
        {ColorPrimaries::None, false},
    };
    // One buffer serves all the cases, so each value has to replace the one before, and the last
    // case shows that None clears it again. DCI_P3 is expected to be false: only the D65 variant
    // counts.
    for (const Case& c : cases) {
        buffer->setColorPrimaries(c.primaries);
        EXPECT_EQ(buffer->colorPrimaries(), c.primaries);
        EXPECT_EQ(CVImageBufferIsDisplayP3(*buffer), c.p3) << static_cast<int>(c.primaries);
    }
    // The pixels are untouched by the attachment.
    buffer->setColorPrimaries(ColorPrimaries::P3_D65);
    // The buffer is two rows high, so its size is still two strides, and the first byte keeps the
    // zero it had from creation.
    EXPECT_EQ(buffer->dataSize(), buffer->bytesPerRow() * 2);
    EXPECT_EQ(buffer->baseAddress()[0], 0);
}

// Several codes may share one answer: 6 and 7 both give SMPTE_C, 5 and 22 both give EBU_3213. Code
// 2, and numbers such as 0, -1 and 255, give None instead of a guess.
TEST(DisplayP3, SourcesSetTheAttachmentFromTheirCodePoints) {
    struct Case {
        int code;
        ColorPrimaries primaries;
    } cases[] = {
        {1, ColorPrimaries::ITU_R_709_2}, {5, ColorPrimaries::EBU_3213}, {6, ColorPrimaries::SMPTE_C},
        {7, ColorPrimaries::SMPTE_C},     {9, ColorPrimaries::ITU_R_2020}, {11, ColorPrimaries::DCI_P3},
        {12, ColorPrimaries::P3_D65},     {22, ColorPrimaries::EBU_3213},  {2, ColorPrimaries::None},
        {0, ColorPrimaries::None},        {-1, ColorPrimaries::None},      {255, ColorPrimaries::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::colorPrimariesForCodePoint(c.code), c.primaries) << c.code;
}

TEST(DisplayP3, ColorSpaceTest) {
    EXPECT_TRUE(CGColorSpaceIsDisplayP3(ColorSpace::DisplayP3));
    for (ColorSpace space : {ColorSpace::Unnamed, ColorSpace::DeviceRGB, ColorSpace::SRGB, ColorSpace::DeviceGray})
        EXPECT_FALSE(CGColorSpaceIsDisplayP3(space));
    // The space is given to the bitmap alone, so the picture made from it has to report its
    // bitmap's space.
    auto bitmap = Bitmap::create(2, 2, PixelFormat::bgraPremultiplied(), ColorSpace::DisplayP3);
    EXPECT_TRUE(CGColorSpaceIsDisplayP3(*Image::create(bitmap)));
}

}  // namespace
}  // namespace media
