#include "app/EditLookPreparation.h"

#include "app/EditBusyIndicator.h"
#include "app/screens/WaveView.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/SizeChain.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentStyle.h"
#include "platform/gl/DrawGate.h"
#include "platform/qt/HandOff.h"
#include "render_view/GraphicsView.h"
#include "render_view/LineBoilSequence.h"
#include "render_view/SquiggleSequence.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "ui/AppAppearance.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

using engine::MoxelGraphicsController;

namespace app {

EditLookPreparation::EditLookPreparation(render_view::GraphicsContentView& container,
                                         parameters::AdjustmentAnimationController& animations,
                                         EditBusyIndicator& busy)
    : container_(container), animations_(animations), busy_(busy) {
    render_view::LineBoilSequence& boil = renderView().lineBoil();
    connect(&boil, &render_view::LineBoilSequence::sequenceWillBegin, this, [this] { setDrawingAwaited(true); });
    // A look whose frame made its own code is prepared once that frame shows: "Preparing the
    // looks…" goes with the drawing's first frame (the busy indicator stays for the others).
    connect(&boil, &render_view::LineBoilSequence::firstFrameShown, this, [this] {
        looksPreparedByTheirFrame();
        checkWarmLooksByTheirFrame();
    });
    connect(&boil, &render_view::LineBoilSequence::sequenceWillFinish, this, [this] {
        looksPreparedByTheirFrame();
        setDrawingAwaited(false);
        if (!firstFrameReported_ && container_.unprocessedImage()) {
            firstFrameReported_ = true;
            emit firstFrameShown();
        }
    });
}

render_view::GraphicsView& EditLookPreparation::renderView() const {
    return container_.graphicsView()->view();
}

void EditLookPreparation::lookWillApply(const parameters::AdjustmentStyle& style, bool loading) {
    // A picture on its way is warmed for when it is handed to the view, with the look then in
    // force (this one, unless another is picked meanwhile).
    if (pictureComing_ && !insideAnnouncement_ && !loading) pictureComing_ = false;
    if (!pictureComing_) warmLookBeforeItsFirstFrame(style);
}

void EditLookPreparation::pictureWillBeSet(const std::function<void()>& settingUp) {
    pictureComing_ = true;
    insideAnnouncement_ = true;
    settingUp();
    insideAnnouncement_ = false;
}

void EditLookPreparation::pictureSet(const parameters::AdjustmentStyle* style,
                                     const media::ImageRef& picture) {
    // The look in force is warmed for the new picture's sides ahead of its first frame.
    pictureComing_ = false;
    if (style != nullptr && picture) warmLookBeforeItsFirstFrame(*style, picture);
}

void EditLookPreparation::warmLookBeforeItsFirstFrame(const parameters::AdjustmentStyle& style,
                                                      const media::ImageRef& picture) {
    const styles::StylePreset* look = styles::findLook(style.className());
    if (look == nullptr) return;
    // The look is drawn with the animation in force (the start-up one, "Noise", before any).
    const parameters::AdjustmentAnimation* animation = animations_.animation();
    std::string title = animation != nullptr ? animation->title : std::string("Noise");
    // The picture about to be set, as the engine will take it (its orientation may swap the sides).
    std::optional<std::array<int, 3>> coming;
    if (picture && picture->pixelWidth() > 0 && picture->pixelHeight() > 0)
        coming = std::array<int, 3>{picture->pixelWidth(), picture->pixelHeight(),
                                    static_cast<int>(picture->imageOrientation())};
    QPointer<EditLookPreparation> self(this);
    // On the renderer queue, so that the look's frame, queued after, finds its code on disk; the
    // workers draw on contexts of their own. Nothing runs when the look is marked warm for the
    // picture's shape or the program cache is off.
    renderView().renderer().post([self, look, title = std::move(title),
                                  coming](MoxelGraphicsController& engine) {
        const styles::WarmingSizes sides =
            coming ? engine::frameLevelZeroSides((*coming)[0], (*coming)[1], (*coming)[2])
                   : engine.frameLevelZeroSides();
        // Without a picture nothing is drawn: the first picture's warm-up comes with it.
        if (sides.empty()) return;
        const int layout = engine.inputLayout() == 1 || engine.inputLayout() == 2 ? engine.inputLayout() : 1;
        // The user waits for the line boil's frames, drawn at the first of the sides; the live
        // frames' sides are left to the background warm-up.
        const styles::WarmingSizes waitedFor{sides.front()};
        // The user waits for this look: the background warm-up's draws wait meanwhile.
        const platform::DrawGate::UserFrame userFrame;
        // The look's passes are shared out over warm-up processes of their own, one per core as far
        // as memory goes (no process shares llvmpipe's rasteriser with another); without them, on
        // worker threads where those come sooner to the frame, else the frame makes its own code.
        const int processes = styles::ProgramWarmer::warmUpProcesses(coming.has_value());
        const bool workers = processes > 0 || styles::lookWarmUpPays();
        const auto inProcesses = [look, &title, processes, layout](const styles::WarmingSizes& cold) {
            return styles::ProgramWarmer::drawLookApart(*look, title, processes, layout, cold).ok;
        };
        const auto whenCold = [self] {
            platform::qt::postTo(QCoreApplication::instance(), [self] {
                if (self) self->looksBeingPrepared(true);
            });
        };
        // Drawn with the walks written out where the background warm-up left that form's code
        // (quicker at every frame), else looping (the form whose code a first use makes soonest).
        const styles::LookWarmUp warmed =
            styles::warmLook(*look, title, workers ? 0 : -1, layout, waitedFor, whenCold,
                             processes > 0 ? std::function<bool(const styles::WarmingSizes&)>(inProcesses)
                                           : std::function<bool(const styles::WarmingSizes&)>(),
                             true);
        engine.setWalkForm(warmed.walk);
        if (!warmed.cold) {
            if (warmed.entriesWhenWarm >= 0)
                platform::qt::postTo(QCoreApplication::instance(), [self, look, warmed] {
                    if (self) self->warmAwaitingFrame_.emplace_back(look, warmed);
                });
            return;
        }
        // The sign goes when the look's code is made: at the warm-up's end, or with the frame's.
        const bool byTheFrame = !warmed.ran;
        platform::qt::postTo(QCoreApplication::instance(), [self, byTheFrame] {
            if (!self) return;
            if (byTheFrame)
                ++self->looksAwaitingFrame_;
            else
                self->looksBeingPrepared(false);
        });
    });
}

void EditLookPreparation::looksBeingPrepared(bool preparing) {
    // How long a warm-up may take before the sign says what the wait is for.
    constexpr int kMomentMs = 1000;
    if (preparing) {
        if (preparingLooks_++ > 0) return;
        const std::uint64_t generation = ++preparingGeneration_;
        QTimer::singleShot(kMomentMs, this, [this, generation] {
            if (preparingLooks_ == 0 || generation != preparingGeneration_) return;
            if (!sign_) sign_ = newSign(&container_);
            // The busy indicator shows with it while nothing else has it up.
            if (!busy_.enabled()) {
                busy_.beginOverPicture();
                signShowedIndicator_ = true;
            }
            placeSign();
            sign_->show();
            sign_->raise();
        });
        return;
    }
    if (preparingLooks_ == 0 || --preparingLooks_ > 0) return;
    ++preparingGeneration_;
    if (sign_) sign_->hide();
    if (signShowedIndicator_) {
        signShowedIndicator_ = false;
        // While a drawing is still awaited (Share waits for it) the indicator stays: the drawing's
        // end takes it away. Otherwise the frame that follows shows it again for its own boil.
        if (busy_.enabled() && !drawingAwaited_) busy_.finish();
    }
}

void EditLookPreparation::looksPreparedByTheirFrame() {
    for (; looksAwaitingFrame_ > 0; --looksAwaitingFrame_) looksBeingPrepared(false);
}

void EditLookPreparation::checkWarmLooksByTheirFrame() {
    if (warmAwaitingFrame_.empty()) return;
    renderView().renderer().post([checks = std::move(warmAwaitingFrame_)](MoxelGraphicsController&) {
        for (const auto& [look, warmed] : checks) styles::forgetIfItsFrameMadeCode(*look, warmed);
    });
    warmAwaitingFrame_.clear();
}

void EditLookPreparation::placeSign() {
    if (!sign_) return;
    const double m = std::min(container_.width(), container_.height());
    const int margin = static_cast<int>(0.022 * m);
    const QRect picture = busy_.rectOverPicture().intersected(container_.rect());
    QRect indicator(picture.right() + 1 - margin, picture.top() + margin, 0, 0);
    // Under the indicator where it shows, over the flight's container as over this one.
    if (screens::WaveView* wave = busy_.waveView(); wave && wave->parentWidget() == &container_)
        indicator = wave->geometry();
    else if (wave && wave->parentWidget() && busy_.enabled())
        indicator = QRect(container_.mapFromGlobal(wave->parentWidget()->mapToGlobal(wave->pos())), wave->size());
    fitSign(*sign_, picture, indicator, margin);
}

QLabel* EditLookPreparation::newSign(QWidget* parent) {
    auto* sign = new QLabel(ui::Localization::string("Preparing the looks\u2026"), parent);
    sign->setObjectName(QStringLiteral("editLooksPreparedSign"));
    sign->setAttribute(Qt::WA_TransparentForMouseEvents);
    sign->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = sign->font();
    font.setBold(true);
    sign->setFont(font);
    sign->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 110); "
                                       "border-radius: 6px; padding: 3px 8px;"));
    sign->hide();
    return sign;
}

