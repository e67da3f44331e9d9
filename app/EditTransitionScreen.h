// The edit screen as the picture's flight into and out of it sees it: the picture shown (or, while
// the display copy is being made, the picture opened), the zoomable container and where it rests,
// the busy indicator over the flight and the end of the loading.
#pragma once

#include "ui/ScreenTransitions.h"

#include <QRect>

#include <functional>
#include <utility>

namespace render_view {
class GraphicsContentView;
}

namespace app {

class EditBusyIndicator;
class EditDocument;

class EditTransitionScreen : public ui::EditScreen {
public:
    static constexpr double kRelativeCornerRadius = 0.01875;

    // The picture and its loading are `document`'s, shown in `container`, which rests at
    // `restingFrame()` in the edit screen once the screen is laid out.
    EditTransitionScreen(EditDocument& document, render_view::GraphicsContentView& container,
                         EditBusyIndicator& busy, std::function<QRect()> restingFrame)
        : document_(document), container_(container), busy_(busy), restingFrame_(std::move(restingFrame)) {}
    QImage displayImage() const override;
    ui::ContentView* graphicsView() const override;
    QRect restingGraphicsFrame() const override { return restingFrame_(); }
    double relativeCornerRadius() const override { return kRelativeCornerRadius; }
    // Once, on the picture's arrival; a load that never arrives lets the flight end after a while.
    void whenImageLoaded(std::function<void()> loaded) override;
    void beginWaveAnimation(QWidget* container, const QRectF& rect) override;

private:
    EditDocument& document_;
    render_view::GraphicsContentView& container_;
    EditBusyIndicator& busy_;
    std::function<QRect()> restingFrame_;
};

}  // namespace app
