/*
 * Makes a GIF, a movie, a Live Photo or a still from a held sequence of frames. Frames enter
 * through copying factories that drop what cannot be copied, so later steps use a held frame
 * without a null test. The animated makers check the sequence, run a media writer on the calling
 * thread and read the outcome from its return value or from locals its callbacks filled. A picture
 * in the result marks success; a refused progress report sets the cancelled flag beside the error
 * text.
 */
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

// Frames that are null or have no bitmap are left out, so the count can be lower than what was
// passed: three frames with one null give a count of 2, and two with one null no longer animate.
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
    // The finite test is needed beside the sign test: infinity is greater than zero, yet 1 / rate
    // would give a frame time of 0. NaN fails as well.
    return frames_.size() >= 2 && std::isfinite(frameRate_) && frameRate_ > 0;
}

ResultProducer::ResultProducer(FrameSequence frames, ProducerOptions options)
    : frames_(std::move(frames)), options_(std::move(options)) {}

std::shared_ptr<media::Metadata> ResultProducer::processedImageMetadata() const {
    // Filling works on a fresh copy, so options_ keeps the metadata as it was handed in and each
    // caller gets an object of its own.
    auto metadata = std::make_shared<media::Metadata>(options_.metadata);
    metadata->autoPopulateMetadata(kProcessedMetadataBits);
    return metadata;
}

ProducedResult ResultProducer::failure(std::string error) const {
    ProducedResult result;
    result.error = std::move(error);
    return result;
}

ProducedResult ResultProducer::stopped() const {
    ProducedResult result = failure("The result was cancelled.");
    result.cancelled = true;
    return result;
}

media::SharedKind sharedKindOf(ShareType type) {
    switch (type) {
        case ShareType::Gif: return media::SharedKind::Gif;
        case ShareType::Movie: return media::SharedKind::Movie;
        case ShareType::LivePhoto: return media::SharedKind::LivePhoto;
        case ShareType::Still: break;
    }
    return media::SharedKind::Still;
}

ProducedResult ResultProducer::produce(ShareType type, const Progress& progress) const {
    switch (type) {
        case ShareType::Gif: return gif(progress);
        case ShareType::Movie: return movie(5, progress);
        case ShareType::LivePhoto: return livePhoto(progress);
        case ShareType::Still: return still();
    }
    return failure("unknown share type");
}

media::Size ResultProducer::gifPixelSize() const {
    const auto& frames = frames_.frames();
    if (frames.empty() || !frames.front()) return {};
    return gifPixelSize(*frames.front(), options_.saveSize);
}

media::Size ResultProducer::gifPixelSize(const media::Image& frame, double saveSize) {
    if (!frame.bitmap()) return {};
    // 1280 stands for no resizing, not for a width: a frame 3000 pixels wide keeps its 3000. The
    // exact test must match the one in `gif`, or the answer would differ from the file.
    if (saveSize == 1280)
        return {static_cast<double>(frame.bitmap()->width), static_cast<double>(frame.bitmap()->height)};
    // As the resize in `gif` makes it: the fitted size, its edges out to whole pixels.
    const media::Size fitted =
        media::resizedImageSizeForImageSize(frame.size(), static_cast<int>(media::ContentMode::AspectFit),
                                            media::gifSizeForWidth(saveSize, frame.size()));
    // A fitted size of 640 by 359.4, say, gives a canvas of 640 by 360.
    const media::Rect canvas = media::integralRect({0, 0, fitted.width, fitted.height});
    return {std::floor(canvas.width), std::floor(canvas.height)};
}

ProducedResult ResultProducer::gif(const Progress& progress) const {
    if (!frames_.animates()) return failure("A GIF needs two frames or more at a positive rate.");
    const auto& frames = frames_.frames();
    const double saveSize = options_.saveSize;
    std::size_t position = 0;
    bool stop = false;
    media::ImageRef produced;
    std::string error;
    // Both callbacks write to the locals above by reference, so they must have run by the time
    // this call returns; the lines after it read the outcome straight away.
    media::gifFromImageBlock(
        [&](double) -> media::BitmapRef {
            // The frames and their count come together: the count never passes the last frame.
            if (position >= frames.size()) return nullptr;
            // With four frames the reports are 0, 0.25, 0.5 and 0.75, each before its frame is
            // handed over; 1 is never reported.
            if (progress && !progress(static_cast<double>(position) / static_cast<double>(frames.size()))) {
                stop = true;  // a missing frame ends the GIF and leaves no file
                return nullptr;
            }
            media::ImageRef frame = frames[position++];
            if (saveSize != 1280) {
                const media::Size size = media::gifSizeForWidth(saveSize, frame->size());
                frame = media::resizedImageWithContentMode(*frame, static_cast<int>(media::ContentMode::AspectFit),
                                                           size, media::InterpolationQuality::Default);
                // A failed resize ends the GIF as a refusal does, but with `stop` still false, so
                // the caller hears an error and not a cancellation.
                if (!frame) return nullptr;
            }
            return frame->bitmap();
        },
        static_cast<float>(1.0 / frames_.frameRate()), static_cast<double>(frames.size()),
        media::GifResultCompletion([&](media::ImageRef image, const std::string& reason) {
            produced = std::move(image);
            error = reason;
        }),
        true);
    // Asked first, because a stopped GIF also comes back without data and would else be reported
    // as a write failure.
    if (stop) return stopped();
    if (!produced || !produced->associatedGifData())
        return failure(error.empty() ? "The GIF could not be written."
                                     : "The GIF could not be written: " + error + ".");
    ProducedResult result;
    result.files.gifData = produced->associatedGifData();
    result.files.picture = copyFrame(frames.front());
    result.metadata = processedImageMetadata();
    return result;
}