void EditLookPreparation::fitSign(QLabel& sign, const QRect& picture, const QRect& indicator, int margin) {
    // One line when it fits across the picture with a margin each side, else wrapped to that width.
    sign.setWordWrap(false);
    QSize size = sign.sizeHint();
    const int room = std::max(1, picture.width() - 2 * margin);
    if (size.width() > room) {
        sign.setWordWrap(true);
        size = QSize(room, sign.heightForWidth(room));
    }
    const int right = std::min(indicator.right() + 1, picture.right() + 1);
    const int x = std::max(picture.left() + margin, right - size.width());
    const int y = std::max(picture.top(), indicator.bottom() + 1 + margin / 2);
    sign.setGeometry(x, y, size.width(), size.height());
}

void EditLookPreparation::drawingBegins() {
    // Only where a line-boil sequence follows: its end takes the indicator away again.
    const media::ImageRef picture = container_.unprocessedImage();
    render_view::GraphicsView& view = renderView();
    if (!picture || !view.useRenderOutputImageView() || view.lineBoil().isLiveSquiggleUpdating() ||
        view.isAnimating() ||
        !render_view::pictureTakesSquiggleSequence(picture->pixelWidth(), picture->pixelHeight()))
        return;
    setDrawingAwaited(true);
}

void EditLookPreparation::setDrawingAwaited(bool awaited) {
    drawingAwaited_ = awaited;
    emit drawingAwaitedChanged(awaited);
}

}  // namespace app
