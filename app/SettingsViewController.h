// The settings screen: the user's few choices as a form; every accepted change is written to
// the stored settings at once. "Advanced" opens a second page; while it is open a back button
// takes the place of the dismiss button.
#pragma once

#include "app/MoxelAppSettings.h"
#include "app/SettingsView.h"
#include "ui/Screen.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace ui {
class MoxelActivityView;
}

namespace app {

// Where "Feedback" writes to: the support mailbox, opened as a "mailto:" address.
inline constexpr const char* kSupportMailAddress = "support@quillora.app";

class SettingsViewController : public ui::Screen {
    Q_OBJECT
public:
    explicit SettingsViewController(MoxelAppSettings& settings, QWidget* parent = nullptr);

    // What the three buttons of the root page do. "Feedback" opens the mail composer addressed to
    // the support mailbox (an alert names the address when no mail program starts); "Rate/Review"
    // and "More Apps" have no counterpart on the desktop and say so.
    std::function<void()> rateBlock, feedbackBlock, moreAppsBlock;
    // Whether the picture folder is readable only in part (then "App Album" cannot be turned on).
    std::function<bool()> hasLimitedPhotoAccess = [] { return false; };
    // Applied after every accepted change (the location service follows "Geotagging").
    std::function<void(const MoxelAppSettings&)> applySettingsBlock;

    SettingsView* settingsView() const { return settingsView_; }
    QPushButton* dismissButton() const { return dismissButton_; }
    ui::MoxelActivityView* activityView() const { return activityView_; }

    // The root page's rows (built on the first layout).
    void basicLayout();
    void applySettings();
    void dismissTouched();
    // Opens the "Advanced" page (as its row does).
    void openAdvanced();

    // Appeared: the icon animates and takes taps; gone: it stops, and a fresh one comes next time.
    void viewDidAppear() override;
    void viewDidDisappear() override;

signals:
    // The dismiss button.
    void dismissRequested();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();
    void advancedLayout(SettingsView* page);

    MoxelAppSettings& settings_;
    SettingsView* settingsView_;
    QPushButton* dismissButton_;
    QPointer<QPushButton> backButton_;
    ui::MoxelActivityView* activityView_;
    bool renewActivityView_ = false;
};

}  // namespace app
