// The application object on the desktop (foundation::Application): while the program ignores
// interaction (an activity indicator, a picture in flight, a camera waiting for focus), presses,
// clicks, the wheel, keys and touches meant for its windows are dropped, but for the window's Quit
// and Close Window keys. And the interface sounds,
// whose player is made when the first sound plays, so that switching the sounds on in the
// settings makes them heard at once. Addresses are opened by the desktop's openers through the
// process-wide program launcher (never a shell): a "mailto:" address by the mail composer
// (xdg-email, or xdg-open when that is missing), anything else by xdg-open. Opened with a
// completion, the opener is watched until it ends: one that ends in failure (xdg-email finding
// no mail program) has not opened the address.
#pragma once

#include "foundation/AppConstants.h"

#include <QObject>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace app {

class DesktopApplication : public QObject, public foundation::Application {
public:
    // Watches every event of the running QApplication (made on its thread).
    DesktopApplication();
    ~DesktopApplication() override;

    void setInteractionEventsIgnored(bool ignored) override;
    bool interactionEventsIgnored() const { return ignored_.load(); }
    // Only the addresses the launcher says the desktop opens (a scheme it knows) are started.
    bool openURL(const std::string& url) override;
    void openURLWithCompletion(const std::string& url, std::function<void(bool)> completion) override;
    bool canOpenURL(const std::string& url) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::atomic<bool> ignored_;
};

// Makes a DesktopApplication the program's application object; returns it.
std::shared_ptr<DesktopApplication> installDesktopApplication();

// The sound player of the sound folder (empty: the one found beside the program or the sources),
// made on the first sound asked for while the "useSounds" setting is on.
void installInterfaceSounds(const std::filesystem::path& soundFolder = {});

}  // namespace app
