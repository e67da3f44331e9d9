// The launch screen, shown over everything while the program starts: the product name and the
// tagline write themselves in, and the app icon hangs in an elastic shape that drops under
// gravity. The root screen starts it, and fades and removes it; the screen itself ends nothing.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/screens/AppearingLabel.h"
#include "ui/ElasticView.h"

namespace app {

using screens::AppearingLabel;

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
