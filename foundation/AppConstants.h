// App constants and device facts: AppConstants (compiled-in, device-dependent sizes, limits and
// rates), DeviceUtility (facts about this machine) and ApplicationUtility (what the application
// object answers). On Linux the model identifier is uname's machine field, memory comes from
// sysconf, and the "screen" is the app's main window with its device pixel ratio, handed in by the
// app through ApplicationUtility. The identifier rules are kept in DeviceModel so they can be
// checked against any identifier.
#pragma once

#include "foundation/Geometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Rules over one hardware model identifier ("iPhone9,3", "x86_64"...). An identifier no rule
// recognises passes every tier.
class DeviceModel {
public:
    explicit DeviceModel(std::string identifier) : id_(std::move(identifier)) {}
    const std::string& identifier() const { return id_; }
    bool hasPrefix(std::string_view prefix) const { return std::string_view(id_).starts_with(prefix); }

    bool is3GS() const { return hasPrefix("iPhone2,"); }
    bool is4() const { return hasPrefix("iPhone3,"); }
    bool is4S() const { return hasPrefix("iPhone4,"); }
    bool is5() const { return hasPrefix("iPhone5,"); }
    bool is5S() const { return hasPrefix("iPhone6,"); }
    bool is6() const { return hasPrefix("iPhone7,2"); }
    bool is6Plus() const { return hasPrefix("iPhone7,1"); }
    bool is6S() const { return hasPrefix("iPhone8,1"); }
    bool is6SPlus() const { return hasPrefix("iPhone8,2"); }
    bool isSE() const { return hasPrefix("iPhone8,4"); }
    bool is7() const { return hasPrefix("iPhone9,1") || hasPrefix("iPhone9,3"); }
    bool is7Plus() const { return hasPrefix("iPhone9,2") || hasPrefix("iPhone9,4"); }
    bool is15() const { return hasPrefix("iPhone15,4"); }
    bool is15Plus() const { return hasPrefix("iPhone15,5"); }
    bool is15Pro() const { return hasPrefix("iPhone16,1"); }
    bool is15ProMax() const { return hasPrefix("iPhone16,2"); }
    bool isTouch3() const { return hasPrefix("iPod3,"); }
    bool isTouch4() const { return hasPrefix("iPod4,"); }
    bool isTouch5() const { return hasPrefix("iPod5,"); }
    bool isTouch6() const { return hasPrefix("iPod7,"); }  // the sixth generation reports 7
    bool isIPad1() const { return hasPrefix("iPad1,"); }
    bool isIPad2() const { return hasPrefix("iPad2,"); }
    bool isIPad3() const { return hasPrefix("iPad3,1") || hasPrefix("iPad3,2") || hasPrefix("iPad3,3"); }
    bool isIPad4() const { return hasPrefix("iPad3,") && !isIPad3(); }
    bool isIPadAir() const { return hasPrefix("iPad4,"); }
    bool isIPadAir2() const { return hasPrefix("iPad5,"); }
    bool isIPadPro() const { return hasPrefix("iPad6,"); }
    bool isIPadPro2() const { return hasPrefix("iPad7,"); }

    bool hasAXGPU() const;
    bool hasA8GPUOrHigher() const;
    bool hasA9GPUOrHigher() const;
    bool is4SOrHigher() const;
    bool is5OrHigher() const;

private:
    std::string id_;
};

// Everything DeviceUtility reads from the machine, filled once from Linux and replaceable (the app
// after its window exists; tests with invented devices).
struct DeviceFacts {
    std::string modelIdentifier;  // uname machine field
    std::string systemVersion;    // uname release field
    std::uint64_t physicalMemoryBytes = 0;
    bool isPad = false;
    bool wideColor = false;
    bool hasCamera = false;
    double navigationBarHeight = 44;  // a standard navigation bar's height, points

    static DeviceFacts fromSystem();
};

