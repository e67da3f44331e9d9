/*
 * Builds a root screen with its edit screen installed, then finds that screen's controls by object
 * name through app::kEditChildRows. button() and childScreen() look a name up afresh on each call,
 * so their answers follow the current widget tree. shownButton() and shownChild() walk the table
 * and judge by which button is lit.
 */
#include "tests/app/support/EditScreenStage.h"

#include "app/ShareScreens.h"
#include "ui/ButtonView.h"

#include <QApplication>
#include <QMessageBox>

namespace apptest {

EditScreenStage::EditScreenStage(QSize size, const std::function<void(const QTemporaryDir&)>& beforeRoot) {
    // dir, settings and session are members, already constructed when this hook runs, so it can
    // prepare what the root screen reads but not how those three are made.
    if (beforeRoot) beforeRoot(dir);
    settings.helpShownSlider = true;
    root = std::make_unique<app::MoxelViewController>(settings);
    root->resize(size);
    root->accessRequestDelay = 0.05;
    root->picturesFolder = dir.filePath(QStringLiteral("Pictures")).toStdString();
    edit = new app::MoxelEditViewController(settings, session, root.get());
    edit->document().images().maximumDisplaySide = 300;
    app::installEditScreen(*root, *edit);
    chosenFolder = std::filesystem::path(dir.filePath(QStringLiteral("chosen")).toStdString());
    std::filesystem::create_directories(chosenFolder);
    // The lambdas hold this, so the stage must stay at its address; chosenFolder is read when the
    // chooser is asked, so a test may change it beforehand.
    edit->shareFlow().shareContextProvider = [this] {
        app::ShareSheetContext context;
        context.chooseFolder = [this]() -> std::optional<std::filesystem::path> { return chosenFolder; };
        return context;
    };
}

EditScreenStage::~EditScreenStage() {
    // Reaches message boxes of the whole application, not just this stage's.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w)) w->close();
    if (edit->shareFlow().shareRoads()) edit->shareFlow().shareRoads()->finish();
}

ui::ButtonView* EditScreenStage::button(app::EditChild child) const {
    // The enumerator's value is the row index, so the table must keep the enum's order.
    const char* name = app::kEditChildRows[static_cast<std::size_t>(child)].buttonName;
    return dynamic_cast<ui::ButtonView*>(edit->findChild<QWidget*>(QString::fromLatin1(name)));
}

QWidget* EditScreenStage::childScreen(app::EditChild child) const {
    const char* name = app::kEditChildRows[static_cast<std::size_t>(child)].screenName;
    return edit->findChild<QWidget*>(QString::fromLatin1(name));
}

app::EditPicker* EditScreenStage::picker(app::EditChild child) const {
    return dynamic_cast<app::EditPicker*>(childScreen(child));
}

ui::ButtonView* EditScreenStage::shownButton() const {
    for (const app::EditChildRow& row : app::kEditChildRows)
        if (ui::ButtonView* lit = button(row.child); lit && lit->showing()) return lit;
    return nullptr;
}

QWidget* EditScreenStage::shownChild() const {
    // A lit button ends the search, so null can also mean that its screen was not found.
    for (const app::EditChildRow& row : app::kEditChildRows)
        if (ui::ButtonView* lit = button(row.child); lit && lit->showing()) return childScreen(row.child);
    return nullptr;
}

bool EditScreenStage::cropShown() const {
    // The crop screen and its flights run in a screen of their own over the edit screen.
    const auto* host = root->findChild<QWidget*>(QStringLiteral("editCropHost"));
    return host && host->isVisible();
}

}  // namespace apptest
