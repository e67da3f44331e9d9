/*
 * Paints a paged banner entirely from a few numbers: the scroll offset, the overall opacity, the
 * marked dot and the time at which a page's text began to appear. Paging forward or back first
 * fades the banner in, then restarts the text and scrolls; a drag writes the offset directly and
 * hands over to the same scroll on release. Animations and drags only change that state and ask
 * for a repaint, and paintEvent derives the picture from it. A finished scroll moves the marked
 * dot and starts the countdown to fading out.
 */
#include "ui/PageDisplayView.h"

#include "ui/AppAppearance.h"
#include "ui/Clock.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The halo's blur, about a shadow radius of 1.5 points.
constexpr double kHaloBlur = 4;
const double kCharacterDelay = static_cast<double>(0.07f);
constexpr double kCharacterDuration = 0.5;
}  // namespace

PageDisplayView::PageDisplayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    textColor = QColor::fromRgbF(1, 1, 1, static_cast<double>(0.9f));
    font = AppAppearance::defaultAppNameFontOfSize(36);
    // The texts and the dots stand in a soft dark halo.
    auto* halo = new QGraphicsDropShadowEffect(this);
    halo->setColor(shadowColor);
    halo->setOffset(0, 0);
    halo->setBlurRadius(kHaloBlur);
    setGraphicsEffect(halo);
}

// Use this rather than assigning the public field: the halo effect holds its own colour, which
// only this call renews after construction.
void PageDisplayView::setShadowColor(const QColor& color) {
    shadowColor = color;
    if (auto* halo = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) halo->setColor(color);
}

void PageDisplayView::setPageText(const QStringList& pages) {
    pages_ = pages;
    indicatorPage_ = 0;
    update();
}

// Rounds down, so the page at the left edge counts until it has left completely: at width 300 an
// offset of 299 is still page 0. A view without width reports 0.
int PageDisplayView::currentPage() const {
    return width() > 0 ? static_cast<int>(std::max(0.0, offset_ / width())) : 0;
}

// Out-of-range pages are clamped, so going past the last page replays that page's text. The early
// return matters, since with no pages the clamp's upper bound would be -1. pageBlock hears the
// clamped page before the scroll starts.
void PageDisplayView::animateToPage(int page) {
    const int n = static_cast<int>(pages_.size());
    if (n == 0) return;
    page = std::clamp(page, 0, n - 1);
    // The page's text appears again, character by character.
    appearingPage_ = page;
    appearStart_ = MediaClock::now();
    if (appear_) appear_->cancel();
    // Long enough for the last character to finish: five characters give 5 x 0.07 + 0.5 = 0.85 s.
    // The animation only forces repaints; paintEvent works out each character's progress from
    // appearStart_.
    const double length = kCharacterDelay * static_cast<double>(pages_[page].size()) + kCharacterDuration;
    appear_ = ViewAnimation::run(this, length, 0, TimingCurves::curve(TimingCurves::linear()), [this](double) { update(); });
    if (pageBlock) pageBlock(page);
    scrollTo(width() * page);
}

// Starts from wherever the offset stands, so a scroll that replaces another, or follows a drag,
// does not jump.
void PageDisplayView::scrollTo(double offset) {
    if (scroll_) scroll_->cancel();
    const double from = offset_;
    scroll_ = ViewAnimation::run(this, 0.3, 0, TimingCurves::defaultCurve(),
                                 [this, from, offset](double t) {
                                     offset_ = lerp(from, offset, t);
                                     update();
                                 },
                                 [this, self = QPointer<PageDisplayView>(this)](bool finished) {
                                     // The guard pointer is tested before any member is touched,
                                     // as the view may be gone by now. A scroll that did not
                                     // finish leaves the dot and the countdown to whatever
                                     // replaced it.
                                     if (!self || !finished) return;
                                     indicatorPage_ = currentPage();
                                     scheduleHide();
                                     update();
                                 });
}

void PageDisplayView::mousePressEvent(QMouseEvent* e) {
    // A banner faded out takes no touches, as one without pages.
    if (pages_.isEmpty() || alpha_ < 0.01 || width() <= 0) return e->ignore();
    if (scroll_) scroll_->cancel();
    dragging_ = true;
    dragFrom_ = e->position().x();
    dragOffset_ = offset_;
}

void PageDisplayView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return e->ignore();
    const double last = width() * static_cast<double>(pages_.size() - 1);
    // Measured from the press point, not step by step, and stopped at the first and last page:
    // three pages of 300 allow offsets from 0 to 600.
    offset_ = std::clamp(dragOffset_ - (e->position().x() - dragFrom_), 0.0, last);
    update();
}

