// The program's window as it starts: the desktop services the screens use (the application
// object, the interface sounds, the camera, the motion sensors and volume keys, the location
// service), then the main window with the root screen and its edit screen, the share roads' saver
// over the photo library and the desktop's folder chooser, the window's keys, and the start with
// the launch requests. main() makes it; so do the tests that travel the app as a user does.
#pragma once

#include "app/LaunchRequests.h"

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <vector>

class QApplication;

namespace library {
class AssetSaver;
class PhotoLibrary;
}  // namespace library
namespace styles {
class ProgramWarmer;
}

namespace app {

class DesktopApplication;
class MoxelAppSettings;
class MoxelEditViewController;
class MoxelViewController;
class SingleInstance;

// Installs what the screens reach through process-wide services: the application object that
// holds input back while asked, the interface sounds (from `soundFolder`; empty: beside the
// program or the sources), the desktop's camera (the stand-in without one, or with
// QUILLORA_CAMERA=stand-in; QUILLORA_CAMERA_VIDEO=FILE shows that video instead of its pattern),
// motion sensors, volume keys and the location service, geotagging while the setting is on.
std::shared_ptr<DesktopApplication> installDesktopServices(QApplication& application, MoxelAppSettings& settings,
                                                           const std::filesystem::path& soundFolder);

class ApplicationWindow {
public:
    // Makes, shows and starts the window: the launch screen, then what `requests` ask for (this
    // start's, made at `started`: bootClockNanoseconds at the program's entry). Later
    // starts' requests arrive through `instance` (none: no later starts). Every look's programs
    // are warmed in the background into `*warmer` once the first picture has been drawn, or five
    // seconds after the start without one (null: no warm-up).
    ApplicationWindow(MoxelAppSettings& settings, const std::vector<LaunchRequest>& requests, quint64 started,
                      SingleInstance* instance, std::unique_ptr<styles::ProgramWarmer>* warmer);
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    QMainWindow& window() { return window_; }
    MoxelViewController& root() const { return *root_; }
    MoxelEditViewController& edit() const { return *edit_; }

private:
    QMainWindow window_;
    MoxelViewController* root_ = nullptr;
    MoxelEditViewController* edit_ = nullptr;
    // Made on the first share; they go before the screens (the saver may save into the library
    // screen's library).
    std::unique_ptr<library::PhotoLibrary> photoLibrary_;
    std::unique_ptr<library::AssetSaver> saver_;
};

}  // namespace app
