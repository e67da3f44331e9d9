#include "ui/Alerts.h"

#include "ui/ViewUtility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QPushButton>

#include <algorithm>
#include <memory>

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
    return metrics.horizontalAdvance(shown) + 6 * metrics.height();
}

// Widens a shown box whose title would not fit its title bar (within the screen); the message
// wraps anew in the wider box.
void fitTitle(QMessageBox& box) {
    int needed = titleBarWidth(box.windowTitle(), QApplication::font());
    if (const QScreen* screen = box.screen()) needed = std::min(needed, screen->availableGeometry().width() * 3 / 4);
    if (box.width() >= needed || box.layout() == nullptr) return;
    QLayout& layout = *box.layout();
    layout.activate();
    const int height = layout.hasHeightForWidth() ? layout.totalHeightForWidth(needed) : box.height();
    box.setFixedSize(needed, std::max(height, 1));
}

}  // namespace

QMessageBox* Alerts::showAlert(const QString& title, const QString& message, const QString& cancel,
                               const QStringList& others, std::function<void(int)> block, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton,
                                parent ? parent : ViewUtility::keyWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAbstractButton*> buttons;
    buttons.push_back(box->addButton(cancel, QMessageBox::RejectRole));
    for (const QString& other : others) buttons.push_back(box->addButton(other, QMessageBox::AcceptRole));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, block](QAbstractButton* button) {
        if (block) block(static_cast<int>(buttons.indexOf(button)));
    });
    box->open();
    fitTitle(*box);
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