// The application object's answers. The app implements it over its windows; the default has no
// window: primary-screen size when a GUI application exists, no insets, portrait.
class Application {
public:
    virtual ~Application() = default;
    // The main window's bounds in points, and points-to-pixels (the window's device pixel ratio).
    virtual Rect mainWindowBounds() const;
    virtual double devicePixelRatio() const;
    virtual EdgeInsets safeAreaInsets() const { return {}; }
    virtual int statusBarOrientation() const { return 1; }
    virtual int deviceOrientation() const { return 1; }
    virtual void setInteractionEventsIgnored(bool ignored) {}
    virtual void setIdleTimerDisabled(bool disabled) {}
    virtual bool openURL(const std::string& url) { return false; }
    // Opens the address and tells `completion` whether it was opened: where the opener is a
    // program of its own, once that has ended (on the main thread, later). The default tells at
    // once what openURL answers.
    virtual void openURLWithCompletion(const std::string& url, std::function<void(bool)> completion) {
        const bool opened = openURL(url);
        if (completion) completion(opened);
    }
    virtual bool canOpenURL(const std::string& url) { return false; }

private:
    friend struct ApplicationUtility;
    friend struct AppConstants;
    // What the application keeps while it runs (read from any thread): how deeply touches are
    // ignored, the interface orientation it remembers and the speed of its animations.
    std::atomic<int> ignoringDepth_{0};
    std::atomic<int> rememberedOrientation_{0};
    std::atomic<double> animationSpeed_{0};
};

struct ApplicationUtility {
    // Installs the app's implementation (null: the default one).
    static void setApplication(std::shared_ptr<Application> application);
    static Application& application();

    static EdgeInsets safeAreaInsets() { return application().safeAreaInsets(); }
    static int statusBarOrientation() { return application().statusBarOrientation(); }
    // Nested: touch delivery resumes when every begin has had its end.
    static void beginIgnoringInteractionEvents();
    static void endIgnoringInteractionEvents();
    static bool isIgnoringInteractionEvents();
    static void setIdleTimerDisabled(bool disabled) { application().setIdleTimerDisabled(disabled); }
    static bool openURL(const std::string& url) { return application().openURL(url); }
    static void openURLWithCompletion(const std::string& url, std::function<void(bool)> completion) {
        application().openURLWithCompletion(url, std::move(completion));
    }
    static bool canOpenURL(const std::string& url) { return application().canOpenURL(url); }
};

// A begin of ignoring interaction held by its owner: ended once, by end() or when it goes (so a
// pause handed to a wait that is dropped unrun never holds touches back).
class InteractionPause {
public:
    InteractionPause() { ApplicationUtility::beginIgnoringInteractionEvents(); }
    ~InteractionPause() { end(); }
    InteractionPause(const InteractionPause&) = delete;
    InteractionPause& operator=(const InteractionPause&) = delete;
    void end() {
        if (paused_) {
            paused_ = false;
            ApplicationUtility::endIgnoringInteractionEvents();
        }
    }

private:
    bool paused_ = true;
};

struct DeviceUtility {
    static DeviceFacts facts();
    static void setFacts(DeviceFacts facts);
    static DeviceModel model() { return DeviceModel(facts().modelIdentifier); }

    static bool osVersionHasPrefix(std::string_view prefix) { return model().hasPrefix(prefix); }
    // The system version compared with `version`, runs of digits as numbers: equal or greater.
    static bool iOSVersionGreaterThanOrEqualTo(std::string_view version);
    static bool versionGreaterThanOrEqual(std::string_view system, std::string_view version);

    // Physical memory in MB, a multiple of 128: 2^-27 of the bytes, rounded half away from zero.
    static std::uint32_t memorySizeForBytes(std::uint64_t bytes);
    static std::uint32_t memorySize() { return memorySizeForBytes(facts().physicalMemoryBytes); }
    static bool hasLowMemory(std::uint32_t megabytes) { return megabytes < 257; }
    static bool hasHighMemory(std::uint32_t megabytes) { return megabytes > 1023; }
    static bool hasLowMemory() { return hasLowMemory(memorySize()); }
    static bool hasHighMemory() { return hasHighMemory(memorySize()); }

    static bool hasCamera() { return facts().hasCamera; }
    static bool hasCameraConnection();
    static void setHasCameraConnection(bool connected);
    static EdgeInsets safeAreaInsets() { return ApplicationUtility::safeAreaInsets(); }
    static bool hasSafeAreaInsetDisplay();
    static bool supportsWideColor() { return facts().wideColor; }
    static bool isIPad() { return facts().isPad; }

