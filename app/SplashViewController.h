// The launch screen, shown over everything while the program starts: the product name and the
// tagline write themselves in, and the app icon hangs in an elastic shape that drops under
// gravity. The root screen starts it, and fades and removes it; the screen itself ends nothing.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/ElasticView.h"

namespace app {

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

class SplashViewController : public QWidget {
public:
    explicit SplashViewController(bool reduceDelayOfTaglineAnimation, QWidget* parent = nullptr);
    ~SplashViewController() override;

    // The tagline starts 0.5 s after the screen is made with the shorter delay, 1.3 s otherwise.
    double taglineDelay() const { return reduceDelay_ ? 0.5 : 1.3; }
    // Starts the icon; the completion gets true about 0.01 s later.
    void beginAnimating(std::function<void(bool)> completion);
    void finishAnimating() {}

    AppearingLabel* pathLabel() const { return pathLabel_; }
    AppearingLabel* taglineLabel() const { return taglineLabel_; }
    ui::ElasticView* elasticView() const { return elasticView_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void beginElasticViewAnimation();
    void layoutChildren();

    bool reduceDelay_;
    AppearingLabel* pathLabel_;
    AppearingLabel* taglineLabel_;
    QPointer<ui::ElasticView> elasticView_;
    bool moved_ = false;
};

}  // namespace app
