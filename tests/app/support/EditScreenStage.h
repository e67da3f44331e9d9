// The program's root screen with its edit screen installed, over an edit session of its own as the
// program makes it, and share roads whose folder chooser answers a folder of the test's: what the
// edit-screen and keyboard tests start from. The root screen is not shown yet.
#pragma once

#include "app/EditSession.h"
#include "app/MoxelAppSettings.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"

#include <QSize>
#include <QWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>

namespace ui {
class ButtonView;
}

namespace apptest {

struct EditScreenStage {
    // `beforeRoot` runs before the root screen is made (the environment it reads at start).
    explicit EditScreenStage(QSize size, const std::function<void(const QTemporaryDir&)>& beforeRoot = {});
    ~EditScreenStage();

    parameters::AdjustmentStyleController& styles() const { return *session.styles; }
    parameters::AdjustmentAnimationController& animations() const { return *session.animations; }

    // The edit screen's controls as the user finds them, by the names of their row in the child
    // table: a child screen's round button, and the child screen (null until first shown).
    ui::ButtonView* button(app::EditChild child) const;
    QWidget* childScreen(app::EditChild child) const;
    app::EditPicker* picker(app::EditChild child) const;
    // The child screen whose button is lit (the one on screen or coming in); null when none is.
    QWidget* shownChild() const;
    ui::ButtonView* shownButton() const;
    // The crop screen, or one of its flights, is on screen.
    bool cropShown() const;

    QTemporaryDir dir;
    app::MoxelAppSettings settings{dir.filePath(QStringLiteral("config/settings.json"))};
    // Made before the screens, to go after them.
    app::EditSession session = app::EditSession::create();
    std::unique_ptr<app::MoxelViewController> root;
    app::MoxelEditViewController* edit = nullptr;
    // Where a still saved through the share choosers goes.
    std::filesystem::path chosenFolder;
};

}  // namespace apptest
