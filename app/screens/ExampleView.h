// The card that names an example photo while it opens: the word "Example", the example's title in
// its own colour and a description line. Its panel is warped into a slightly skewed quadrilateral
// that springs into shape when the card appears and skews again when it goes.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

namespace ui {
class ViewAnimation;
}

namespace screens {

class ExampleView : public QWidget {
public:
    struct Label {
        QString text;
        QFont font;
        QColor color;
        QRectF frame;  // sized to its text
    };
    // Corners in the order top-left, top-right, bottom-left, bottom-right.
    using Quad = std::array<QPointF, 4>;

    explicit ExampleView(QWidget* parent = nullptr);

    void setExampleTitle(const QString& text);
    void setExampleDescription(const QString& text);
    void setExampleColor(const QColor& color);
    // The widest label's own width (the owner sizes the card from it).
    double widthForLabels() const;
    void layoutLabels();
    void beginAppearAnimation();
    void beginDisappearAnimation();

    const Label& exampleLabel() const { return example_; }
    const Label& titleLabel() const { return title_; }
    const Label& descriptionLabel() const { return description_; }
    const Quad& panelQuad() const { return quad_; }
    // How many times the panel was given its resting shape by a layout pass.
    int panelLayouts() const { return panelLayouts_; }

    static Quad restingQuad(double w, double h);
    static Quad entranceQuad(double w, double h);
    static Quad exitQuad(double w, double h);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setText(Label& label, const QString& text);
    void animateTo(const Quad& target, double duration);

    Label example_, title_, description_;
    Quad quad_;
    QSize laidOut_;
    int panelLayouts_ = 0;
    QPointer<ui::ViewAnimation> animation_;
};

}  // namespace screens
