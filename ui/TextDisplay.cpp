#include "ui/TextDisplay.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {
constexpr double kLineMargin = 20;
}  // namespace

TextDisplayView::TextDisplayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    headerColor_ = detailColor_ = AppAppearance::defaultLightColor();
    headerFont_ = detailFont_ = AppAppearance::defaultFont();
}

TextDisplayView* TextDisplayView::withHeaderOfSize(double header, double detail, QWidget* parent) {
    auto* view = new TextDisplayView(parent);
    view->setShowsDetailText(true);
    view->setHeaderFont(AppAppearance::defaultFontOfSize(header));
    view->setDetailFont(AppAppearance::defaultFontOfSize(detail));
    return view;
}

void TextDisplayView::setHeaderText(const QString& text) {
    header_ = text;
    update();
}

void TextDisplayView::setDetailText(const QString& text) {
    if (!showsDetail_) return;
    detail_ = text;
    update();
}

void TextDisplayView::setShowsDetailText(bool show) {
    showsDetail_ = show;
    update();
}

void TextDisplayView::setUseVisualEffect(bool on) {
    if (on == useVisualEffect_) return;
    useVisualEffect_ = on;
    update();
}

void TextDisplayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont header = headerFont_;
    if (boldHeader_) header.setWeight(QFont::Bold);
    if (shrink_) {
        const double w = QFontMetricsF(header).horizontalAdvance(header_);
        if (w > width() && w > 0)
            header.setPixelSize(std::max(1, static_cast<int>(header.pixelSize() * std::max(0.5, width() / w))));
    }
    // Each line is laid out 20 points taller than its text, the text in its middle; the spacing
    // lies between those line boxes.
    const double hh = QFontMetricsF(header).height() + kLineMargin;
    const bool detail = showsDetail_ && !detail_.isEmpty();
    const double dh = detail ? QFontMetricsF(detailFont_).height() + kLineMargin : 0;
    const double total = hh + (detail ? textSpacing + dh : 0);
    const double top = (height() - total) / 2;
    // The cut-out of a frosted backdrop is drawn as the text in translucent light over a faint
    // frosted glow, which reads the same on the dark screens.
    auto draw = [&](const QString& text, const QFont& font, const QColor& color, double y, double h) {
        QColor c = color;
        if (useVisualEffect_) c.setAlphaF(c.alphaF() * 0.85);
        p.setFont(font);
        p.setPen(c);
        p.drawText(QRectF(0, y, width(), h), Qt::AlignCenter, text);
    };
    draw(header_, header, headerColor_, top, hh);
    if (detail) draw(detail_, detailFont_, detailColor_, top + hh + textSpacing, dh);
}

DisplayView::DisplayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DisplayView::fadeTo(double alpha) {
    if (fade_) fade_->cancel();
    const double from = alpha_;
    fade_ = ViewAnimation::run(this, 0.2, [this, from, alpha](double t) {
        alpha_ = lerp(from, alpha, t);
        update();
    });
}

void DisplayView::setText(const QString& text) {
    if (text.isEmpty()) {
        if (hideLater_) hideLater_->cancel();
        fadeTo(0);
        return;
    }
    if (positioningBlock) positioningBlock();
    text_ = text;
    const QFont font = AppAppearance::defaultAppNameFontOfSize(25);
    QFontMetricsF metrics(font);
    const QSizeF label(metrics.horizontalAdvance(text), metrics.height());
    const double centreY = geometry().center().y();
    resize(static_cast<int>(label.width() + 40), static_cast<int>(label.height() + 10));
    if (!positioningBlock && parentWidget())
        move(parentWidget()->width() / 2 - width() / 2, static_cast<int>(centreY - height() / 2.0));
    fadeTo(1);
    if (autoHide) {
        if (hideLater_) hideLater_->cancel();
        hideLater_ = ViewAnimation::after(this, 2.0, [this] { fadeTo(0); });
    }
}

void DisplayView::paintEvent(QPaintEvent*) {
    if (alpha_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    p.setPen(Qt::NoPen);
    p.setBrush(AppAppearance::defaultBackgroundColor());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setPen(AppAppearance::defaultForegroundColor());
    p.setFont(AppAppearance::defaultAppNameFontOfSize(25));
    p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

}  // namespace ui
