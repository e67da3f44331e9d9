/*
 * Paints a turnable text block of a header and a detail line, and a fading one-line banner. Plain
 * setters store a value and ask for a repaint; TextDisplayView works out its fonts and boxes
 * afresh in layoutLines at each paint, so no measurement can go stale. DisplayView instead sizes
 * itself when a text is set, so a font change leaves its size alone until the next text. Turns and
 * fades run as ViewAnimation objects that change one number and repaint, and a new turn or fade
 * cancels the one before it.
 */
#include "ui/TextDisplay.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"

#include "foundation/AppConstants.h"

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
    // A detail text given while the detail line is off is dropped, not kept for later, so
    // setShowsDetailText(true) must come first. Turning the line off keeps the stored text.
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

void TextDisplayView::setHeaderIsMultiline(bool multiline) {
    if (multiline == multiline_) return;
    multiline_ = multiline;
    update();
}

void TextDisplayView::setOrientation(int interfaceOrientation, bool animated) {
    if (foundation::DeviceUtility::isIPad()) return;
    const double to = foundation::AppConstants::angleForOrientation(interfaceOrientation);
    if (turn_) turn_->cancel();
    // Starts from the angle now on show, so a turn that interrupts another goes on from there
    // without a jump.
    const double from = rotation_;
    turn_ = ViewAnimation::run(this, animated ? 0.2 : 0, [this, from, to](double t) {
        rotation_ = lerp(from, to, t);
        update();
    });
}

void TextDisplayView::setOuterRotation(double radians) {
    if (radians == outerRotation_) return;
    outerRotation_ = radians;
    update();
}

TextDisplayView::Lines TextDisplayView::layoutLines() const {
    Lines lines;
    lines.header = headerFont_;
    if (boldHeader_) lines.header.setWeight(QFont::Bold);
    if (shrink_) {
        const double w = QFontMetricsF(lines.header).horizontalAdvance(header_);
        // Shrinks in proportion, but to no less than half: in a 200-wide view a 20-pixel font
        // becomes 13 pixels for a 300-wide header, and stops at 10 for a 500-wide one, which stays
        // wider than the view.
        if (w > width() && w > 0)
            lines.header.setPixelSize(
                std::max(1, static_cast<int>(lines.header.pixelSize() * std::max(0.5, width() / w))));
    }
    // Each line is laid out 20 points taller than its text, the text in its middle; the spacing
    // lies between those line boxes. A multiline header is as tall as its wrapped lines.
    const QFontMetricsF headerMetrics(lines.header);
    const double textHeight =
        multiline_ ? headerMetrics.boundingRect(QRectF(0, 0, std::max(1, width()), 1e6), Qt::TextWordWrap, header_).height()
                   : headerMetrics.height();
    const double hh = std::max(textHeight, headerMetrics.height()) + kLineMargin;
    lines.detail = showsDetail_ && !detail_.isEmpty();
    const double dh = lines.detail ? QFontMetricsF(detailFont_).height() + kLineMargin : 0;
    // With a 30-high header, a 16-high detail, the spacing of 12 and a view 200 high, the boxes
    // are 50 and 36, the total 98 and the top 51; the detail box then starts at 113.
    const double total = hh + (lines.detail ? textSpacing + dh : 0);
    const double top = (height() - total) / 2;
    lines.headerBox = QRectF(0, top, width(), hh);
    if (lines.detail) lines.detailBox = QRectF(0, top + hh + textSpacing, width(), dh);
    return lines;
}

QRectF TextDisplayView::headerRect() const { return layoutLines().headerBox; }

void TextDisplayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Lines lines = layoutLines();
    const double turn = rotation_ + outerRotation_;
    if (turn != 0) {
        // QPainter turns about its origin and in degrees, so the centre is moved there before the
        // turn and back after it.
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.rotate(turn * 180 / 3.14159265358979323846);
        p.translate(-c);
    }
    // The cut-out of a frosted backdrop is drawn as the text in translucent light over a faint
    // frosted glow, which reads the same on the dark screens.
    auto draw = [&](const QString& text, const QFont& font, const QColor& color, const QRectF& box, int flags) {
        QColor c = color;
        if (useVisualEffect_) c.setAlphaF(c.alphaF() * 0.85);
        p.setFont(font);
        p.setPen(c);
        p.drawText(box, Qt::AlignCenter | flags, text);
    };
    // The wrap flag must match the one layoutLines measured with, or the text would not fit its
    // box.
    draw(header_, lines.header, headerColor_, lines.headerBox, multiline_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    if (lines.detail) draw(detail_, detailFont_, detailColor_, lines.detailBox, Qt::TextSingleLine);
}

DisplayView::DisplayView(QWidget* parent)
    : QWidget(parent),
      font_(AppAppearance::defaultAppNameFontOfSize(25)),
      textColor_(AppAppearance::defaultForegroundColor()),
      color_(AppAppearance::defaultBackgroundColor()) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DisplayView::setFont(const QFont& font) {
    font_ = font;
    update();
}

void DisplayView::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void DisplayView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void DisplayView::fadeTo(double alpha) {
    if (fade_) fade_->cancel();
    // Begins at the present alpha, so a text set during a fade-out brightens from where it stands.
    const double from = alpha_;
    fade_ = ViewAnimation::run(this, 0.2, [this, from, alpha](double t) {
        alpha_ = lerp(from, alpha, t);
        update();
    });
}

void DisplayView::setText(const QString& text) {
    // The old text stays in place while it fades, so text() still returns it after the banner is
    // hidden.
    if (text.isEmpty()) {
        if (hideLater_) hideLater_->cancel();
        fadeTo(0);
        return;
    }
    // Runs before the new size is set, so the block sees the old geometry; with a block present,
    // the centring below is left out.
    if (positioningBlock) positioningBlock();
    text_ = text;
    QFontMetricsF metrics(font_);
    const QSizeF label(metrics.horizontalAdvance(text), metrics.height());
    // Taken before the resize, which holds the top left corner and so moves the centre. The banner
    // thus keeps its vertical place while it is centred across its parent.
    const double centreY = geometry().center().y();
    resize(static_cast<int>(label.width() + 40), static_cast<int>(label.height() + 10));
    if (!positioningBlock && parentWidget())
        move(parentWidget()->width() / 2 - width() / 2, static_cast<int>(centreY - height() / 2.0));
    fadeTo(1);
    if (autoHide) {
        // A timer left from an earlier text would hide this one before its own two seconds are up.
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
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setPen(textColor_);
    p.setFont(font_);
    p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

}  // namespace ui
