// Two small text views: a centred header with an optional detail line (shown plain, or cut out
// of a frosted backdrop), and a rounded one-line banner that fades in with a text and out with
// none (optionally by itself after 2 s).
#pragma once

#include "ui/Animation.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace ui {

class TextDisplayView : public QWidget {
public:
    explicit TextDisplayView(QWidget* parent = nullptr);
    static TextDisplayView* withHeaderOfSize(double header, double detail, QWidget* parent = nullptr);

    void setHeaderText(const QString& text);
    QString headerText() const { return header_; }
    void setDetailText(const QString& text);
    QString detailText() const { return detail_; }
    void setHeaderColor(const QColor& c) { headerColor_ = c; update(); }
    void setDetailColor(const QColor& c) { detailColor_ = c; update(); }
    void setHeaderFont(const QFont& f) { headerFont_ = f; update(); }
    void setDetailFont(const QFont& f) { detailFont_ = f; update(); }
    void setShowsDetailText(bool show);
    bool showsDetailText() const { return showsDetail_; }
    void setUseVisualEffect(bool on);
    bool useVisualEffect() const { return useVisualEffect_; }
    void setUseBoldHeader(bool bold) { if (bold) boldHeader_ = true; update(); }
    double textSpacing = 12;
    void setAllowFontShrinking(bool allow) { shrink_ = allow; update(); }
    // A multiline header wraps at the view's width and keeps its line breaks; otherwise it is one line.
    void setHeaderIsMultiline(bool multiline);
    bool headerIsMultiline() const { return multiline_; }
    // Turns the text block for an interface orientation (none on a tablet), over 0.2 s when animated.
    void setOrientation(int interfaceOrientation, bool animated);
    // The text block's own turn (radians, clockwise) and a further turn given by a container that
    // turns with it; both are about the view's centre.
    double groupRotation() const { return rotation_; }
    double outerRotation() const { return outerRotation_; }
    void setOuterRotation(double radians);
    // Where the header line lies, unturned (the line box is 20 points taller than its text).
    QRectF headerRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString header_, detail_;
    QColor headerColor_, detailColor_;
    QFont headerFont_, detailFont_;
    bool showsDetail_ = false;
    bool useVisualEffect_ = true;
    bool boldHeader_ = false;
    bool shrink_ = false;
    bool multiline_ = false;
    double rotation_ = 0, outerRotation_ = 0;
    QPointer<ViewAnimation> turn_;

    struct Lines {
        QFont header;
        QRectF headerBox, detailBox;
        bool detail = false;
    };
    Lines layoutLines() const;
};

class DisplayView : public QWidget {
public:
    explicit DisplayView(QWidget* parent = nullptr);
    // A text shows the banner (sized to it); an empty text hides it at once.
    void setText(const QString& text);
    QString text() const { return text_; }
    bool autoHide = false;
    std::function<void()> positioningBlock;
    double alpha() const { return alpha_; }
    // The text's font and colour, and the banner's colour; the next text is sized with the font.
    void setFont(const QFont& font);
    QFont font() const { return font_; }
    void setTextColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fadeTo(double alpha);

    QString text_;
    QFont font_;
    QColor textColor_, color_;
    double alpha_ = 0;
    QPointer<ViewAnimation> fade_;
    QPointer<ViewAnimation> hideLater_;
};

}  // namespace ui