    // Display size classes from the longer side L of the native screen bounds (points).
    static bool has3Point5InchDisplay();
    static bool has4InchDisplay();
    static bool has4Point7InchDisplay();
    static bool has5Point5InchDisplay();
    static bool has5Point8InchDisplay();
    static bool has6Point1InchDisplay();
    static bool has6Point5InchDisplay();
    static bool has9Point7InchDisplay();
    static bool has10Point5InchDisplay();
    static bool has12Point9InchDisplay();
};

struct AppConstants {
    static double screenScale();
    static double defaultContentScale() { return screenScale(); }
    static double defaultNavigationBarHeight();
    static double defaultExtendedNavigationBarHeightOffset() { return DeviceUtility::safeAreaInsets().top; }
    static double defaultTopSafeAreaInsetHeight() { return DeviceUtility::safeAreaInsets().top; }
    static double defaultBottomSafeAreaInsetHeight() { return DeviceUtility::safeAreaInsets().bottom; }
    static double defaultToolbarHeight() { return 98; }
    static float contentPreviewSize() { return 1280; }

    // The side of the square pixel budget of full-resolution work.
    static double maximumHighResolutionImageSize(bool highMemory) { return highMemory ? 5500 : 4500; }
    static double maximumHighResolutionImageSize() {
        return maximumHighResolutionImageSize(DeviceUtility::hasHighMemory());
    }
    // The size of the same aspect ratio whose area is the budget's square (scales up as well).
    static Size maximumHighResolutionSizeForImageSize(Size size, double budgetSide);
    static Size maximumHighResolutionSizeForImageSize(Size size) {
        return maximumHighResolutionSizeForImageSize(size, maximumHighResolutionImageSize());
    }
    // The transcoding preset for a video track of that natural size: "1920x1080" above 1920 x 1080
    // pixels, none otherwise.
    static std::optional<std::string> videoAssetExportDefaultPreset(double naturalWidth,
                                                                    double naturalHeight);

    static bool useTransparentCamera() { return cameraViewIsTransparent(); }
    static bool cameraViewIsTransparent();
    static bool useSideCameraButtonFrame() { return DeviceUtility::isIPad(); }
    static Rect defaultCameraViewFrame();
    static Rect defaultAlbumViewFrame();
    static Rect screenBoundsWithNavigationBar();
    static Rect screenBounds();
    static Rect nativeScreenBounds();
    static bool screenBoundsInterfaceOriented();
    static bool interfaceOrientationIsLandscape();

    static double defaultRealtimeFramerate(const DeviceModel& model) {
        return model.hasA8GPUOrHigher() ? 30 : 24;
    }
    static double defaultRealtimeFramerate() { return defaultRealtimeFramerate(DeviceUtility::model()); }
    static double defaultNonRealtimeUpdateRate(const DeviceModel& model) {
        return model.hasAXGPU() ? static_cast<double>(0.05f) : static_cast<double>(0.1f);
    }
    static double defaultNonRealtimeUpdateRate() {
        return defaultNonRealtimeUpdateRate(DeviceUtility::model());
    }
    static bool useImageCaptureLowMemoryEnhancements() { return DeviceUtility::model().is4S(); }
    static bool useImageCaptureJPEG() { return DeviceUtility::model().is4S(); }
    static bool useOutputMemoryMapping() { return DeviceUtility::model().is4S(); }
    static bool useInputMemoryMapping() { return DeviceUtility::model().is4S(); }
    static bool useVideoCapture() { return DeviceUtility::model().hasA9GPUOrHigher(); }
    static bool usePhotoCollectionVideo() { return false; }
    static bool usePhotoCollectionLivePhotos() { return false; }

    // The remembered device orientation: reads the device's orientation and remembers it.
    static int orientation();
    static void setOrientation(int deviceOrientation);
    static int rememberedOrientation();
    // The remembered orientation after reading `o`, starting from `remembered` (pure form).
    static int nextRememberedOrientation(int remembered, int o);
    static double angleForOrientation(int interfaceOrientation);

    static double appAnimationSpeed();
    static void setAppAnimationSpeed(double speed);
};

}  // namespace foundation
