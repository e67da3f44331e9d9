#include "tests/app/support/EditScreenStage.h"

#include "app/ShareScreens.h"

#include <QApplication>
#include <QMessageBox>

namespace apptest {

EditScreenStage::EditScreenStage(QSize size, const std::function<void(const QTemporaryDir&)>& beforeRoot) {
    if (beforeRoot) beforeRoot(dir);
    settings.helpShownSlider = true;
    root = std::make_unique<app::MoxelViewController>(settings);
    root->resize(size);
    root->accessRequestDelay = 0.05;
    root->picturesFolder = dir.filePath(QStringLiteral("Pictures")).toStdString();
    edit = new app::MoxelEditViewController(settings, session, root.get());
    edit->images().maximumDisplaySide = 300;
    app::installEditScreen(*root, *edit);
    chosenFolder = std::filesystem::path(dir.filePath(QStringLiteral("chosen")).toStdString());
    std::filesystem::create_directories(chosenFolder);
    edit->shareFlow().shareContextProvider = [this] {
        app::ShareSheetContext context;
        context.chooseFolder = [this]() -> std::optional<std::filesystem::path> { return chosenFolder; };
        return context;
    };
}

EditScreenStage::~EditScreenStage() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w)) w->close();
    if (edit->shareFlow().shareRoads()) edit->shareFlow().shareRoads()->finish();
}

}  // namespace apptest