void PageDisplayView::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_) return e->ignore();
    dragging_ = false;
    // The page most of which shows, or the next one over when the drag went a third of a page.
    const double moved = offset_ - dragOffset_;
    const double page = offset_ / width();
    int target = static_cast<int>(std::lround(page));
    // At width 300, a drag from 0 to 110 is page 0.37, which rounds to 0; having moved over 100 it
    // goes up to 1 instead. A drag of 90 falls back to 0.
    if (moved > width() / 3) target = static_cast<int>(std::ceil(page));
    else if (moved < -width() / 3) target = static_cast<int>(std::floor(page));
    target = std::clamp(target, 0, static_cast<int>(pages_.size()) - 1);
    // A countdown already running must not fade the banner while it settles; the finished scroll
    // starts a new one.
    if (hideLater_) hideLater_->cancel();
    scrollTo(width() * target);
}

void PageDisplayView::animateToNextPage() {
    showDisplayView();
    animateToPage(currentPage() + 1);
}

void PageDisplayView::animateToPreviousPage() {
    showDisplayView();
    animateToPage(currentPage() - 1);
}

// Begins at the present opacity, so reversing a fade half way causes no flash. The follow-up runs
// only if the fade finished.
void PageDisplayView::fadeTo(double alpha, std::function<void()> then) {
    if (fade_) fade_->cancel();
    const double from = alpha_;
    fade_ = ViewAnimation::run(this, static_cast<double>(0.2f), [this, from, alpha](double t) {
        alpha_ = lerp(from, alpha, t);
        update();
    }, [then](bool finished) {
        if (finished && then) then();
    });
}

// Keeps a single countdown. After paging, both the fade (0.2 s) and the scroll (0.3 s) end here,
// and the later call restarts the 2 s.
void PageDisplayView::scheduleHide() {
    if (hideLater_) hideLater_->cancel();
    hideLater_ = ViewAnimation::after(this, 2.0, [this] { hideDisplayView(); });
}

void PageDisplayView::showDisplayView() {
    if (hideLater_) hideLater_->cancel();
    fadeTo(1, [this] { scheduleHide(); });
}

// Only the painted opacity drops to 0; the widget itself is not hidden, which is why
// mousePressEvent tests alpha_.
void PageDisplayView::hideDisplayView() { fadeTo(0); }

void PageDisplayView::paintEvent(QPaintEvent*) {
    if (alpha_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(alpha_);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const double now = MediaClock::now();
    for (qsizetype i = 0; i < pages_.size(); ++i) {
        const double x0 = width() * static_cast<double>(i) - offset_;
        // At width 300 and offset 150, pages 0 and 1 start at -150 and 150 and are drawn; page 2
        // starts at 450 and is skipped.
        if (x0 > width() || x0 + width() < 0) continue;
        const QString& text = pages_[i];
        const double textWidth = metrics.horizontalAdvance(text);
        double x = x0 + (width() - textWidth) / 2;
        // Centres the line vertically, then lifts it 20 points, as the dots lie 20 points below
        // the middle.
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent() - 20;
        for (qsizetype c = 0; c < text.size(); ++c) {
            const QString ch(text[c]);
            double k = 1;
            // Each character starts 0.07 s after the one before. The third (c = 2), 0.39 s after
            // the start, is at (0.39 - 0.14) / 0.5 = 0.5: half opaque and 4 points below its final
            // place. Other pages keep k at 1.
            if (i == appearingPage_) k = std::clamp((now - appearStart_ - kCharacterDelay * static_cast<double>(c)) / kCharacterDuration, 0.0, 1.0);
            if (k > 0) {
                // The dash appear: each character slides in from a short dash as it fades in.
                p.setOpacity(alpha_ * k);
                p.setPen(textColor);
                p.drawText(QPointF(x, baseline + (1 - k) * 8), ch);
            }
            // Advances for characters not yet visible too, so those already drawn never shift as
            // the rest arrive.
            x += metrics.horizontalAdvance(ch);
        }
    }
    // The page indicator.
    p.setOpacity(alpha_);
    const int n = static_cast<int>(pages_.size());
    const double spacing = 16, cy = indicatorCenterY();
    // Centres the row of dots: three dots at width 300 stand at 134, 150 and 166.
    double x = width() / 2.0 - spacing * (n - 1) / 2.0;
    for (int i = 0; i < n; ++i, x += spacing) {
        QColor dot = textColor;
        if (i != indicatorPage_) dot.setAlphaF(textColor.alphaF() * 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(x, cy), 3.5, 3.5);
    }
}

}  // namespace ui
