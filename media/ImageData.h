// Pixel records: how still pictures reach the engine. A record hands over, on request and
// synchronously, one block of 8-bit four-channel pixels (rows of exactly width x 4 bytes, top
// row first) with the size, orientation (unrotated pixels), channel order (0 = B, G, R, A;
// 1 = R, G, B, A) and colour space (0) of the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/Image.h"
#include "media/ImageGeometry.h"

namespace media {

using ImageDataBlock =
    std::function<void(std::uint64_t width, std::uint64_t height, std::int64_t orientation,
                       std::int32_t format, std::int32_t colorSpace, const std::uint8_t* pixels)>;

class ImageData {
public:
    virtual ~ImageData() = default;
    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    virtual bool hasData() const { return hasData_; }
    virtual ImageRef uiImage() const { return nullptr; }
    // Calls the block once with the pixels (records without data call nothing).
    virtual void data(const ImageDataBlock& block) {}
    // The associated object copied from the picture (video asset or Live Photo context).
    std::shared_ptr<AssociatedObject> associatedObject() const { return associated_; }

protected:
    Size size_;
    bool hasData_ = false;
    std::shared_ptr<AssociatedObject> associated_;
};

// The record over a picture.
class UIImageData : public ImageData {
public:
    static std::shared_ptr<UIImageData> imageDataWithUIImage(ImageRef image);
    bool hasData() const override { return image_ != nullptr; }
    ImageRef uiImage() const override { return image_; }
    void data(const ImageDataBlock& block) override { data(block, image_); }
    // The delivery: the bitmap's own bytes when they are in one of the two layouts and in sRGB,
    // device RGB or an unnamed space; otherwise a redraw into B, G, R, A premultiplied device RGB
    // (logging "*** NORMALIZING COLOR SPACE" for another named space). A picture without a
    // bitmap delivers 0 x 0 pixels. Calls the block exactly once.
    static void data(const ImageDataBlock& block, const ImageRef& image);
    // Whether the last delivery on this thread redrew the bitmap (for tests and diagnostics).
    static bool lastDeliveryRedrew();

private:
    ImageRef image_;
};

// A record whose pixels lie in a cache file, mapped only while they are delivered. The file is
// the record's own (a unique name in the private temporary folder) and is removed with it.
class MemoryMappedImageData : public ImageData {
public:
    static std::shared_ptr<MemoryMappedImageData> imageDataWithMemoryMappedImageData(ImageData& other);
    static std::shared_ptr<MemoryMappedImageData> imageDataWithMemoryMappedUIImage(const ImageRef& image);
    ~MemoryMappedImageData() override;

    bool hasData() const override { return !mappedPath_.empty(); }
    // Maps, delivers and unmaps; nothing is delivered when the file cannot be mapped or holds
    // fewer bytes than width x height x 4 (a record never reads past its mapping).
    void data(const ImageDataBlock& block) override;
    const std::uint8_t* mapData();
    void unmapData();
    // Writes width x height x 4 bytes to the cache file (atomically); false on failure.
    bool serializeMappedData(const std::uint8_t* pixels, Size pixelSize);

    const std::string& mappedPath() const { return mappedPath_; }
    std::uint64_t mappedDataSize() const { return mappedDataSize_; }
    std::int64_t imageOrientation() const { return orientation_; }
    std::int32_t format() const { return format_; }
    std::int32_t colorSpace() const { return colorSpace_; }

private:
    const std::uint8_t* mapped_ = nullptr;
    std::string mappedPath_;
    std::uint64_t mappedDataSize_ = 0;
    std::int64_t orientation_ = 0;
    std::int32_t format_ = 0;
    std::int32_t colorSpace_ = 0;
};

// A record over a picture in the plane; it delivers nothing through `data`, only `uiImage`.
class CIImageData : public ImageData {
public:
    static std::shared_ptr<CIImageData> imageDataWithCIImage(const CIImage& image);
    bool hasData() const override { return image_.image != nullptr; }
    ImageRef uiImage() const override;

private:
    CIImage image_;
};

}  // namespace media