ProducedResult ResultProducer::movie(double seconds, const Progress& progress) const {
    if (!frames_.animates()) return failure("A movie needs two frames or more at a positive rate.");
    const media::ImageRef& first = frames_.frames().front();
    // Made before the writing, since the movie's own entries are derived from it; the same object
    // then goes out with the result.
    std::shared_ptr<media::Metadata> metadata = processedImageMetadata();
    media::ImageSequenceOptions options;
    if (auto items = media::assetMetadataForImageMetadata(metadata.get())) options.items = *items;
    bool stop = false;
    // The assignment sits inside the answer: when the hook says false, `stop` becomes true and the
    // writer is told false. The flag later tells a refusal from a real write failure.
    if (progress) options.progress = [&](double done) { return !(stop = !progress(done)); };
    const media::MovieResult written = media::imagesToVideoFile(frames_.frames(), first->size(), seconds,
                                                                1.0 / frames_.frameRate(), {}, options);
    if (!written.ok()) {
        if (stop) return stopped();
        return failure("The movie could not be written: " + written.error);
    }
    ProducedResult result;
    result.files.movie = *written.url;
    result.files.picture = copyFrame(first);
    result.metadata = std::move(metadata);
    return result;
}

ProducedResult ResultProducer::livePhoto(const Progress& progress) const {
    if (!frames_.animates()) return failure("A Live Photo needs two frames or more at a positive rate.");
    const media::ImageRef& first = frames_.frames().front();
    // The short movie is half the work; the pair's own movie the other half.
    media::ImageSequenceOptions options;
    bool stop = false;
    // The writer's share is halved: a movie half written reports 0.25 and a finished one 0.5. The
    // next report is the final 1, as making the pair takes no hook.
    if (progress) options.progress = [&](double done) { return !(stop = !progress(done / 2)); };
    const media::MovieResult written =
        media::imagesToVideoFile(frames_.frames(), first->size(), 2, 1.0 / frames_.frameRate(), {}, options);
    if (!written.ok()) {
        if (stop) return stopped();
        return failure("The Live Photo's movie could not be written: " + written.error);
    }
    media::VideoAssetRef asset = media::VideoAsset::open(*written.url);
    // This still may be enlarged to the target size, so it can have more pixels than the movie,
    // which is written at the first frame's size.
    ProducedResult still = this->still();
    // The short movie is only material for the pair, so it is given back on each way out from here
    // on.
    auto giveBackMovie = [&] { media::HMFileUtility::markUniqueFilenameForDelete(written.url->string()); };
    if (!asset || !still.ok()) {
        giveBackMovie();
        return failure("The Live Photo's movie cannot be read.");
    }
    media::LivePhotoRef live;
    std::string error;
    media::livePhotoWithImage(*still.files.picture, *asset, still.metadata.get(),
                              [&](media::LivePhotoRef made, const std::string& reason) {
                                  live = std::move(made);
                                  error = reason;
                              },
                              false);
    // The pair holds its own copy of the movie.
    giveBackMovie();
    // The two resource URLs are read without a further test below, so only a Live Photo that has
    // its files may pass here.
    if (!live || !live->wasLoadedFromResourceURLs()) return failure("The Live Photo could not be written: " + error);
    ProducedResult result = still;
    result.files.livePhotoStill = *live->livePhotoResourcePhotoURL();
    result.files.livePhotoMovie = *live->livePhotoResourceVideoURL();
    // By now the pair has been written, so a refusal at this last report has to give the files
    // back before the result is dropped.
    if (progress && !progress(1)) {
        for (const auto& file : result.files.files()) media::HMFileUtility::markUniqueFilenameForDelete(file.string());
        return stopped();
    }
    return result;
}

// A new picture is put round the same bitmap, so clearing the associated object at the end does
// not reach the caller's frame.
media::ImageRef ResultProducer::stillFromFrame(const media::Image& frame, media::Size target) {
    media::ImageRef image = media::Image::create(frame.bitmap(), frame.scale(), frame.imageOrientation());
    if (!image) return nullptr;
    const media::Size size = image->size();
    const bool differs = size.width != target.width || size.height != target.height;
    // For a target of 2000 by 1500, a frame of 1000 by 750 is enlarged, while one of 1000 by 1500
    // stays as it is because one side already reaches the target. If enlarging fails, the smaller
    // picture is used.
    if (differs && size.width < target.width && size.height < target.height) {
        media::ImageRef larger = media::highQualityResizedImageWithContentMode(
            *image, static_cast<int>(media::ContentMode::AspectFit), target, false);
        if (larger) image = larger;
    }
    image->setAssociatedObject(nullptr);
    return image;
}

ProducedResult ResultProducer::still() const {
    if (frames_.count() == 0) return failure("There is no frame.");
    const media::Size target = options_.croppedSize ? *options_.croppedSize : options_.fullSize;
    ProducedResult result;
    result.files.picture = stillFromFrame(*frames_.frames().front(), target);
    if (!result.files.picture) return failure("The still could not be made.");
    result.metadata = processedImageMetadata();
    return result;
}

}  // namespace app
