/*
 * Puts a row of setting buttons and an optional large text over a full-size wave. A tap on the row
 * reaches the select view's callback, which stores the setting and passes it on through
 * `waveTypeBlock`; selections made in code are kept from that path by a flag. Text travels from
 * `setText` through a zero timer to `applyText`, which creates the label at the first non-empty
 * text and then crossfades label and wave through their two opacity effects. The visible letters
 * belong to a child of the label that spells them out.
 */
#include "app/screens/WaveViewController.h"

#include "foundation/AppConstants.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace screens {

WaveViewController::WaveViewController(QWidget* parent) : ui::Screen(parent) {
    setAutoFillBackground(true);
    waveView_ = new WaveView(this);
    waveView_->setShouldAnimate(true);
    // Lifts the wave's centre line by 18 points; the label's geometry is shifted by the same
    // value, so the text stays centred on the wave.
    waveView_->renderView()->verticalShift = -18;
    waveOpacity_ = new QGraphicsOpacityEffect(waveView_);
    waveOpacity_->setOpacity(1);
    waveView_->setGraphicsEffect(waveOpacity_);

    waveSelectView_ = new ui::ButtonSelectView(this);
    // Button centres sit at fractions of the row's width. With three buttons in a row 400 wide, a
    // first button 80 wide goes to x = 400 * 0.18 - 40 = 32. Counts other than two or three are
    // spread evenly, so four start at 0.125.
    waveSelectView_->positioningBlock = [this](const QList<QPushButton*>& buttons) {
        const int n = static_cast<int>(buttons.size());
        const double three[] = {0.18, 0.5, 0.82};
        const double two[] = {0.25, 0.75};
        const int w = waveSelectView_->width();
        const int h = waveSelectView_->height();
        for (int i = 0; i < n; ++i) {
            const double rx = n == 3 ? three[i] : n == 2 ? two[i] : (i + 0.5) / n;
            QPushButton* b = buttons[i];
            b->move(static_cast<int>(std::lround(w * rx - b->width() / 2.0)), (h - b->height()) / 2);
        }
    };
    waveSelectView_->setButtonTitles({ui::Localization::string("Amplitude"),
                                      ui::Localization::string("Frequency"),
                                      ui::Localization::string("Tempo")});
    waveSelectView_->block = [this](int index) {
        if (selecting_ || index < 0 || index >= kWaveTypeCount) return;
        waveType_ = static_cast<WaveType>(index);
        if (waveTypeBlock) waveTypeBlock(waveType_);
    };
    selectWaveType(WaveType::Amplitude, false);

    const double inset = foundation::AppConstants::defaultBottomSafeAreaInsetHeight();
    if (inset > 0) {
        safeAreaFiller_ = new QWidget(this);
        safeAreaFiller_->setAutoFillBackground(true);
        QPalette palette = safeAreaFiller_->palette();
        palette.setColor(QPalette::Window, ui::AppAppearance::defaultAmplitudeColor());
        safeAreaFiller_->setPalette(palette);
    }
}

// The flag makes the row's callback return early if `setSelectedIndex` invokes it, so
// `waveTypeBlock` stays silent; `waveType_` is therefore set here by hand.
void WaveViewController::selectWaveType(WaveType type, bool animated) {
    selecting_ = true;
    waveSelectView_->setSelectedIndex(static_cast<int>(type), animated);
    selecting_ = false;
    waveType_ = type;
}

void WaveViewController::resizeEvent(QResizeEvent*) {
    if (size() == laidOut_) return;
    laidOut_ = size();
    waveView_->setGeometry(rect());
    // Measured up from the bottom edge: at a height of 800 the row starts at 800 - 24 - 60 = 716.
    const int rowTop = static_cast<int>(height() - kSelectorBottomOffset - kSelectorHeight);
    waveSelectView_->setGeometry(0, rowTop, width(), static_cast<int>(kSelectorHeight));
    if (label_) label_->setGeometry(rect().translated(0, static_cast<int>(waveView_->renderView()->verticalShift)));
    if (animatedLabel_) animatedLabel_->move(label_->width() / 2 - animatedLabel_->width() / 2,
                                             label_->height() / 2 - animatedLabel_->height() / 2);
    if (safeAreaFiller_) {
        const int inset = static_cast<int>(foundation::AppConstants::defaultBottomSafeAreaInsetHeight());
        safeAreaFiller_->setGeometry(0, height(), width(), inset);
    }
    waveSelectView_->raise();
}


