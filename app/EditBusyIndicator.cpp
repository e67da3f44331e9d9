#include "app/EditBusyIndicator.h"

#include "app/screens/WaveView.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "ui/AnimatedImageView.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"

#include <QGraphicsDropShadowEffect>
#include <QTimer>

#include <algorithm>

namespace app {

namespace {
// A shadow of half a point's radius: the blur's extent, both sides.
constexpr double kShadowBlur = 1.0;
}  // namespace

EditBusyIndicator::EditBusyIndicator(render_view::GraphicsContentView& container) : container_(container) {}

EditBusyIndicator::~EditBusyIndicator() {
    // Shown in a view outside the screen, it would stay there without its screen.
    if (wave_ && ui::AnimatedSnapshot::existing(wave_)) ui::AnimatedSnapshot::release(wave_, false);
    delete wave_.data();
}

screens::WaveView* EditBusyIndicator::waveView() const {
    return wave_.data();
}

QRect EditBusyIndicator::rectOverPicture() const {
    QRect rect = container_.rect();
    if (ui::AnimatedImageView* shown = container_.graphicsView()->outputWidget())
        rect = QRect(shown->mapTo(&container_, QPoint(0, 0)), shown->size());
    return rect;
}

void EditBusyIndicator::beginOverPicture() {
    begin(&container_, rectOverPicture(), false);
}

void EditBusyIndicator::begin(QWidget* view, const QRect& rect, bool useAlternativeAnimation) {
    // On already (fading in, or up for a drawing still under way): it stays as it is.
    const bool alreadyOn = enabled_ && wave_ != nullptr;
    enabled_ = true;
    // On over a flight (in a view other than the container), it stays there: a drawing that
    // begins meanwhile does not take it under the flying picture.
    if (alreadyOn && view == &container_ && wave_->parentWidget() && wave_->parentWidget() != &container_) {
        if (useAlternativeAnimation) wave_->setUseAlternativeProgressAnimation(true);
        return;
    }
    const double m = std::min(container_.width(), container_.height());
    const double d = static_cast<double>(0.088f) * m;
    if (!wave_) {
        wave_ = new screens::WaveView(
            screens::WaveView::ProgressAnimation{},
            QRect(0, 0, std::max(8, static_cast<int>(d)), std::max(8, static_cast<int>(d))), view);
        wave_->setObjectName(QStringLiteral("editBusyIndicator"));
        wave_->renderView()->waveColor = Qt::white;
        wave_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* shadow = new QGraphicsDropShadowEffect(wave_);
        shadow->setColor(Qt::black);
        shadow->setOffset(0, 1.5);
        shadow->setBlurRadius(kShadowBlur);
        wave_->setGraphicsEffect(shadow);
    }
    const double margin = 0.022 * m;
    int top = rect.top() < 0 ? -view->geometry().top() : rect.top();
    double right = rect.right() + 1 > view->width() ? view->width() + view->geometry().x() : rect.right() + 1;
    if (wave_->parentWidget() != view) {
        // A picture standing in for it while it fades belongs to the view it leaves.
        if (fade_) fade_->cancel();
        if (ui::AnimatedSnapshot::existing(wave_)) ui::AnimatedSnapshot::release(wave_, true);
        wave_->setParent(view);
    }
    wave_->move(static_cast<int>(right - margin - wave_->width()), top + static_cast<int>(margin));
    if (useAlternativeAnimation) wave_->setUseAlternativeProgressAnimation(true);
    const bool shown = wave_->isVisible() && !fade_ && !ui::AnimatedSnapshot::existing(wave_);
    wave_->beginProgressAnimation();
    // While it fades, a snapshot stands in for it (the indicator itself stays hidden).
    if (!ui::AnimatedSnapshot::existing(wave_)) wave_->show();
    wave_->raise();
    if (alreadyOn || shown) return;
    // Fades in from a dot over 0.2 s.
    if (fade_) fade_->cancel();
    QPointer<screens::WaveView> wave(wave_);
    const auto apply = [wave](double t) {
        if (!wave) return;
        const double scale = ui::lerp(0.01, 1.0, t);
        ui::AnimatedSnapshot::setScale(wave, scale, scale);
        ui::AnimatedSnapshot::setOpacity(wave, t);
    };
    apply(0);
    fade_ = ui::ViewAnimation::run(view, 0.2, apply, [wave](bool) {
        if (wave && ui::AnimatedSnapshot::existing(wave)) ui::AnimatedSnapshot::release(wave, true);
    });
}

void EditBusyIndicator::finish() {
    enabled_ = false;
    // Fades out to a dot over 0.2 s.
    if (wave_ && wave_->parentWidget()) {
        if (fade_) fade_->cancel();
        QPointer<screens::WaveView> wave(wave_);
        fade_ = ui::ViewAnimation::run(wave_->parentWidget(), 0.2, [wave](double t) {
            if (!wave) return;
            const double scale = ui::lerp(1.0, 0.01, t);
            ui::AnimatedSnapshot::setScale(wave, scale, scale);
            ui::AnimatedSnapshot::setOpacity(wave, 1 - t);
        });
    }
    QTimer::singleShot(200, this, [this] {
        // A new start within the delay keeps the indicator.
        if (enabled_ || !wave_) return;
        if (fade_) fade_->cancel();
        if (ui::AnimatedSnapshot::existing(wave_)) ui::AnimatedSnapshot::release(wave_, false);
        wave_->finishProgressAnimation();
        wave_->hide();
    });
}

}  // namespace app
