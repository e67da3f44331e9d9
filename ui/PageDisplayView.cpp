#include "ui/PageDisplayView.h"

#include "ui/AppAppearance.h"
#include "ui/Clock.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
const double kCharacterDelay = static_cast<double>(0.07f);
constexpr double kCharacterDuration = 0.5;
}  // namespace

PageDisplayView::PageDisplayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    textColor = QColor::fromRgbF(1, 1, 1, static_cast<double>(0.9f));
    font = AppAppearance::defaultAppNameFontOfSize(36);
}

void PageDisplayView::setPageText(const QStringList& pages) {
    pages_ = pages;
    indicatorPage_ = 0;
    update();
}

int PageDisplayView::currentPage() const {
    return width() > 0 ? static_cast<int>(std::max(0.0, offset_ / width())) : 0;
}

void PageDisplayView::animateToPage(int page) {
    const int n = static_cast<int>(pages_.size());
    if (n == 0) return;
    page = std::clamp(page, 0, n - 1);
    // The page's text appears again, character by character.
    appearingPage_ = page;
    appearStart_ = MediaClock::now();
    if (appear_) appear_->cancel();
    const double length = kCharacterDelay * static_cast<double>(pages_[page].size()) + kCharacterDuration;
    appear_ = ViewAnimation::run(this, length, 0, TimingCurves::curve(TimingCurves::linear()), [this](double) { update(); });
    if (pageBlock) pageBlock(page);
    if (scroll_) scroll_->cancel();
    const double from = offset_, to = width() * page;
    scroll_ = ViewAnimation::run(this, 0.3, 0, TimingCurves::defaultCurve(),
                                 [this, from, to](double t) {
                                     offset_ = lerp(from, to, t);
                                     update();
                                 },
                                 [this, self = QPointer<PageDisplayView>(this)](bool) {
                                     if (!self) return;
                                     indicatorPage_ = currentPage();
                                     scheduleHide();
                                     update();
                                 });
}

void PageDisplayView::animateToNextPage() {
    showDisplayView();
    animateToPage(currentPage() + 1);
}

void PageDisplayView::animateToPreviousPage() {
    showDisplayView();
    animateToPage(currentPage() - 1);
}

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

void PageDisplayView::scheduleHide() {
    if (hideLater_) hideLater_->cancel();
    hideLater_ = ViewAnimation::after(this, 2.0, [this] { hideDisplayView(); });
}

void PageDisplayView::showDisplayView() {
    if (hideLater_) hideLater_->cancel();
    fadeTo(1, [this] { scheduleHide(); });
}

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
        if (x0 > width() || x0 + width() < 0) continue;
        const QString& text = pages_[i];
        const double textWidth = metrics.horizontalAdvance(text);
        double x = x0 + (width() - textWidth) / 2;
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent() - 20;
        for (qsizetype c = 0; c < text.size(); ++c) {
            const QString ch(text[c]);
            double k = 1;
            if (i == appearingPage_) k = std::clamp((now - appearStart_ - kCharacterDelay * static_cast<double>(c)) / kCharacterDuration, 0.0, 1.0);
            if (k > 0) {
                // The dash appear: each character slides in from a short dash as it fades in.
                p.setOpacity(alpha_ * k);
                p.setPen(shadowColor);
                p.drawText(QPointF(x + 1, baseline + 1 + (1 - k) * 8), ch);
                p.setPen(textColor);
                p.drawText(QPointF(x, baseline + (1 - k) * 8), ch);
            }
            x += metrics.horizontalAdvance(ch);
        }
    }
    // The page indicator.
    p.setOpacity(alpha_);
    const int n = static_cast<int>(pages_.size());
    const double spacing = 16, cy = height() * 0.5 + 20 + 12;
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
