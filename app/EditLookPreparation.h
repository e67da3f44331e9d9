// The edit screen's look preparation: a look not yet known to be in the program cache has its code
// generated on every core, on the renderer queue ahead of its first frame, at the sides of the
// picture's frames; "Preparing the looks…" shows while that takes longer than a moment and goes
// with the look's first frame. It also tells when a drawing the user waits for begins and ends
// (the busy indicator shows meanwhile, and Share waits for it).
#pragma once

#include "media/Image.h"
#include "styles/LookWarmUp.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
namespace parameters {
class AdjustmentAnimationController;
class AdjustmentStyle;
}  // namespace parameters
namespace render_view {
class GraphicsContentView;
class GraphicsView;
}  // namespace render_view

namespace app {

class EditBusyIndicator;

class EditLookPreparation : public QObject {
    Q_OBJECT
public:
    // Hears the render view's line boil of `container` from now on; "Preparing the looks…" shows
    // under `busy`, and brings it up while nothing else has.
    EditLookPreparation(render_view::GraphicsContentView& container,
                        parameters::AdjustmentAnimationController& animations, EditBusyIndicator& busy);

    // Warms `style` ahead of its first frame: at the sides of `picture`'s frames when given (the
    // picture about to be set), else of the picture the engine holds.
    void warmLookBeforeItsFirstFrame(const parameters::AdjustmentStyle& style,
                                     const media::ImageRef& picture = {});
    // A look is about to be applied: warmed now, or with the picture on its way (`loading`: that
    // picture is still being loaded).
    void lookWillApply(const parameters::AdjustmentStyle& style, bool loading);
    // A new picture is announced: the looks `settingUp` applies wait for it.
    void pictureWillBeSet(const std::function<void()>& settingUp);
    // The picture is handed to the view with `style` in force (none: nothing to warm).
    void pictureSet(const parameters::AdjustmentStyle* style, const media::ImageRef& picture);
    // A drawing of a new picture or look is under way: it is awaited at once (rather than when the
    // renderer reaches the drawing).
    void drawingBegins();
    // A drawing the user waits for is under way, or no longer (drawingAwaitedChanged).
    void setDrawingAwaited(bool awaited);

    // The sign: shown while the looks' preparation lasts longer than a moment; null until first shown.
    QLabel* sign() const { return sign_; }
    // Under the busy indicator, right-aligned with it (or where it would be), inside the picture.
    void placeSign();
    // Puts `sign` under `indicator`, right-aligned with it, within `picture` less `margin` at the
    // sides: on one line when that is wide enough for it, else wrapped to that width.
    static void fitSign(QLabel& sign, const QRect& picture, const QRect& indicator, int margin);
    // A new sign over `parent`, hidden.
    static QLabel* newSign(QWidget* parent);

signals:
    // The first line-boil sequence with a picture has been shown (once).
    void firstFrameShown();
    // A drawing the user waits for began (the busy indicator shows and Share waits), or ended.
    void drawingAwaitedChanged(bool awaited);

private:
    render_view::GraphicsView& renderView() const;
    // From the renderer's warm-up, on the main thread: a look's code began (or ended) being made
    // while the user waits for its frame.
    void looksBeingPrepared(bool preparing);
    // The looks whose frame makes their code are prepared: that frame is on screen.
    void looksPreparedByTheirFrame();
    // That frame is on screen: a look found warm before it whose frame still made code loses its
    // marker (styles::forgetIfItsFrameMadeCode), on the renderer queue.
    void checkWarmLooksByTheirFrame();

    render_view::GraphicsContentView& container_;
    parameters::AdjustmentAnimationController& animations_;
    EditBusyIndicator& busy_;
    // A new picture is on its way (set on its announcement, cleared when it is handed to the
    // view): a look applied meanwhile is warmed for the new picture's sides.
    bool pictureComing_ = false;
    bool insideAnnouncement_ = false;
    // The looks' warm-ups under way for frames the user waits for.
    int preparingLooks_ = 0;
    int looksAwaitingFrame_ = 0;  // of those, the looks whose frame makes their code
    std::uint64_t preparingGeneration_ = 0;
    bool signShowedIndicator_ = false;
    bool drawingAwaited_ = false;
    bool firstFrameReported_ = false;
    // The looks found warm whose first frame is yet to show, with the cache's entries then.
    std::vector<std::pair<const styles::StylePreset*, styles::LookWarmUp>> warmAwaitingFrame_;
    QPointer<QLabel> sign_;
};

}  // namespace app
