// The edit screen's swipes, recognised over the whole screen whichever widget under the finger
// takes the press (the zoomable picture does): the application's events are watched for the
// screen's own. A swipe is at least 40 points, mostly along one axis; left and right count over the
// picture, up and down anywhere but inside a child screen, and a zoomed picture pans instead.
#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class QWidget;
namespace ui {
class ContentView;
}

namespace app {

class EditSwipes : public QObject {
public:
    // Watches the presses and releases in `screen`; `picture` is the zoomable container.
    // `ownDrags` answers whether a widget's drags are its own (those inside a child screen).
    EditSwipes(QWidget& screen, ui::ContentView& picture, std::function<bool(const QWidget*)> ownDrags,
               std::function<void(Qt::ArrowType)> overPicture, std::function<void(Qt::ArrowType)> overScreen);
    ~EditSwipes() override;

    // The direction of a swipe from a press to its release, if it is one.
    static std::optional<Qt::ArrowType> swipeDirection(QPointF from, QPointF to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& screen_;
    ui::ContentView& picture_;
    std::function<bool(const QWidget*)> ownDrags_;
    std::function<void(Qt::ArrowType)> overPicture_;
    std::function<void(Qt::ArrowType)> overScreen_;
    // A press that may become a swipe: where it began and whether over the picture.
    bool tracking_ = false;
    bool startedOverPicture_ = false;
    QPointF from_;
};

}  // namespace app
