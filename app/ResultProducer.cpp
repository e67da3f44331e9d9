#include "app/ResultProducer.h"

#include "app/OpenedFiles.h"
#include "media/AnimatedGif.h"
#include "media/Canvas.h"
#include "media/FileUtility.h"
#include "media/ImageGeometry.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"

#include <cmath>

namespace app {

namespace {

// A picture over a copy of the frame's pixels, with nothing riding on it.
media::ImageRef copyFrame(const media::ImageRef& frame) {
    if (!frame || !frame->bitmap()) return nullptr;
    auto bitmap = std::make_shared<media::Bitmap>(*frame->bitmap());
    return media::Image::create(bitmap, frame->scale(), frame->imageOrientation());
}

constexpr std::uint32_t kProcessedMetadataBits =
    media::kAutoPopulateDateDigitized | media::kAutoPopulateSoftware | media::kAutoPopulateEditKeyword;

}  // namespace

FrameSequence FrameSequence::copyOf(const std::vector<media::ImageRef>& frames, double frameRate) {
    FrameSequence sequence;
    sequence.frameRate_ = frameRate;
    for (const media::ImageRef& frame : frames)
        if (media::ImageRef copy = copyFrame(frame)) sequence.frames_.push_back(std::move(copy));
    return sequence;
}

FrameSequence FrameSequence::copyOf(const QList<QImage>& frames, double frameRate) {
    FrameSequence sequence;
    sequence.frameRate_ = frameRate;
    for (const QImage& frame : frames)
        if (media::ImageRef image = imageFromQImage(frame)) sequence.frames_.push_back(std::move(image));
    return sequence;
}

FrameSequence FrameSequence::copyOf(const std::vector<media::BitmapRef>& frames, double frameRate) {
    FrameSequence sequence;
    sequence.frameRate_ = frameRate;
    for (const media::BitmapRef& frame : frames)
        if (frame) sequence.frames_.push_back(media::Image::create(std::make_shared<media::Bitmap>(*frame)));
    return sequence;
}

bool FrameSequence::animates() const {
    return frames_.size() >= 2 && std::isfinite(frameRate_) && frameRate_ > 0;
}

ResultProducer::ResultProducer(FrameSequence frames, ProducerOptions options)
    : frames_(std::move(frames)), options_(std::move(options)) {}

std::shared_ptr<media::Metadata> ResultProducer::processedImageMetadata() const {
    auto metadata = std::make_shared<media::Metadata>(options_.metadata);
    metadata->autoPopulateMetadata(kProcessedMetadataBits);
    return metadata;
}

ProducedResult ResultProducer::failure(std::string error) const {
    ProducedResult result;
    result.error = std::move(error);
    return result;
}

void ResultProducer::processedImageForShareType(int type,
                                                const std::function<void(const ProducedResult&)>& completion) const {
    if (type < 0 || type > 3) return;
    const ProducedResult result = produce(static_cast<ShareType>(type));
    if (completion) completion(result);
}

ProducedResult ResultProducer::produce(ShareType type) const {
    switch (type) {
        case ShareType::Gif: return gif();
        case ShareType::Movie: return movie(5);
        case ShareType::LivePhoto: return livePhoto();
        case ShareType::Still: return still();
    }
    return failure("unknown share type");
}

ProducedResult ResultProducer::gif() const {
    if (!frames_.animates()) return failure("a GIF needs two frames or more at a positive rate");
    const auto& frames = frames_.frames();
    const double saveSize = options_.saveSize;
    std::size_t position = 0;
    media::ImageRef produced;
    media::gifFromImageBlock(
        [&](double) -> media::BitmapRef {
            // The frames and their count come together: the count never passes the last frame.
            if (position >= frames.size()) return nullptr;
            media::ImageRef frame = frames[position++];
            if (saveSize != 1280) {
                const media::Size size = media::gifSizeForWidth(saveSize, frame->size());
                frame = media::resizedImageWithContentMode(*frame, static_cast<int>(media::ContentMode::AspectFit),
                                                           size, media::InterpolationQuality::Default);
                if (!frame) return nullptr;
            }
            return frame->bitmap();
        },
        static_cast<float>(1.0 / frames_.frameRate()), static_cast<double>(frames.size()),
        [&](media::ImageRef image) { produced = std::move(image); }, true);
    if (!produced) return failure("the GIF could not be written");
    ProducedResult result;
    result.image = produced;
    result.metadata = processedImageMetadata();
    return result;
}

ProducedResult ResultProducer::movie(double seconds) const {
    if (!frames_.animates()) return failure("a movie needs two frames or more at a positive rate");
    const media::ImageRef& first = frames_.frames().front();
    const media::MovieResult written =
        media::imagesToVideoFile(frames_.frames(), first->size(), seconds, 1.0 / frames_.frameRate());
    if (!written.ok()) return failure("the movie could not be written: " + written.error);
    media::VideoAssetRef asset = media::VideoAsset::open(*written.url);
    if (!asset) return failure("the written movie cannot be read");
    // The movie rides on a picture of its own, never on the held frame.
    media::ImageRef image = copyFrame(first);
    media::setAssociatedVideoAsset(*image, asset);
    ProducedResult result;
    result.image = image;
    result.metadata = processedImageMetadata();
    return result;
}

ProducedResult ResultProducer::livePhoto() const {
    if (!frames_.animates()) return failure("a Live Photo needs two frames or more at a positive rate");
    const media::ImageRef& first = frames_.frames().front();
    const media::MovieResult written =
        media::imagesToVideoFile(frames_.frames(), first->size(), 2, 1.0 / frames_.frameRate());
    if (!written.ok()) return failure("the Live Photo's movie could not be written: " + written.error);
    media::VideoAssetRef asset = media::VideoAsset::open(*written.url);
    ProducedResult still = this->still();
    if (!asset || !still.ok()) {
        media::HMFileUtility::markUniqueFilenameForDelete(written.url->string());
        return failure("the Live Photo's movie cannot be read");
    }
    media::LivePhotoRef live;
    std::string error;
    media::livePhotoWithImage(*still.image, *asset, still.metadata.get(),
                              [&](media::LivePhotoRef made, const std::string& reason) {
                                  live = std::move(made);
                                  error = reason;
                              },
                              false);
    // The pair holds its own copy of the movie.
    media::HMFileUtility::markUniqueFilenameForDelete(written.url->string());
    if (!live) return failure("the Live Photo could not be written: " + error);
    still.image->setAssociatedObject(live);
    return still;
}

media::ImageRef ResultProducer::stillFromFrame(const media::Image& frame, media::Size target) {
    media::ImageRef image = media::Image::create(frame.bitmap(), frame.scale(), frame.imageOrientation());
    if (!image) return nullptr;
    const media::Size size = image->size();
    const bool differs = size.width != target.width || size.height != target.height;
    if (differs && size.width < target.width && size.height < target.height) {
        media::ImageRef larger = media::highQualityResizedImageWithContentMode(
            *image, static_cast<int>(media::ContentMode::AspectFit), target, false);
        if (larger) image = larger;
    }
    image->setAssociatedObject(nullptr);
    return image;
}

ProducedResult ResultProducer::still() const {
    if (frames_.count() == 0) return failure("there is no frame");
    const media::Size target = options_.croppedSize ? *options_.croppedSize : options_.fullSize;
    ProducedResult result;
    result.image = stillFromFrame(*frames_.frames().front(), target);
    if (!result.image) return failure("the still could not be made");
    result.metadata = processedImageMetadata();
    return result;
}

}  // namespace app
