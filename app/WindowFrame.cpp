#include "app/WindowFrame.h"

#include "ui/KeyboardControls.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace app {

namespace {

// Watches the window's moves and resizes (the window manager reparenting and placing it) until
// its frame is known, then fits it once and goes.
class FrameFitter : public QObject {
public:
    FrameFitter(QWidget& window, QSize preferred) : QObject(&window), window_(&window), preferred_(preferred) {
        timer_.start();
        window.installEventFilter(this);
        fitIfFramed();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                   event->type() == QEvent::Show || event->type() == QEvent::WindowActivate))
            fitIfFramed();
        return false;
    }

private:
    void fitIfFramed() {
        if (!window_) return;
        if (timer_.elapsed() > 5000) return deleteLater();
        const QRect frame = window_->frameGeometry();
        const QRect client = window_->geometry();
        const QScreen* screen = window_->screen();
        if (screen == nullptr || frame.size() == client.size()) return;  // not framed yet
        const QRect available = screen->availableGeometry();
        const QSize decoration = frame.size() - client.size();
        const QSize fitted = preferred_.boundedTo(available.size() - decoration).expandedTo(window_->minimumSize());
        window_->removeEventFilter(this);
        if (fitted != client.size()) window_->resize(fitted);
        QRect placed(window_->frameGeometry().topLeft(), fitted + decoration);
        if (!available.contains(placed)) {
            placed.moveLeft(std::clamp(placed.left(), available.left(), std::max(available.left(), available.right() - placed.width() + 1)));
            placed.moveTop(std::clamp(placed.top(), available.top(), std::max(available.top(), available.bottom() - placed.height() + 1)));
            window_->move(placed.topLeft());
        }
        deleteLater();
    }

    QPointer<QWidget> window_;
    QSize preferred_;
    QElapsedTimer timer_;
};

}  // namespace

void fitFrameToScreenOnceFramed(QWidget& window, QSize preferred) { new FrameFitter(window, preferred); }

namespace {

// The platform's keys for `standard`, with `fallback` among them (platforms without a desktop
// scheme, like the off-screen one, name none).
QList<QKeySequence> keysFor(QKeySequence::StandardKey standard, const QKeySequence& fallback) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (!keys.contains(fallback)) keys.append(fallback);
    return keys;
}

// Whether the dialog belongs to the window (stands over it or over one of its dialogs).
bool standsOver(const QWidget* dialog, const QWidget* window) {
    for (const QWidget* w = dialog->parentWidget(); w; w = w->parentWidget())
        if (w->window() == window) return true;
    return false;
}

// The window's quit keys over its alerts: an alert is modal, and Qt gives no key of the window it
// stands over to the window's own actions meanwhile, so the keys that reach a dialog of the
// window are looked at here.
class QuitOverDialogs : public QObject {
public:
    QuitOverDialogs(QWidget& window, QAction& quit) : QObject(&window), window_(&window), quit_(&quit) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !quit_ || !window_) return false;
        QWidget* modal = QApplication::activeModalWidget();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!modal || !widget || widget->window() != modal || !isOver(modal)) return false;
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        if (!quit_->shortcuts().contains(pressed)) return false;
        quit_->trigger();
        return true;
    }

private:
    bool isOver(const QWidget* dialog) const { return standsOver(dialog, window_); }
    QPointer<QWidget> window_;
    QPointer<QAction> quit_;
};

}  // namespace

void installWindowKeys(QWidget& window) {
    auto* quit = new QAction(QStringLiteral("Quit"), &window);
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcuts(keysFor(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, &window, [] { QCoreApplication::quit(); });
    window.addAction(quit);
    new QuitOverDialogs(window, *quit);
    auto* close = new QAction(QStringLiteral("Close Window"), &window);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcuts(keysFor(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
    close->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(close, &QAction::triggered, &window, [&window] { window.close(); });
    window.addAction(close);
    ui::installKeyboardControls(&window);
}

void raiseWindow(QWidget& window) {
    window.show();
    window.raise();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != &window && modal->isVisible() && standsOver(modal, &window)) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    window.activateWindow();
}

}  // namespace app
