#include "media/ImageData.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "media/FileUtility.h"
#include "platform/files/RegularFile.h"

namespace media {

namespace {

// What this thread's last delivery did, for lastDeliveryRedrew (tests and diagnostics).
thread_local bool gLastRedrew = false;

// The format code of a layout that can be handed over as it is, or -1.
int passThroughFormat(const Bitmap& bm) {
    const PixelFormat& f = bm.format;
    if (bm.bytesPerRow != static_cast<std::size_t>(bm.width) * 4 || f.bitsPerPixel != 32 ||
        f.bitsPerComponent != 8 || f.floatComponents)
        return -1;
    bool first = f.alpha == AlphaInfo::PremultipliedFirst || f.alpha == AlphaInfo::First ||
                 f.alpha == AlphaInfo::NoneSkipFirst;
    bool last = f.alpha == AlphaInfo::PremultipliedLast || f.alpha == AlphaInfo::Last ||
                f.alpha == AlphaInfo::NoneSkipLast;
    if (f.byteOrder == ByteOrder::Little32 && first) return 0;
    if ((f.byteOrder == ByteOrder::Default || f.byteOrder == ByteOrder::Big32) && last) return 1;
    return -1;
}

}  // namespace

std::shared_ptr<UIImageData> UIImageData::imageDataWithUIImage(ImageRef image) {
    auto record = std::make_shared<UIImageData>();
    if (image) {
        record->size_ = image->size();
        record->associated_ = image->associatedObject();
    }
    record->image_ = std::move(image);
    return record;
}

bool UIImageData::lastDeliveryRedrew() {
    return gLastRedrew;
}

void UIImageData::data(const ImageDataBlock& block, const ImageRef& image) {
    gLastRedrew = false;
    std::int64_t orientation = image ? static_cast<std::int64_t>(image->imageOrientation()) : 0;
    const BitmapRef bm = image ? image->bitmap() : nullptr;
    if (!bm || bm->width < 1 || bm->height < 1 || !bm->isReadable()) {
        if (block) block(0, 0, orientation, 0, 0, nullptr);
        return;
    }
    int format = passThroughFormat(*bm);
    bool named = bm->colorSpace != ColorSpace::Unnamed;
    bool standard = bm->colorSpace == ColorSpace::SRGB || bm->colorSpace == ColorSpace::DeviceRGB;
    if (named && !standard) {
        std::fputs("*** NORMALIZING COLOR SPACE\n", stderr);
        format = -1;
    }
    std::vector<std::uint8_t> pixels;
    if (format < 0) {
        pixels = convertedPixels(*bm);  // B, G, R, A premultiplied, device RGB
        format = 0;
        gLastRedrew = true;
    } else {
        pixels.assign(bm->data.begin(),
                      bm->data.begin() + static_cast<std::ptrdiff_t>(bm->bytesPerRow * bm->height));
    }
    if (block)
        block(static_cast<std::uint64_t>(bm->width), static_cast<std::uint64_t>(bm->height), orientation,
              format, 0, pixels.data());
}

std::shared_ptr<MemoryMappedImageData> MemoryMappedImageData::imageDataWithMemoryMappedImageData(
    ImageData& other) {
    auto record = std::make_shared<MemoryMappedImageData>();
    other.data([&](std::uint64_t w, std::uint64_t h, std::int64_t orientation, std::int32_t format,
                   std::int32_t colorSpace, const std::uint8_t* pixels) {
        record->size_ = {static_cast<double>(w), static_cast<double>(h)};
        record->orientation_ = orientation;
        record->format_ = format;
        record->colorSpace_ = colorSpace;
        record->serializeMappedData(pixels, record->size_);
    });
    return record;
}

std::shared_ptr<MemoryMappedImageData> MemoryMappedImageData::imageDataWithMemoryMappedUIImage(
    const ImageRef& image) {
    auto source = UIImageData::imageDataWithUIImage(image);
    return imageDataWithMemoryMappedImageData(*source);
}

MemoryMappedImageData::~MemoryMappedImageData() {
    unmapData();
    if (!mappedPath_.empty()) HMFileUtility::markUniqueFilenameForDelete(mappedPath_);
    mappedPath_.clear();
}

bool MemoryMappedImageData::serializeMappedData(const std::uint8_t* pixels, Size pixelSize) {
    if (mappedPath_.empty()) mappedPath_ = HMFileUtility::temporaryFilename("cachedImage.txt");
    if (mappedPath_.empty()) return false;
    double bytes = pixelSize.width * pixelSize.height * 4;
    if (!pixels || !(bytes > 0) || bytes > 1e12) return false;
    return writeFileAtomically(mappedPath_, pixels, static_cast<std::size_t>(bytes));
}

const std::uint8_t* MemoryMappedImageData::mapData() {
    if (mapped_ || mappedPath_.empty()) return mapped_;
    int fd = platform::RegularFile::open(mappedPath_).release();
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            mapped_ = static_cast<const std::uint8_t*>(p);
            mappedDataSize_ = static_cast<std::uint64_t>(st.st_size);
        }
    }
    ::close(fd);
    return mapped_;
}

void MemoryMappedImageData::unmapData() {
    if (!mapped_) return;
    ::munmap(const_cast<std::uint8_t*>(mapped_), static_cast<std::size_t>(mappedDataSize_));
    mapped_ = nullptr;
    mappedDataSize_ = 0;
}

void MemoryMappedImageData::data(const ImageDataBlock& block) {
    const std::uint8_t* pixels = mapData();
    if (!pixels) return;
    double w = size_.width, h = size_.height;
    double needed = w * h * 4;
    if (w >= 1 && h >= 1 && needed <= static_cast<double>(mappedDataSize_) && block)
        block(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), orientation_, format_,
              colorSpace_, pixels);
    unmapData();
}

std::shared_ptr<CIImageData> CIImageData::imageDataWithCIImage(const CIImage& image) {
    auto record = std::make_shared<CIImageData>();
    record->image_ = image;
    record->size_ = {image.extent.width, image.extent.height};
    return record;
}

ImageRef CIImageData::uiImage() const {
    return imageWithCIImage(image_, image_.extent);
}

}  // namespace media
