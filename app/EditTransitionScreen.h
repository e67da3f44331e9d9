// The edit screen as the picture's flight into and out of it sees it: the picture shown (or, while
// the display copy is being made, the picture opened), the zoomable container and where it rests,
// and the end of the loading.
#pragma once

#include "ui/ScreenTransitions.h"

namespace app {

class MoxelEditViewController;

class EditTransitionScreen : public ui::EditScreen {
public:
    static constexpr double kRelativeCornerRadius = 0.01875;

    explicit EditTransitionScreen(MoxelEditViewController& edit) : edit_(edit) {}
    QImage displayImage() const override;
    ui::ContentView* graphicsView() const override;
    QRect restingGraphicsFrame() const override;
    double relativeCornerRadius() const override { return kRelativeCornerRadius; }
    // Once, on the picture's arrival; a load that never arrives lets the flight end after a while.
    void whenImageLoaded(std::function<void()> loaded) override;
    void beginWaveAnimation(QWidget* container, const QRectF& rect) override;

private:
    MoxelEditViewController& edit_;
};

}  // namespace app
