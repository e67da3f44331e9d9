// Access to the picture folder and the devices, on the small scale every caller compares with 3
// (authorised), and the alerts that say which access is missing. On this system nobody grants
// photo access: the picture folder is readable (3) or it is not (2, denied), and then the photo
// alert tells the user so; its "Settings" button opens the application's settings, where another
// folder can be chosen. Alerts are handed to a presenter the screens install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace library {

using AccessLevel = std::int32_t;
inline constexpr AccessLevel kAccessNotDetermined = 0;
inline constexpr AccessLevel kAccessRestricted = 1;
inline constexpr AccessLevel kAccessDenied = 2;
inline constexpr AccessLevel kAccessAuthorized = 3;

// The platform status mappings: photo library and capture device 1, 2, 3 pass, anything else is
// 0; location 1 and 2 pass, 3 (always) and 4 (when in use) are 3, anything else 0.
AccessLevel accessForPhotoStatus(std::int64_t status);
AccessLevel accessForMediaAccess(std::int64_t status);
AccessLevel accessForLocationStatus(std::int32_t status);

// The picture folder: 3 when it can be listed, else 2.
AccessLevel hasPhotoAccess(const std::filesystem::path& pictures);
bool hasLimitedPhotoAccess();
// Answers at once, on the caller's thread.
void requestPhotoAccess(const std::filesystem::path& pictures, const std::function<void(AccessLevel)>& callback);

struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;        // in index order
    std::function<void(int)> buttonPressed;  // the index of the pressed button
};
void setAlertPresenter(std::function<void(const Alert&)> presenter);
void presentAlert(const Alert& alert);
// How many alerts have been presented so far (a caller that reports a failure tells from it
// whether the failure's alert has already been shown).
std::uint64_t presentedAlertCount();
// What "Settings" opens (the application's settings screen).
void setOpenSettingsHandler(std::function<void()> handler);
void openSettings();

// The access alerts: with a dismiss callback "Dismiss" (0) and "Settings" (1), the latter opening
// the settings and then running the callback; without one only "Settings" (0).
void showNotAuthorizedPrompt(const std::string& title, const std::string& message,
                             const std::function<void()>& dismiss);
void showPhotoNotAuthorizedPrompt(const std::function<void()>& dismiss = nullptr);
void showCameraNotAuthorizedPrompt(const std::function<void()>& dismiss = nullptr);
void showCameraAndPhotoNotAuthorizedPrompt(const std::function<void()>& dismiss = nullptr);

}  // namespace library
