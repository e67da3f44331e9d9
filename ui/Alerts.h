// Alerts and action sheets with a callback in place of a delegate: the callback gets the index
// of the button pressed (the cancel button is index 0, as the others follow it) and lives as long
// as the alert.
#pragma once

#include <QMenu>
#include <QMessageBox>
#include <QStringList>

#include <functional>

namespace ui {

struct Alerts {
    // A window-modal alert; null parent: the key window.
    static QMessageBox* showAlert(const QString& title, const QString& message, const QString& cancel,
                                  const QStringList& others, std::function<void(int index)> block,
                                  QWidget* parent = nullptr);
    // A menu of choices at a point of the parent (the phone's action sheet); dismissing it
    // reports the cancel index 0.
    static QMenu* showActionSheet(const QString& title, const QString& cancel, const QStringList& others,
                                  std::function<void(int index)> block, QWidget* parent, QPoint at);
};

}  // namespace ui
