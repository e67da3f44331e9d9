// A row of titled buttons with a rounded marker behind the selected one (the marker springs to a
// touched button, whose index is reported), and a round toggle button with an icon.
#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace ui {

class ButtonSelectView : public QWidget {
public:
    explicit ButtonSelectView(QWidget* parent = nullptr);

    void setButtonTitles(const QStringList& titles);
    const QList<QPushButton*>& buttonViews() const { return buttons_; }
    QPushButton* selectedButton() const { return selected_; }
    void setSelectedButton(QPushButton* button, bool animated = true);
    void setSelectedIndex(int index, bool animated);
    // The marker's frame (behind the selected button).
    QRectF markerFrame() const { return marker_; }

    std::function<void(int)> block;
    std::function<void(const QList<QPushButton*>&)> positioningBlock;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutButtonViews();

    QList<QPushButton*> buttons_;
    QPointer<QPushButton> selected_;
    QRectF marker_;
    bool markerMade_ = false;
    double markerHeight_ = 12;
};

class StyleButtonView : public QWidget {
public:
    explicit StyleButtonView(QWidget* parent = nullptr);

    bool showing() const { return showing_; }
    void setShowing(bool showing, bool animated = true);
    void toggleShowing(bool animated = true, std::function<void(bool, bool)> completion = {});
    double buttonScale() const { return scale_; }

    std::function<void(bool showing, bool animated)> block;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool showing_ = false;
    double scale_ = 1;
};

}  // namespace ui
