// The edit screen's document: the picture being edited and what is made from it, without a widget
// of its own. It holds the picture's loading (EditImageLoader) and the picture as it flies in, reads
// the crop in force, and makes the results a share takes: the full-size picture through the look
// (kept until a change makes it out of date; a Live Photo's edit becomes a Live Photo pair again),
// the producer of the frames on screen and the result's metadata. It is what the share flow makes
// its results from. Main thread only.
#pragma once

#include "app/EditImageLoader.h"
#include "app/EditSession.h"
#include "app/EditShareFlow.h"
#include "app/MoxelAppSettings.h"
#include "app/OpenedFiles.h"
#include "media/Image.h"
#include "media/Metadata.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

namespace render_view {
class GraphicsView;
}
namespace screens {
class CropViewController;
}

namespace app {

class EditDocument : public QObject, public EditShareSource {
    Q_OBJECT
public:
    // Draws its results through the session's render view; `crop` answers the crop screen (null
    // until one is made), whose crop the results follow.
    EditDocument(MoxelAppSettings& settings, const EditSession& session,
                 std::function<screens::CropViewController*()> crop);

    EditImageLoader& images() { return images_; }
    const EditImageLoader& images() const { return images_; }
    // The picture loaded last as it flies in, when it came with one (OpenedPicture::preview).
    const QImage& flightPicture() const { return flightPicture_; }

    // Forgets the picture and what was made from it, then loads `picture` asynchronously.
    void load(const OpenedPicture& picture);
    // Forgets the picture, its results and the crop screen's picture.
    void clear();
    // A change to what is drawn: the full-size result is made again when next asked for.
    void resultsOutOfDate() { processedFullSizeImage_.reset(); }
    bool hasProcessedFullSizeImage() const { return processedFullSizeImage_ != nullptr; }
    // A new display picture for a level of detail, from the full-size picture cropped as it is.
    void resizeForDetailLevel(unsigned level, bool async);
    // The crop confirmed: the cropped picture, at the display side of the level in force, shown.
    void cropConfirmed(const media::ImageRef& cropped);

    // ---- What a share is made from ----
    media::ImageRef fullSizeImage() override { return images_.fullSizeImage(); }
    media::ImageRef processedFullSizeImage() override;
    std::shared_ptr<media::Metadata> processedImageMetadata() const override;
    std::unique_ptr<ResultProducer> makeResultProducer() override;
    media::Size gifPixelSize() override;

private:
    render_view::GraphicsView& renderView() const;

    MoxelAppSettings& settings_;
    const EditSession session_;
    std::function<screens::CropViewController*()> crop_;
    EditImageLoader images_;
    QImage flightPicture_;
    media::ImageRef processedFullSizeImage_;
};

}  // namespace app
