#include "ui/Alerts.h"

#include "ui/ViewUtility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <memory>

namespace ui {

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
