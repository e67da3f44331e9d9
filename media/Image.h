// The system's picture object: a bitmap with the orientation in which it is shown and the scale
// of its points, plus what rides on it (its metadata, the GIF bytes it was decoded from, and
// one associated object such as a video asset or a Live Photo context). An animated picture
// also holds its frame list and duration. Pictures are shared by `ImageRef`; operations make
// new pictures and leave the ones they were given unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/Bitmap.h"
#include "media/Geometry.h"
#include "media/Orientation.h"

namespace media {

class Metadata;
class Image;

// What may ride on a picture as its one associated object (a video asset, a Live Photo or its
// context); owners find their own kind back with a dynamic cast.
class AssociatedObject {
public:
    virtual ~AssociatedObject() = default;
};
using ImageRef = std::shared_ptr<Image>;

class Image {
public:
    // A still picture over the bitmap; null without a bitmap. A scale below or at 0 becomes 1.
    static ImageRef create(BitmapRef bitmap, double scale = 1,
                           ImageOrientation orientation = ImageOrientation::Up);
    // An animated picture: the first frame's bitmap stands for the whole, frames are shared.
    static ImageRef createAnimated(std::vector<ImageRef> frames, double duration);

    const BitmapRef& bitmap() const { return bitmap_; }
    double scale() const { return scale_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    // The size in points as shown: the bitmap's pixel size over the scale, width and height
    // exchanged for the orientations that lie on their side.
    Size size() const;
    int pixelWidth() const { return bitmap_ ? bitmap_->width : 0; }
    int pixelHeight() const { return bitmap_ ? bitmap_->height : 0; }

    const std::vector<ImageRef>& images() const { return frames_; }
    double duration() const { return duration_; }
    bool isAnimated() const { return !frames_.empty(); }

    // The metadata dictionary that rides on the picture ("kMetadataKey").
    std::shared_ptr<Metadata> metadata() const;
    void setMetadata(std::shared_ptr<Metadata> metadata);
    // The GIF bytes that ride on the picture ("kGifDataKey").
    std::shared_ptr<const std::vector<std::uint8_t>> associatedGifData() const;
    void setAssociatedGifData(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    bool hasAssociatedGifData() const { return associatedGifData() != nullptr; }
    // The one associated object (a video asset or Live Photo context), shared with whoever set it.
    std::shared_ptr<AssociatedObject> associatedObject() const;
    void setAssociatedObject(std::shared_ptr<AssociatedObject> object);

private:
    Image() = default;
    BitmapRef bitmap_;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
    std::vector<ImageRef> frames_;
    double duration_ = 0;

    mutable std::mutex mutex_;
    std::shared_ptr<Metadata> metadata_;
    std::shared_ptr<const std::vector<std::uint8_t>> gifData_;
    std::shared_ptr<AssociatedObject> associated_;
};

}  // namespace media
