#include "ui/Alerts.h"

#include "ui/ViewUtility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace ui {

namespace {

// The window managers' title bars set the title (with the application's name after it, as Qt
// passes it on) in a bold face beside the window's icon and its three buttons, and cut a title
// that does not fit. The message box itself allows fifty pixels beside its title, too few.
int titleBarWidth(const QString& title, const QFont& font) {
    QString shown = title;
    const QString application = QGuiApplication::applicationDisplayName();
    if (!application.isEmpty() && shown != application) shown += QStringLiteral(" \u2014 ") + application;
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(shown) + 8 * metrics.height();
}

// A message box that is wide enough for its title. The box sizes itself anew whenever it is shown
// or its layout asks; each time, one whose title would not fit its title bar (within the screen)
// is widened, and its message wraps anew.
class AlertBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fitTitle();
        return handled;
    }
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitTitle();
    }

private:
    void fitTitle() {
        if (!isVisible() || layout() == nullptr) return;
        int needed = titleBarWidth(windowTitle(), QApplication::font());
        if (const QScreen* shownOn = screen()) needed = std::min(needed, shownOn->availableGeometry().width() * 3 / 4);
        if (width() >= needed) return;
        layout()->activate();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(needed) : this->height();
        setFixedSize(needed, std::max(height, 1));
    }
};

// The message as the alert shows it: a line too long for two lines of the widest box the screen
// takes (a path near the system's limit) loses its middle, and past a dozen lines the rest goes,
// so that the alert, its buttons with it, fits on the screen whatever its words.
QString boundedMessage(const QString& message, const QFont& font, const QScreen* screen) {
    constexpr int kLinesKept = 12;
    constexpr int kWrappedLinesPerLine = 2;
    const int width = screen ? screen->availableGeometry().width() * 3 / 4 : 600;
    const QFontMetrics metrics(font);
    QStringList lines = message.split(QLatin1Char('\n'));
    if (lines.size() > kLinesKept) {
        lines = lines.mid(0, kLinesKept - 1);
        lines << QStringLiteral("\u2026");
    }
    for (QString& line : lines)
        if (metrics.horizontalAdvance(line) > width * kWrappedLinesPerLine)
            line = metrics.elidedText(line, Qt::ElideMiddle, width * kWrappedLinesPerLine - 4 * metrics.height());
    return lines.join(QLatin1Char('\n'));
}

// The alerts up, in the order they were shown. An alert keeps its window from the keyboard: when
// one goes, the newest still up takes the keyboard, rather than being left up out of its reach.
std::vector<QPointer<QMessageBox>>& alertsUp() {
    static std::vector<QPointer<QMessageBox>> alerts;
    return alerts;
}

void alertGone(QMessageBox* gone) {
    std::vector<QPointer<QMessageBox>>& alerts = alertsUp();
    std::erase_if(alerts, [gone](const QPointer<QMessageBox>& alert) { return !alert || alert == gone; });
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        if (!(*it)->isVisible()) continue;
        QTimer::singleShot(0, it->data(), [next = *it] {
            if (!next || !next->isVisible()) return;
            next->raise();
            next->activateWindow();
        });
        return;
    }
}

}  // namespace

QMessageBox* Alerts::showAlert(const QString& title, const QString& message, const QString& cancel,
                               const QStringList& others, std::function<void(int)> block, QWidget* parent) {
    QWidget* over = parent ? parent : ViewUtility::keyWindow();
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    auto* box = new AlertBox(QMessageBox::NoIcon, title, boundedMessage(message, QApplication::font(), screen),
                             QMessageBox::NoButton, over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAbstractButton*> buttons;
    buttons.push_back(box->addButton(cancel, QMessageBox::RejectRole));
    for (const QString& other : others) buttons.push_back(box->addButton(other, QMessageBox::AcceptRole));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, block](QAbstractButton* button) {
        if (block) block(static_cast<int>(buttons.indexOf(button)));
    });
    QObject::connect(box, &QDialog::finished, box, [box] { alertGone(box); });
    alertsUp().emplace_back(box);
    box->open();
    return box;
}

QMenu* Alerts::showActionSheet(const QString& title, const QString& cancel, const QStringList& others,
                               std::function<void(int)> block, QWidget* parent, QPoint at) {
    auto* menu = new QMenu(title, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto reported = std::make_shared<bool>(false);
    auto report = [block, reported](int index) {
        if (*reported) return;
        *reported = true;
        if (block) block(index);
    };
    if (!title.isEmpty()) menu->addSection(title);
    for (qsizetype i = 0; i < others.size(); ++i)
        QObject::connect(menu->addAction(others[i]), &QAction::triggered, menu, [report, i] { report(static_cast<int>(i) + 1); });
    menu->addSeparator();
    QObject::connect(menu->addAction(cancel), &QAction::triggered, menu, [report] { report(0); });
    // Closing without a choice is the cancel button. A chosen action's trigger comes first.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [report] {
        QMetaObject::invokeMethod(qApp, [report] { report(0); }, Qt::QueuedConnection);
    });
    menu->popup(parent ? parent->mapToGlobal(at) : at);
    return menu;
}

}  // namespace ui
