// The edit screen's busy indicator: a small white wave with a soft black shadow (it shows on light
// pictures as on dark ones) at the top right of the picture while a drawing the user waits for is
// under way, fading in from a dot and out to one over 0.2 s. It may be shown in a view other than
// the container (the flight's, over the whole window); it goes with the indicator.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;
namespace render_view {
class GraphicsContentView;
}
namespace screens {
class WaveView;
}
namespace ui {
class ViewAnimation;
}

namespace app {

class EditBusyIndicator : public QObject {
public:
    // Sized to the render view's container (which it usually shows over).
    explicit EditBusyIndicator(render_view::GraphicsContentView& container);
    ~EditBusyIndicator() override;

    // Shows the indicator in `view`, at the top right of `rect`; on already, it stays as it is.
    void begin(QWidget* view, const QRect& rect, bool useAlternativeAnimation);
    void finish();
    bool enabled() const { return enabled_; }
    // Null until first shown.
    screens::WaveView* waveView() const;
    // The picture as the container shows it now, in the container's coordinates.
    QRect rectOverPicture() const;
    // Begins over the picture as shown now.
    void beginOverPicture();

private:
    render_view::GraphicsContentView& container_;
    bool enabled_ = false;
    QPointer<screens::WaveView> wave_;
    QPointer<ui::ViewAnimation> fade_;
};

}  // namespace app
