// One-time hints: a rounded bubble with a short text and an arrow pointing at a control, shown
// over the whole window the first time the user meets that control, with a sound, a springy
// entrance and at least one second on screen before a tap dismisses it. Whether a hint was shown
// is kept in the stored settings, so each shows once per installation.
#pragma once

#include "foundation/AppSounds.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

namespace screens {

// Help types.
enum HelpType : int { HelpSlider = 0, HelpShowOriginal = 1, HelpShare = 2, HelpCanvas = 3, HelpDetail = 4 };

// Where the "shown" flags of the hints live.
class HelpSettings {
public:
    virtual ~HelpSettings() = default;
    // The type's flag; a type outside 0 to 4 counts as shown.
    virtual bool helpTypeShown(int type) const = 0;
    // Sets the type's flag (another type sets nothing) and saves the settings.
    virtual void setHelpTypeShown(int type) = 0;
};

// The hints' flags of a settings object with the fields helpShownSlider, helpShownShowOriginal,
// helpShownShare, helpShownCanvas, helpShownDetail and a saveSettings() operation.
template <class Settings>
class HelpSettingsOf : public HelpSettings {
public:
    explicit HelpSettingsOf(Settings& settings) : settings_(settings) {}
    bool helpTypeShown(int type) const override {
        switch (type) {
        case HelpSlider: return settings_.helpShownSlider;
        case HelpShowOriginal: return settings_.helpShownShowOriginal;
        case HelpShare: return settings_.helpShownShare;
        case HelpCanvas: return settings_.helpShownCanvas;
        case HelpDetail: return settings_.helpShownDetail;
        default: return true;
        }
    }
    void setHelpTypeShown(int type) override {
        switch (type) {
        case HelpSlider: settings_.helpShownSlider = true; break;
        case HelpShowOriginal: settings_.helpShownShowOriginal = true; break;
        case HelpShare: settings_.helpShownShare = true; break;
        case HelpCanvas: settings_.helpShownCanvas = true; break;
        case HelpDetail: settings_.helpShownDetail = true; break;
        default: break;
        }
        settings_.saveSettings();
    }

private:
    Settings& settings_;
};

// The bubble. Its frame (bubbleFrame) is the bubble's rectangle in its parent; the widget itself
// is larger, so that the arrow and the springy entrance have room around it.
class HelpView : public QWidget {
public:
    static constexpr double kMargin = 28;

    explicit HelpView(QWidget* parent = nullptr, QSizeF size = QSizeF(170, 180));

    void setUseSmallLayout(bool small);
    bool useSmallLayout() const { return small_; }
    // 0: arrow at the bottom pointing down; 1: at the top right pointing up; 2: no arrow.
    void setArrowPosition(int position);
    int arrowPosition() const { return arrowPosition_; }
    QRectF arrowFrame() const { return arrowFrame_; }  // in the bubble's coordinates
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setTextColor(const QColor& color);
    void setText(const QString& text);
    QString text() const { return text_; }
    bool isLabelTruncated() const;
    int labelLines() const { return lines_; }
    QRectF labelFrame() const { return label_; }  // in the bubble's coordinates

    QSizeF bubbleSize() const { return size_; }
    QRectF bubbleFrame() const;
    void setBubbleCenter(QPointF center);
    QPointF bubbleCenter() const { return center_; }
    // The entrance and exit: scale about the bubble's centre and opacity.
    void setScale(double scale);
    double scale() const { return scale_; }
    void setAlpha(double alpha);
    double alpha() const { return alpha_; }

    // Its time on screen, for HelpViewController: when its entrance ended (on the view clock),
    // and whether its exit has begun.
    double presentedAt = 0;
    bool dismissing = false;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void placeWidget();
    void centreLabel();

    QSizeF size_;
    QPointF center_;
    bool small_ = false;
    int arrowPosition_ = 0;
    QRectF arrowFrame_;
    QColor color_, textColor_;
    QString text_;
    QFont font_;
    QRectF label_;
    int lines_ = 6;
    QImage arrow_;
    double scale_ = 1, alpha_ = 1;
};

struct HelpViewController {
    using Callback = std::function<void(bool)>;

    // Where the flags are kept (not owned; null: kept in memory for the life of the process).
    static void setSettings(HelpSettings* settings);

    // Shows the type's hint pointing at `rect` (in `view`'s coordinates), unless it was shown
    // before: then only calls `completion` with false.
    static void presentHelpType(int type, const QRectF& rect, QWidget* view, Callback willDismiss, Callback completion);
    static void presentHelpType(int type, const QRectF& rect, QWidget* view, Callback completion) {
        presentHelpType(type, rect, view, {}, std::move(completion));
    }
    static void presentHelpView(HelpView* helpView, int type, const QRectF& rect, QWidget* view, Callback willDismiss,
                                Callback completion);
    static void positionHelpView(HelpView* helpView, int type, const QRectF& rect, QWidget* view);

    static bool helpTypeShown(int type);
    static void setHelpTypeShown(int type);
    static foundation::Sound soundForHelpType(int type);
    static QString stringForHelpType(int type);
    static QColor colorForHelpType(int type);
    static QColor textColorForHelpType(int type);
    static int positioningForHelpType(int type);
    static bool useSmallLayoutForHelpType(int type);

    static double helpViewMinimumPresentationTime() { return 1.0; }
    static void helpViewWillPresent();
    static void helpViewDidPresent();
    static double helpViewWillDismissDelay();
    // The bubble on screen, or null.
    static HelpView* presentedHelpView();

    static void beginSupplementaryAnimationForHelpType(int, const QRectF&, QWidget*) {}
    static void endSupplementaryAnimationForHelpType(int, const QRectF&, QWidget*) {}
};

}  // namespace screens
