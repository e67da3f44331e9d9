// Overlays laid exactly over a view and faded in or out: a colour veil, optionally with a centred
// spinner, progress ring or custom view and a line of text. The factory remembers the last
// overlay it built; positioning lays an overlay over a view; the utility fades overlays and
// changes their text. Also the activity spinner the overlays use.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

class DisplayLink;

// A large white spinner of twelve fading spokes.
class ActivitySpinner : public QWidget {
public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DisplayLink* link_;
    double started_ = 0;
};

// A plain veil of one colour.
class ColorOverlay : public QWidget {
public:
    explicit ColorOverlay(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// A 200 x 200 clear view: a content view centred and a 200 x 100 label one content height lower.
class TextWrapper : public QWidget {
public:
    TextWrapper(QWidget* content, const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    QWidget* content() const { return content_; }

private:
    QWidget* content_;
    QLabel* label_;
};

struct TransitionFactory {
    static QWidget* colorTransition(const QColor& color);
    static QWidget* blackTransition() { return colorTransition(Qt::black); }
    static QWidget* blackTransitionWithAlpha(double alpha);
    static QWidget* activityTransitionFor(QWidget* overlay, const QString& text = QString());
    static QWidget* customTransitionFor(QWidget* overlay, const std::function<QWidget*()>& viewBlock,
                                        const QString& text = QString());
    static QWidget* progressTransitionFor(QWidget* overlay, const QString& text = QString());
    static TextWrapper* transition(QWidget* view, const QString& text);
    static void setLastTransition(QWidget* overlay);
    static QWidget* lastTransition();
};

struct TransitionPositioning {
    static void setPosition(int position, QWidget* view);
    static int position(const QWidget* view);
    // The overlay takes the view's frame; its first child with position 1 is centred (one bar
    // higher when the root screen shows a navigation bar).
    static void positionTransition(QWidget* overlay, QWidget* view);
    static void setRootNavigationBarShown(bool shown);
};

struct TransitionUtility {
    static void fadeToTransition(QWidget* overlay, QWidget* view, double duration,
                                 std::function<void(bool)> completion = {});
    static void fadeFromLastTransitionForView(QWidget* view, double duration,
                                              std::function<void(bool)> completion = {}, double delay = 0);
    static void setString(const QString& text, QWidget* overlay, double delay, bool animated = true);
};

}  // namespace ui