void WaveViewController::viewWillAppear() {
    // With either callback unset there is no hint. The flag is stored before the delay, so
    // appearing again within those 250 ms starts no second hint, provided `hintShown` reads the
    // stored flag back.
    if (!hintShown || !setHintShown || hintShown()) return;
    setHintShown();
    QPointer<WaveViewController> self(this);
    QTimer::singleShot(250, this, [self] {
        if (!self) return;
        self->setText(ui::Localization::string("Swipe to adjust"));
        QTimer::singleShot(1800, self, [self] {
            if (self) self->setText(QString());
        });
    });
}

void WaveViewController::setText(const QString& text) {
    QPointer<WaveViewController> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (self) self->applyText(text);
    });
}

// An empty text before any label exists does nothing. Hiding leaves the label's old text in place,
// so the letters remain while they fade out.
void WaveViewController::applyText(const QString& text) {
    if (!text.isEmpty()) {
        if (!label_) {
            label_ = new QLabel(this);
            label_->setAlignment(Qt::AlignCenter);
            label_->setFont(ui::AppAppearance::defaultTitleFontOfSize(28));
            label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
            label_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Needed here because `resizeEvent` does not run for a label created later and returns
            // early at an unchanged size.
            label_->setGeometry(rect().translated(0, static_cast<int>(waveView_->renderView()->verticalShift)));
            labelOpacity_ = new QGraphicsOpacityEffect(label_);
            labelOpacity_->setOpacity(0);
            label_->setGraphicsEffect(labelOpacity_);
            label_->show();
        }
        waveView_->setShowValueView(false);
        waveView_->setNeedsDisplay();
        label_->setText(text);
        label_->raise();
        waveSelectView_->raise();
        beginTextShowAnimation();
    } else if (label_) {
        beginTextHideAnimation();
        waveView_->setShowValueView(true);
        waveView_->setNeedsDisplay();
    }
}

void WaveViewController::beginTextShowAnimation() {
    // A new text while one shows is spelled out too (the label's own text is clear).
    if (!labelShowing_ || !animatedLabel_ || animatedLabel_->text() != label_->text()) {
        labelShowing_ = true;
        beginAnimatedTextShowAnimation();
    }
    // Fades start from the current opacities, so reversing a half-finished one makes no jump: a
    // label at 0.4 climbs from 0.4 to 1.
    const double labelFrom = labelOpacity_->opacity(), waveFrom = waveOpacity_->opacity();
    ui::ViewAnimation::run(this, 0.2, [this, labelFrom, waveFrom](double t) {
        labelOpacity_->setOpacity(ui::lerp(labelFrom, 1, t));
        waveOpacity_->setOpacity(ui::lerp(waveFrom, 0.25, t));
    });
}

void WaveViewController::beginTextHideAnimation() {
    // Cleared before the fade ends, so even the same text is spelled out afresh when shown again.
    labelShowing_ = false;
    const double labelFrom = labelOpacity_->opacity(), waveFrom = waveOpacity_->opacity();
    ui::ViewAnimation::run(this, 0.2, [this, labelFrom, waveFrom](double t) {
        labelOpacity_->setOpacity(ui::lerp(labelFrom, 0, t));
        waveOpacity_->setOpacity(ui::lerp(waveFrom, 1, t));
    });
}

void WaveViewController::beginAnimatedTextShowAnimation() {
    // The characters dash in one after another over the label, whose own text is clear.
    delete animatedLabel_;
    // As a child of the label it fades with the label's opacity effect.
    animatedLabel_ = new AppearingLabel(label_->text(), label_->font(), Qt::white, AppearingLabel::Style::Dash, label_);
    animatedLabel_->move(label_->width() / 2 - animatedLabel_->width() / 2,
                         label_->height() / 2 - animatedLabel_->height() / 2);
    animatedLabel_->show();
    animatedLabel_->beginAnimating(0, 0.02, 0.5);
    label_->setStyleSheet(QStringLiteral("color: transparent; background: transparent;"));
}

// The effect is created together with the label, so before the first text this is 0.
double WaveViewController::labelAlpha() const { return labelOpacity_ ? labelOpacity_->opacity() : 0; }
double WaveViewController::waveAlpha() const { return waveOpacity_->opacity(); }

}  // namespace screens
