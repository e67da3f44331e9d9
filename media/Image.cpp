#include "media/Image.h"

namespace media {

ImageRef Image::create(BitmapRef bitmap, double scale, ImageOrientation orientation) {
    if (!bitmap) return nullptr;
    ImageRef image(new Image());
    image->bitmap_ = std::move(bitmap);
    image->scale_ = scale > 0 ? scale : 1;
    image->orientation_ = orientation;
    return image;
}

ImageRef Image::createAnimated(std::vector<ImageRef> frames, double duration) {
    if (frames.empty() || !frames.front()) return nullptr;
    ImageRef image(new Image());
    image->bitmap_ = frames.front()->bitmap_;
    image->scale_ = frames.front()->scale_;
    image->orientation_ = frames.front()->orientation_;
    image->frames_ = std::move(frames);
    image->duration_ = duration;
    return image;
}

Size Image::size() const {
    if (!bitmap_) return {};
    Size s{bitmap_->width / scale_, bitmap_->height / scale_};
    if (isTransposed(orientation_)) std::swap(s.width, s.height);
    return s;
}

std::shared_ptr<Metadata> Image::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

void Image::setMetadata(std::shared_ptr<Metadata> metadata) {
    std::lock_guard lock(mutex_);
    metadata_ = std::move(metadata);
}

std::shared_ptr<const std::vector<std::uint8_t>> Image::associatedGifData() const {
    std::lock_guard lock(mutex_);
    return gifData_;
}

void Image::setAssociatedGifData(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    std::lock_guard lock(mutex_);
    gifData_ = std::move(bytes);
}

std::shared_ptr<AssociatedObject> Image::associatedObject() const {
    std::lock_guard lock(mutex_);
    return associated_;
}

void Image::setAssociatedObject(std::shared_ptr<AssociatedObject> object) {
    std::lock_guard lock(mutex_);
    associated_ = std::move(object);
}

}  // namespace media
