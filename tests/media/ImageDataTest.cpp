// Pixel records: which layouts are handed over as they are and which are redrawn, orientation
// and size, and memory-mapped records that never read past their mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "media/Bitmap.h"
#include "media/FileUtility.h"
#include "media/ImageData.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

struct Delivery {
    int calls = 0;
    std::uint64_t w = 0, h = 0;
    std::int64_t orientation = -1;
    std::int32_t format = -1;
    std::vector<std::uint8_t> pixels;
    ImageDataBlock block() {
        return [this](std::uint64_t width, std::uint64_t height, std::int64_t o, std::int32_t f, std::int32_t,
                      const std::uint8_t* p) {
            ++calls;
            w = width, h = height, orientation = o, format = f;
            if (p) pixels.assign(p, p + width * height * 4);
        };
    }
};

TEST(ImageData, LayoutsTable) {
    auto base = test::patternBitmap(3, 2);
    struct Case {
        const char* name;
        PixelFormat format;
        std::size_t padding;
        ColorSpace space;
        bool redraw;
        int code;
    } cases[] = {
        {"little-endian premultiplied first", PixelFormat::bgraPremultiplied(), 0, ColorSpace::SRGB, false,
         0},
        {"default order alpha last", PixelFormat::rgbaPremultiplied(), 0, ColorSpace::DeviceRGB, false, 1},
        {"big-endian none-skip-last",
         {8, 32, AlphaInfo::NoneSkipLast, ByteOrder::Big32, false},
         0,
         ColorSpace::Unnamed,
         false,
         1},
        {"padded rows", PixelFormat::bgraPremultiplied(), 64, ColorSpace::SRGB, true, 0},
        {"alpha first big-endian", PixelFormat::argbPremultiplied(), 0, ColorSpace::SRGB, true, 0},
        {"Display P3", PixelFormat::bgraPremultiplied(), 0, ColorSpace::DisplayP3, true, 0},
    };
    for (const Case& c : cases) {
        auto converted = bitmapFromBGRA(3, 2, base->data.data(), c.format);
        auto bm = std::make_shared<Bitmap>(*converted);
        if (c.padding) {
            bm->bytesPerRow += c.padding;
            bm->data.assign(bm->bytesPerRow * 2, 0);
            for (int y = 0; y < 2; ++y) std::memcpy(bm->row(y), converted->row(y), converted->bytesPerRow);
        }
        bm->colorSpace = c.space;
        Delivery d;
        UIImageData::imageDataWithUIImage(Image::create(bm, 1, ImageOrientation::Right))->data(d.block());
        EXPECT_EQ(d.calls, 1) << c.name;
        EXPECT_EQ(UIImageData::lastDeliveryRedrew(), c.redraw) << c.name;
        EXPECT_EQ(d.format, c.code) << c.name;
        EXPECT_EQ(d.w, 3u);
        EXPECT_EQ(d.h, 2u);
        EXPECT_EQ(d.orientation, 3) << "pixels unrotated, orientation travels";
        auto delivered = Bitmap::create(
            3, 2, d.format == 1 ? PixelFormat::rgbaPremultiplied() : PixelFormat::bgraPremultiplied());
        delivered->data = d.pixels;
        if (c.space != ColorSpace::DisplayP3) {
            EXPECT_TRUE(test::samePixels(*delivered, *base)) << c.name;
        }
    }
}

TEST(ImageData, SizesAndEmptyRecords) {
    auto record = UIImageData::imageDataWithUIImage(Image::create(Bitmap::create(200, 200), 2));
    EXPECT_EQ(record->size(), (Size{100, 100}));
    Delivery d;
    record->data(d.block());
    EXPECT_EQ(d.w, 200u);
    EXPECT_FALSE(UIImageData::imageDataWithUIImage(nullptr)->hasData());
    EXPECT_FALSE(ImageData().hasData());
    Delivery none;
    UIImageData::imageDataWithUIImage(nullptr)->data(none.block());
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.w, 0u);
    auto ci = CIImageData::imageDataWithCIImage({Image::create(Bitmap::create(4, 4)), {0, 0, 4, 4}, nullptr});
    Delivery never;
    ci->data(never.block());
    EXPECT_EQ(never.calls, 0);
    EXPECT_TRUE(ci->hasData());
    EXPECT_EQ(ci->uiImage()->pixelWidth(), 4);
}

TEST(ImageData, MemoryMappedRecordStaysInsideItsMapping) {
    auto image = Image::create(test::patternBitmap(3, 2), 1, ImageOrientation::Down);
    auto record = MemoryMappedImageData::imageDataWithMemoryMappedUIImage(image);
    ASSERT_TRUE(record->hasData());
    EXPECT_EQ(std::filesystem::path(record->mappedPath()).parent_path(), HMFileUtility::temporaryDirectory());
    auto other = MemoryMappedImageData::imageDataWithMemoryMappedUIImage(image);
    EXPECT_NE(record->mappedPath(), other->mappedPath()) << "each record owns its cache file";
    Delivery d;
    record->data(d.block());
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.orientation, 1);
    EXPECT_TRUE(test::samePixels(*bitmapFromBGRA(3, 2, d.pixels.data(), PixelFormat::bgraPremultiplied()),
                                 *image->bitmap()));
    EXPECT_EQ(record->mappedDataSize(), 0u) << "unmapped after delivery";

    // A cache file cut short is not delivered; a missing one neither.
    std::filesystem::resize_file(record->mappedPath(), 10);
    Delivery cut;
    record->data(cut.block());
    EXPECT_EQ(cut.calls, 0);
    std::string path = other->mappedPath();
    std::filesystem::remove(path);
    Delivery missing;
    other->data(missing.block());
    EXPECT_EQ(missing.calls, 0);
    std::string kept = record->mappedPath();
    record.reset();
    EXPECT_FALSE(std::filesystem::exists(kept)) << "the file goes with its record";
}

}  // namespace
}  // namespace media

namespace media {
namespace {

TEST(ConvertedPixels, EveryPremultipliedLayoutGivesTheSameBGRA) {
    // A resize hands the screens R, G, B, A, which has a path of its own; every value under every
    // alpha (values above their alpha too) comes out as the general path gives A, R, G, B.
    for (ColorSpace space : {ColorSpace::DeviceRGB, ColorSpace::SRGB, ColorSpace::DisplayP3}) {
        SCOPED_TRACE(static_cast<int>(space));
        auto rgba = Bitmap::create(256, 256, PixelFormat::rgbaPremultiplied(), space);
        auto argb = Bitmap::create(256, 256, PixelFormat::argbPremultiplied(), space);
        ASSERT_TRUE(rgba && argb);
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v) {
                const auto r = static_cast<std::uint8_t>(v), g = static_cast<std::uint8_t>(255 - v),
                           b = static_cast<std::uint8_t>(v / 2), alpha = static_cast<std::uint8_t>(a);
                const std::uint8_t inRgba[] = {r, g, b, alpha}, inArgb[] = {alpha, r, g, b};
                std::memcpy(rgba->row(a) + v * 4, inRgba, 4);
                std::memcpy(argb->row(a) + v * 4, inArgb, 4);
            }
        const std::vector<std::uint8_t> fast = convertedPixels(*rgba), general = convertedPixels(*argb);
        ASSERT_EQ(fast.size(), general.size());
        EXPECT_TRUE(fast == general);
    }
}

}  // namespace
}  // namespace media
