#include "ui/KeyboardControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

namespace {

constexpr char kOwnMark[] = "quilloraDrawsOwnFocusMark";
constexpr char kRingName[] = "quilloraFocusRing";
// How far the ring reaches outside the focused control.
constexpr int kRingOutset = 3;

bool keyboardUsed = false;

// Runs a control's tap for Enter and Space.
class TapKeys : public QObject {
public:
    TapKeys(QWidget* widget, std::function<void()> tap) : QObject(widget), tap_(std::move(tap)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !isActivationKey(static_cast<QKeyEvent*>(event))) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isEnabled() || static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
        if (tap_) tap_();
        return true;
    }

private:
    std::function<void()> tap_;
};

// Presses a screen's Back, Cancel or Done button for Esc.
class EscapeButton : public QObject {
public:
    EscapeButton(QWidget* scope, QAbstractButton* button) : QObject(scope), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        auto* scope = static_cast<QWidget*>(watched);
        if (!button_ || !button_->isEnabled() || !button_->isVisibleTo(scope)) return false;
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) button_->click();
        return true;
    }

private:
    QPointer<QAbstractButton> button_;
};

class FocusMarkView : public QWidget {
public:
    explicit FocusMarkView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("focusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawFocusRing(p, QRectF(rect()), 6);
    }
};

// The ring over a window, following the focused control of that window.
class FocusRingView : public FocusMarkView {
public:
    explicit FocusRingView(QWidget* window) : FocusMarkView(window) { setObjectName(QLatin1String(kRingName)); }

    // The focused control this ring goes around, or null (no ring).
    QWidget* target() const {
        QWidget* focus = QApplication::focusWidget();
        QWidget* window = parentWidget();
        if (!keyboardUsed || !focus || !window || focus->window() != window->window() || !focus->isVisible())
            return nullptr;
        if (!(focus->focusPolicy() & Qt::TabFocus) || focus->property(kOwnMark).toBool()) return nullptr;
        return focus;
    }

    void follow() {
        QWidget* focus = target();
        if (!focus) {
            hide();
            return;
        }
        const QRect mapped(focus->mapTo(parentWidget(), QPoint(0, 0)), focus->size());
        const QRect ring = mapped.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset)
                               .intersected(parentWidget()->rect());
        if (ring.isEmpty()) {
            hide();
            return;
        }
        setGeometry(ring);
        raise();
        show();
        update();
    }
};

// The application-wide part: the keyboard-or-mouse state, Enter on buttons, the rings.
class KeyboardControls : public QObject {
public:
    explicit KeyboardControls(QObject* parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
    }

    void addRing(QWidget* window) {
        if (focusRingOf(window)) return;
        rings_.emplace_back(new FocusRingView(window));
        refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const bool changed = !keyboardUsed;
                keyboardUsed = true;
                if (changed) refresh();
                auto* key = static_cast<QKeyEvent*>(event);
                // A button takes Space itself; Enter presses it too.
                auto* button = qobject_cast<QAbstractButton*>(watched);
                if (button && button->hasFocus() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                    isActivationKey(key)) {
                    if (button->isEnabled() && !key->isAutoRepeat()) button->animateClick();
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin:
                if (keyboardUsed) {
                    keyboardUsed = false;
                    refresh();
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                if (watchedSet_ && isWatched(watched)) refresh();
                break;
            default: break;
        }
        return false;
    }

private:
    bool isWatched(QObject* object) const {
        for (const QPointer<QWidget>& w : watched_)
            if (w == object) return true;
        return false;
    }

    // Places every ring and watches the focused control and its parents for moves.
    void refresh() {
        if (refreshing_) return;
        refreshing_ = true;
        watched_.clear();
        if (keyboardUsed)
            for (QWidget* w = QApplication::focusWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
                watched_.emplace_back(w);
        watchedSet_ = !watched_.empty();
        std::erase_if(rings_, [](const QPointer<FocusRingView>& ring) { return !ring; });
        for (const QPointer<FocusRingView>& ring : rings_) ring->follow();
        refreshing_ = false;
    }

    std::vector<QPointer<FocusRingView>> rings_;
    std::vector<QPointer<QWidget>> watched_;
    bool watchedSet_ = false;
    bool refreshing_ = false;
};

QPointer<KeyboardControls> controls;

}  // namespace

bool isActivationKey(const QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool keyboardFocusShown() { return keyboardUsed; }

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A dark edge outside, the light ring inside it.
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.5));
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.setPen(QPen(QColor(110, 180, 255), 2.5));
    painter.drawRoundedRect(rect.adjusted(2.25, 2.25, -2.25, -2.25), std::max(0.0, radius - 1.5),
                            std::max(0.0, radius - 1.5));
    painter.restore();
}

QWidget* makeFocusMark(QWidget* parent) { return new FocusMarkView(parent); }

void makeKeyboardTappable(QWidget* widget, std::function<void()> tap) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new TapKeys(widget, std::move(tap)));
}

void pressOnEscape(QWidget* scope, QAbstractButton* button) {
    scope->installEventFilter(new EscapeButton(scope, button));
}

void setDrawsOwnFocusMark(QWidget* widget) { widget->setProperty(kOwnMark, true); }

void installKeyboardControls(QWidget* window) {
    if (!controls) {
        controls = new KeyboardControls(qApp);
        qApp->installEventFilter(controls);
    }
    if (window) controls->addRing(window);
}

QWidget* focusRingOf(const QWidget* window) {
    return window ? window->findChild<QWidget*>(QLatin1String(kRingName), Qt::FindDirectChildrenOnly) : nullptr;
}

void moveFocusAmong(const std::vector<QWidget*>& stops, QWidget* whenNone, bool forward) {
    if (stops.empty()) {
        if (whenNone) whenNone->setFocus(Qt::TabFocusReason);
        return;
    }
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t next = forward ? 0 : count - 1;
    if (at != stops.end()) next = ((at - stops.begin()) + (forward ? 1 : count - 1)) % count;
    stops[static_cast<std::size_t>(next)]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

}  // namespace ui
