// Screen-wide helpers: the image buttons of bars, the one-at-a-time error alert, the full-window
// dimming overlay that dismisses itself on a tap, and the full-window touch views that report the
// next touch and go away (passing it through or swallowing it).
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRect>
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
    bool isLeftButton() const { return left_; }
    // The transparent margin on the bar's edge side (the left for a left button, the right for a
    // right one), so that a bar aligns the visible image, not the margin, with its edge.
    QMarginsF alignmentRectInsets() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    bool left_;
    double widthInset_, heightInset_;
};

// What a bar holds for an image button: a container of the button's size that lays the button 8
// points outwards (left for a left button, right for a right one). `make` builds the button with
// the tinted image and runs the block with it when it is clicked (released inside).
class ImageBarButtonContainer : public QWidget {
public:
    ImageBarButtonContainer(ImageBarButton* button, bool leftButton, QWidget* parent = nullptr);
    static ImageBarButtonContainer* make(const QImage& image, const QColor& tint, bool leftButton,
                                         std::function<void(ImageBarButton*)> block, QWidget* parent = nullptr);
    ImageBarButton* button() const { return button_; }
    bool isLeftButton() const { return left_; }
    static constexpr double kOutwardShift = 8;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    ImageBarButton* button_;
    bool left_;
};

// Keeps a wrapped view upright in the device's portrait orientation: the wrapper takes the view's
// place and frame, holds the view at its centre and turns it against the interface orientation
// (2: a half turn, 3: a quarter turn clockwise, 4: counter-clockwise, else none) whenever it is
// laid out or told the orientation changed. Going away, it gives the view back to the wrapper's
// parent with its frame and no turn.
class PortraitAlignedView : public QWidget {
public:
    explicit PortraitAlignedView(QWidget* view = nullptr, QWidget* parent = nullptr);
    ~PortraitAlignedView() override;
    void setAlignedView(QWidget* view);
    QWidget* alignedView() const { return aligned_; }
    QRect alignedViewFrame() const { return alignedFrame_; }
    // The turn for an interface orientation (radians).
    static double angleForOrientation(int orientation);
    void applyTransform();
    void orientationChanged() { applyTransform(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<QWidget> aligned_;
    QRect alignedFrame_;
    bool applying_ = false;
};

// A view that lays itself out through a callback, run with the view after every change of size.
class LayoutView : public QWidget {
public:
    explicit LayoutView(QWidget* parent = nullptr) : QWidget(parent) {}
    ~LayoutView() override { layoutBlock = nullptr; }
    std::function<void(LayoutView*)> layoutBlock;

protected:
    void resizeEvent(QResizeEvent*) override;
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
