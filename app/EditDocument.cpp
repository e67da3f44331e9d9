/*
 * Turns the session's picture into what the edit screen shows and what a share takes. A load
 * empties the old state and hands the picture to images_, which resizes a copy for display; detail
 * changes and confirmed crops later replace that copy. Results go the other way: the full-size
 * picture is drawn through the session's graphics view, fitted to the crop and kept in
 * processedFullSizeImage_, while makeResultProducer copies the frames on screen. The crop screen
 * is asked for through crop_ at each use, because it may not exist yet.
 */
#include "app/EditDocument.h"

#include "app/screens/CropViewController.h"
#include "media/LivePhoto.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/GraphicsView.h"
#include "render_view/LineBoilSequence.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"

#include <utility>
#include <vector>

namespace app {

// images_ is built from the member session_, not the parameter, so session_ must stay declared
// ahead of images_ in the class.
EditDocument::EditDocument(MoxelAppSettings& settings, const EditSession& session,
                           std::function<screens::CropViewController*()> crop)
    : settings_(settings), session_(session), crop_(std::move(crop)), images_(*session_.styles) {}

render_view::GraphicsView& EditDocument::renderView() const {
    return session_.graphicsView->graphicsView()->view();
}

void EditDocument::load(const OpenedPicture& picture) {
    // Clearing comes first because the loader prefers a display picture it already holds as its
    // resize source; a leftover one would be resized in place of the new picture.
    clear();
    flightPicture_ = picture.preview;
    // The block runs at once on this thread and just stores the picture; the worker starts after
    // it returns.
    images_.beginAsyncImageLoading([this, picture] { images_.setFullSizeImage(picture.image, picture.metadata); });
}

void EditDocument::clear() {
    images_.clear();
    processedFullSizeImage_.reset();
    if (screens::CropViewController* crop = crop_()) crop->setImage(media::ImageRef());
}

// The side comes from the level passed in, not from the one in force. The kept result is dropped
// even when there is no picture to resize.
void EditDocument::resizeForDetailLevel(unsigned level, bool async) {
    const double side = images_.displaySide(level);
    processedFullSizeImage_.reset();
    media::ImageRef full = images_.fullSizeImage();
    if (!full) return;
    // The loader resizes whatever source it is given, so the crop is applied before the hand-over,
    // on the calling thread even when async is set.
    if (screens::CropViewController* crop = crop_(); crop && crop->isCropped())
        full = crop->croppedAndRotatedImageForImage(full);
    images_.resizeForDetailLevel(full, side, async);
}

void EditDocument::cropConfirmed(const media::ImageRef& cropped) {
    processedFullSizeImage_.reset();
    // With no cropped picture the view keeps what it shows, but the kept result has already been
    // dropped.
    if (!cropped) return;
    const double side = images_.displaySide(static_cast<unsigned>(session_.styles->detailLevel()));
    media::ImageRef display = EditImageLoader::resizeImageForGraphicsDisplay(*cropped, side);
    // What rides on the picture displayed until now, such as a Live Photo context, moves to the
    // cropped one, replacing what the resize copied over.
    if (display && images_.displaySizeImage()) display->setAssociatedObject(images_.displaySizeImage()->associatedObject());
    // A resize still under way was started before this crop; without a new generation it would
    // arrive later and replace the cropped picture.
    images_.supersedePendingResults();
    renderView().squiggleCacheShouldUpdate();
    session_.graphicsView->setCroppedImage(display);
}

// The metadata needs no frames, so an empty sequence is enough here.
std::shared_ptr<media::Metadata> EditDocument::processedImageMetadata() const {
    ProducerOptions options;
    if (images_.imageMetadata()) options.metadata = *images_.imageMetadata();
    return ResultProducer(FrameSequence(), options).processedImageMetadata();
}

// Each early null return leaves the kept result empty, so the next call tries again from the
// start.
media::ImageRef EditDocument::processedFullSizeImage() {
    if (processedFullSizeImage_) return processedFullSizeImage_;
    const media::ImageRef full = fullSizeImage();
    if (!full) return nullptr;
    media::ImageRef processed = session_.graphicsView->processedImageForImage(full).image;
    if (!processed) return nullptr;
    // Up to the full size (the cropped size when cropped), as the still result is; what rides on
    // it stays.
    screens::CropViewController* crop = crop_();
    const media::Size target =
        crop && crop->isCropped() ? crop->croppedAndRotatedImageSizeForImage(full) : full->size();
    const std::shared_ptr<media::AssociatedObject> riding = processed->associatedObject();
    // The resized still is a new image, hence the object saved beforehand and put back. If no
    // still can be made, the picture goes on at the size it was drawn.
    if (media::ImageRef sized = ResultProducer::stillFromFrame(*processed, target)) {
        sized->setAssociatedObject(riding);
        processed = sized;
    }
    // A Live Photo's edit becomes a Live Photo again: its still with the edited movie half (a
    // pair has a JPEG still, so only while JPEG is the save type).
    if (auto context = media::associatedLivePhotoContext(*processed);
        context && media::hasAssociatedLivePhotoEditingContext(*processed) && settings_.stillSaveType() == media::ImageSaveType::JPEG) {
        if (crop && crop->isCropped()) {
            const QRectF rect = crop->relativeCroppedImageRect();
            context->editingCropContext = media::LivePhotoCropContext::make(
                media::Rect{rect.x(), rect.y(), rect.width(), rect.height()}, crop->rotationAngle(),
                crop->rotationOffsetAngle());
            // The pair's still is handed over as it is written: cut as each frame of its movie is.
            const media::CIImage whole{processed,
                                       media::Rect{0, 0, double(processed->pixelWidth()), double(processed->pixelHeight())},
                                       nullptr};
            const media::CIImage cut = context->editingCropContext->crop(whole);
            media::ImageRef still = cut.image ? media::imageWithCIImage(cut, cut.extent) : nullptr;
            if (!still) return nullptr;
            still->setAssociatedObject(processed->associatedObject());
            processed = still;
        }
        const std::shared_ptr<media::Metadata> metadata = processedImageMetadata();
        // When no pair comes back, the still keeps the object it had and is kept and returned as
        // an ordinary result.
        if (media::LivePhotoRef live = context->saveLivePhotoEditingToLivePhoto(metadata.get(), processed))
            processed->setAssociatedObject(live);
    }
    processedFullSizeImage_ = processed;
    return processedFullSizeImage_;
}

std::unique_ptr<ResultProducer> EditDocument::makeResultProducer() {
    // The frames on screen now, copied with their rate: later frames do not reach this result.
    std::vector<media::ImageRef> frames = renderView().lineBoil().squiggleImages();
    // Without line-boil frames the single processed picture stands in; if that is missing too, the
    // producer gets an empty sequence.
    if (frames.empty())
        if (media::ImageRef shown = session_.graphicsView->processedImage()) frames.push_back(shown);
    ProducerOptions options;
    const media::ImageRef full = fullSizeImage();
    if (full) options.fullSize = full->size();
    else if (images_.displaySizeImage()) options.fullSize = images_.displaySizeImage()->size();
    // croppedSize is set only when the full-size picture is there to measure the crop against;
    // otherwise it keeps its default.
    if (screens::CropViewController* crop = crop_(); full && crop && crop->isCropped())
        options.croppedSize = crop->croppedAndRotatedImageSizeForImage(full);
    options.saveSize = session_.animations->squiggleSaveSize();
    if (images_.imageMetadata()) options.metadata = *images_.imageMetadata();
    return std::make_unique<ResultProducer>(
        FrameSequence::copyOf(frames, session_.animations->squiggleFramerate()), std::move(options));
}

media::Size EditDocument::gifPixelSize() {
    // The first frame on screen, read in place: the producer's copies are made when a share starts.
    const std::vector<media::ImageRef> frames = renderView().lineBoil().squiggleImages();
    const media::ImageRef first = frames.empty() ? session_.graphicsView->processedImage() : frames.front();
    // An empty size tells the caller that nothing is drawn yet.
    if (!first) return {};
    return ResultProducer::gifPixelSize(*first, session_.animations->squiggleSaveSize());
}

}  // namespace app
