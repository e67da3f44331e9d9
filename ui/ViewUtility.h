// Screen-wide helpers: the image buttons of bars, the one-at-a-time error alert, the full-window
// dimming overlay that dismisses itself on a tap, and the full-window touch views that report the
// next touch and go away (passing it through or swallowing it).
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace ui {

// A 44 x 30 bar button showing a template image (tinted), centred one point above the middle.
class ImageBarButton : public QToolButton {
public:
    ImageBarButton(const QImage& image, bool leftButton, const QColor& tint, QWidget* parent = nullptr);
    double imageWidthInset() const { return widthInset_; }
    double imageHeightInset() const { return heightInset_; }
    // Where the image is drawn inside the button.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    bool left_;
    double widthInset_, heightInset_;
};

struct ErrorUtility {
    // One alert at a time: an error reported while one is shown is dropped. The message is the
    // description, joined to the failure reason (when there is one) by the "ErrorDelimiterKey" text.
    static bool showAlertForError(const QString& description, const QString& failureReason = QString(),
                                  const QString& title = QString());
    static QString messageFor(const QString& description, const QString& failureReason);
    static bool alertShowing();
    static void dismissAlert();
};

struct ViewUtility {
    // The window the full-window views cover (default: the active window).
    static void setKeyWindow(QWidget* window);
    static QWidget* keyWindow();

    static void presentFullScreenView(bool animated, const QColor& background,
                                      std::function<void(QWidget*)> completion, std::function<void()> dismissAction);
    static void presentFullScreenView(bool animated, std::function<void(QWidget*)> completion,
                                      std::function<void()> dismissAction) {
        presentFullScreenView(animated, QColor::fromRgbF(0, 0, 0, 0.4), std::move(completion), std::move(dismissAction));
    }
    static void dismissFullScreenView(bool animated = true);
    static void dismissFullScreenViewWithDismissAction();
    static QWidget* fullScreenView();
};

struct TouchViewUtility {
    // Passthrough: a touch outside `views` is reported and goes through; inside them it is
    // reported (after this pass of the event loop) and swallowed. Either way the view goes.
    static QWidget* presentTouchPassthroughView(std::function<void(QPointF)> touch, QList<QWidget*> views = {});
    // Intercept: every touch is swallowed; with views, only a touch inside them is reported (and
    // dismisses); without, the first touch is.
    static QWidget* presentTouchInterceptView(std::function<void(QPointF)> touch, QList<QWidget*> views = {});
    static void dismissTouchView();
    static QWidget* touchView();
    // Feeds a touch at a point of the window (what the touch view's hit test does); answers
    // whether the touch was swallowed.
    static bool touch(QPointF windowPoint);
};

}  // namespace ui
