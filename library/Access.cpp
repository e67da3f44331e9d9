#include "library/Access.h"

#include <mutex>

#include "foundation/LogUtility.h"

namespace library {

namespace {

struct Hooks {
    std::mutex mutex;
    std::function<void(const Alert&)> presenter;
    std::function<void()> settings;
    std::uint64_t presented = 0;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

}  // namespace

AccessLevel accessForPhotoStatus(std::int64_t status) {
    return status >= 1 && status <= 3 ? static_cast<AccessLevel>(status) : kAccessNotDetermined;
}

AccessLevel accessForMediaAccess(std::int64_t status) { return accessForPhotoStatus(status); }

AccessLevel accessForLocationStatus(std::int32_t status) {
    if (status == 1 || status == 2) return status;
    if (status == 3 || status == 4) return kAccessAuthorized;
    return kAccessNotDetermined;
}

AccessLevel hasPhotoAccess(const std::filesystem::path& pictures) {
    std::error_code ec;
    std::filesystem::directory_iterator it(pictures, ec);
    return ec ? kAccessDenied : kAccessAuthorized;
}

bool hasLimitedPhotoAccess() { return false; }

void requestPhotoAccess(const std::filesystem::path& pictures, const std::function<void(AccessLevel)>& callback) {
    if (callback) callback(hasPhotoAccess(pictures));
}

void setAlertPresenter(std::function<void(const Alert&)> presenter) {
    std::lock_guard lock(hooks().mutex);
    hooks().presenter = std::move(presenter);
}

void presentAlert(const Alert& alert) {
    std::function<void(const Alert&)> presenter;
    {
        std::lock_guard lock(hooks().mutex);
        presenter = hooks().presenter;
        ++hooks().presented;
    }
    if (presenter) presenter(alert);
}

std::uint64_t presentedAlertCount() {
    std::lock_guard lock(hooks().mutex);
    return hooks().presented;
}

void setOpenSettingsHandler(std::function<void()> handler) {
    std::lock_guard lock(hooks().mutex);
    hooks().settings = std::move(handler);
}

void openSettings() {
    std::function<void()> handler;
    {
        std::lock_guard lock(hooks().mutex);
        handler = hooks().settings;
    }
    if (handler) handler();
}

void showNotAuthorizedPrompt(const std::string& title, const std::string& message, const std::function<void()>& dismiss) {
    Alert alert;
    alert.title = foundation::localized(title);
    alert.message = foundation::localized(message);
    if (dismiss) alert.buttons.push_back(foundation::localized("Dismiss"));
    alert.buttons.push_back(foundation::localized("Settings"));
    alert.buttonPressed = [dismiss](int index) {
        if (dismiss) {
            if (index == 1) openSettings();
            dismiss();
        } else if (index == 0) {
            openSettings();
        }
    };
    presentAlert(alert);
}

void showPhotoNotAuthorizedPrompt(const std::function<void()>& dismiss) {
    showNotAuthorizedPrompt("Photos Access Required",
                            "To process existing photos, the app needs permission to access your photos. Tap "
                            "Settings, then toggle on Photos to enable access.",
                            dismiss);
}

void showCameraNotAuthorizedPrompt(const std::function<void()>& dismiss) {
    showNotAuthorizedPrompt("Camera Access Required",
                            "To take photos, the app needs permission to access your camera. Tap Settings, then "
                            "toggle on Camera to enable access.",
                            dismiss);
}

void showCameraAndPhotoNotAuthorizedPrompt(const std::function<void()>& dismiss) {
    showNotAuthorizedPrompt("Camera and Photos Access Required",
                            "To take photos and process existing ones, the app needs permission to access your "
                            "camera and photos. Tap Settings, then toggle on Camera and Photos to enable access.",
                            dismiss);
}

}  // namespace library
