#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace screens {

// A line of text whose characters appear one after another: "spring" characters rise into place
// with a springy overshoot, "dash" characters slide in from the left; each fades in as it comes.
class AppearingLabel : public QWidget {
public:
    enum class Style { Spring, Dash };
    AppearingLabel(const QString& text, const QFont& font, const QColor& color, Style style, QWidget* parent);
    // Starts after the delay (on the animation clock).
    void beginAnimating(double delay, double characterDelay, double duration);
    QString text() const { return text_; }
    double startDelay() const { return delay_; }
    // How far character `index` has come: 0 not yet seen, 1 in place.
    double characterProgress(int index) const;
    // 0 before the first character starts, 1 once the last has settled.
    double progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    Style style_;
    double delay_ = 0, characterDelay_ = 0, duration_ = 1, progress_ = 0;
};

}  // namespace screens
