// The edit screen's toolbar toggle: a template image tinted in the button's colour while showing
// and in the neutral button colour otherwise (switched at once when toggled), with an optional
// title under the image and a caption under the view; one block hears every change.
#pragma once

#include "ui/Animation.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

class ButtonView : public QWidget {
public:
    explicit ButtonView(QWidget* parent = nullptr);
    ~ButtonView() override;

    bool showing() const { return showing_; }
    void setShowing(bool showing, bool animated = true);
    void toggleShowing(bool animated = true, std::function<void(bool, bool)> completion = {});
    void setColor(const QColor& color);
    QColor tintColor() const { return tint_; }
    void setImage(const QImage& image);
    void setTitle(const QString& title);
    // A caption directly under the view, outside its bounds: a label of the parent's that follows
    // the view (made by the first call).
    void setText(const QString& text);
    QString text() const { return text_; }
    QLabel* caption() const { return caption_; }

    std::function<void(bool showing, bool animated)> block;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void placeCaption();

    bool showing_ = false;
    QColor color_;
    QColor tint_;
    QImage image_;
    QString title_, text_;
    QPointer<QLabel> caption_;
    QPointer<ViewAnimation> transition_;
};

// A button view with a flag for a disabled animation state (kept, not shown).
class AnimationButtonView : public ButtonView {
public:
    using ButtonView::ButtonView;
    bool animationDisabled = false;
};

}  // namespace ui
