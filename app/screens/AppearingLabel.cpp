/*
 * Plays one linear animation over the whole text. beginAnimating stores the timings and starts it;
 * each step stores the overall progress and asks for a repaint. paintEvent turns that progress
 * back into elapsed time and gives each character its own share from 0 to 1, by the same sum as
 * characterProgress.
 */
#include "app/screens/AppearingLabel.h"

#include "ui/Animation.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// A damped spring from 0 to 1 that settles within the duration, overshooting a little.
double springCurve(double t) {
    // The formula only comes near 1 at the end (about 0.995), so both ends are returned exactly.
    // The peak is about 1.2, near t = 0.39.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double zeta = 0.45, omega = 9.0;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
}

}  // namespace

AppearingLabel::AppearingLabel(const QString& text, const QFont& font, const QColor& color, Style style,
                               QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), style_(style) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF metrics(font_);
    resize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 4)), 68);
}

void AppearingLabel::beginAnimating(double delay, double characterDelay, double duration) {
    delay_ = delay;
    characterDelay_ = characterDelay;
    duration_ = static_cast<double>(static_cast<float>(duration));
    // The last character starts after size - 1 gaps and then needs its full duration: 5
    // characters, 0.1 apart, 0.5 each, take 0.9. The max keeps an empty text from subtracting a
    // gap.
    const double total = characterDelay_ * std::max<qsizetype>(0, text_.size() - 1) + duration_;
    ui::ViewAnimation::run(this, total, delay_, ui::TimingCurves::curve(ui::TimingCurves::linear()), [this](double p) {
        progress_ = p;
        update();
    });
}

// In that example progress 0.5 is time 0.45, so character 2 stands at (0.45 - 0.2) / 0.5 = 0.5.
// The duration is a divisor and must be above zero.
double AppearingLabel::characterProgress(int index) const {
    const double total = characterDelay_ * std::max<qsizetype>(0, text_.size() - 1) + duration_;
    return std::clamp((progress_ * total - index * characterDelay_) / duration_, 0.0, 1.0);
}

void AppearingLabel::paintEvent(QPaintEvent*) {
    if (progress_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    const QFontMetricsF metrics(font_);
    const double total = characterDelay_ * std::max<qsizetype>(0, text_.size() - 1) + duration_;
    const double now = progress_ * total;
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    double x = 2;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        const QString character = text_.mid(i, 1);
        const double advance = metrics.horizontalAdvance(character);
        const double local = std::clamp((now - i * characterDelay_) / duration_, 0.0, 1.0);
        if (local > 0) {
            p.save();
            p.setOpacity(std::min(1.0, local * 3));
            p.setPen(color_);
            if (style_ == Style::Spring) {
                // Rising from below with a springy overshoot, growing from a point at the baseline.
                const double s = springCurve(local);
                // The origin moves to the character's middle on the baseline, so the scale below
                // grows it from there. While s is above 1 the offset is negative and lifts it over
                // the baseline.
                p.translate(x + advance / 2, baseline + (1 - s) * 24);
                p.scale(std::max(0.01, s), std::max(0.01, s));
                p.drawText(QPointF(-advance / 2, 0), character);
            } else {
                // Sliding in from the left and settling.
                const double s = 1 - std::pow(1 - local, 3);
                p.translate(x - (1 - s) * 18, baseline);
                p.drawText(QPointF(0, 0), character);
            }
            p.restore();
        }
        // Unseen characters take up their width too, so nothing shifts as others appear.
        x += advance;
    }
}

}  // namespace screens
