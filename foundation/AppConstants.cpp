/*
 * Answers questions about the device, its screen and the running application from two lazily
 * created, mutex-guarded globals: a set of device facts and an application object. Layout values
 * start at the application's window bounds, are normalised for tablet rotation, and then have bar
 * heights and insets taken off. Model tiers and version checks work on plain strings from the
 * facts, so they can run against any input. Touch-ignoring depth, remembered orientation and
 * animation speed live as atomics inside the application object, so they follow whichever object
 * is installed.
 */
#include "foundation/AppConstants.h"

#include <QGuiApplication>
#include <QScreen>

#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <mutex>

namespace foundation {

// ---- DeviceModel

bool DeviceModel::hasAXGPU() const {
    // A list of exclusions, so an unknown identifier such as "x86_64" passes. The later GPU tiers
    // start from this result and only remove models.
    return !(isTouch3() || isTouch4() || isTouch5() || isIPad1() || isIPad2() || isIPad3() || isIPad4() ||
             is3GS() || is4() || is4S() || is5());
}
bool DeviceModel::hasA8GPUOrHigher() const {
    // "iPhone6,1" passes hasAXGPU but stops here, which gives it a realtime framerate of 24
    // instead of 30.
    return hasAXGPU() && !is5S() && !isIPadAir();
}
bool DeviceModel::hasA9GPUOrHigher() const {
    return hasA8GPUOrHigher() && !is6() && !is6Plus() && !isTouch6() && !isIPadAir2();
}
bool DeviceModel::is4SOrHigher() const {
    // A chain separate from the GPU tiers: "iPhone5,1" passes this and is5OrHigher, yet fails
    // hasAXGPU.
    return !(is3GS() || is4() || isTouch3() || isTouch4() || isIPad1());
}
bool DeviceModel::is5OrHigher() const {
    return is4SOrHigher() && !is4S() && !isTouch5() && !isIPad2() && !isIPad3();
}

// ---- facts

DeviceFacts DeviceFacts::fromSystem() {
    // Whatever the system doesn't answer keeps its default: empty strings, zero memory. The pad,
    // wide colour and camera flags are not probed here and stay false until setFacts supplies
    // them.
    DeviceFacts facts;
    utsname name{};
    if (uname(&name) == 0) {
        facts.modelIdentifier = name.machine;
        facts.systemVersion = name.release;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        facts.physicalMemoryBytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return facts;
}

namespace {

std::mutex gFactsMutex;
std::optional<DeviceFacts> gFacts;
// Kept apart from the facts, so setFacts leaves it unchanged.
std::atomic<bool> gCameraConnection{false};

std::mutex gApplicationMutex;
std::shared_ptr<Application> gApplication;

}  // namespace

// Returns a copy, so a caller's snapshot stays consistent while another thread replaces the facts.
// If setFacts ran first, the system is not queried at all.
DeviceFacts DeviceUtility::facts() {
    std::lock_guard lock(gFactsMutex);
    if (!gFacts) gFacts = DeviceFacts::fromSystem();
    return *gFacts;
}

void DeviceUtility::setFacts(DeviceFacts facts) {
    std::lock_guard lock(gFactsMutex);
    gFacts = std::move(facts);
}

// ---- Application

Rect Application::mainWindowBounds() const {
    // The cast gives null both without an application and with a console-only one, so either case
    // falls through to the default rectangle.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen()) {
            QSize size = screen->size();
            return {0, 0, static_cast<double>(size.width()), static_cast<double>(size.height())};
        }
    }
    return {};
}

double Application::devicePixelRatio() const {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen()) return screen->devicePixelRatio();
    }
    return 1;
}

void ApplicationUtility::setApplication(std::shared_ptr<Application> application) {
    std::lock_guard lock(gApplicationMutex);
    gApplication = std::move(application);
}

Application& ApplicationUtility::application() {
    std::lock_guard lock(gApplicationMutex);
    if (!gApplication) gApplication = std::make_shared<Application>();
    return *gApplication;
}

void ApplicationUtility::beginIgnoringInteractionEvents() {
    Application& app = application();
    // fetch_add returns the depth before the increment, so only the outermost begin notifies the
    // application; nested ones just count.
    if (app.ignoringDepth_.fetch_add(1) == 0) app.setInteractionEventsIgnored(true);
}

void ApplicationUtility::endIgnoringInteractionEvents() {
    Application& app = application();
    int depth = app.ignoringDepth_.load();
    // A failed exchange reloads depth, and the loop stops at zero, so a surplus end changes
    // nothing and the count can't go negative.
    while (depth > 0 && !app.ignoringDepth_.compare_exchange_weak(depth, depth - 1)) {
    }
    // depth still holds the value before the decrement: 1 means the last open begin was just
    // closed, while 0 means there was none to close.
    if (depth == 1) app.setInteractionEventsIgnored(false);
}

bool ApplicationUtility::isIgnoringInteractionEvents() {
    return application().ignoringDepth_.load() > 0;
}

// ---- DeviceUtility

bool DeviceUtility::versionGreaterThanOrEqual(std::string_view system, std::string_view version) {
    // Walks both texts in step, and the first difference decides. "10.2" against "9.3" is true
    // because 10 has more digits than 9, where plain text order would say the opposite.
    std::size_t i = 0, j = 0;
    while (i < system.size() && j < version.size()) {
        const bool di = std::isdigit(static_cast<unsigned char>(system[i])) != 0;
        const bool dj = std::isdigit(static_cast<unsigned char>(version[j])) != 0;
        if (di && dj) {
            // Compare the digit runs as numbers: skip leading zeros, then length, then digits.
            std::size_t ei = i, ej = j;
            while (ei < system.size() && std::isdigit(static_cast<unsigned char>(system[ei]))) ++ei;
            while (ej < version.size() && std::isdigit(static_cast<unsigned char>(version[ej]))) ++ej;
            std::string_view a = system.substr(i, ei - i), b = version.substr(j, ej - j);
            while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
            while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
            // Comparing lengths and then text avoids converting to integers, so a digit run of any
            // length can't overflow.
            if (a.size() != b.size()) return a.size() > b.size();
            if (a != b) return a > b;
            i = ei;
            j = ej;
        } else {
            if (system[i] != version[j]) return system[i] > version[j];
            ++i;
            ++j;
        }
    }
    // "8.0" satisfies "8", but "8" does not satisfy "8.0", because the requested text still has
    // characters left.
    return j >= version.size();  // equal so far: the longer text is the greater
}

bool DeviceUtility::iOSVersionGreaterThanOrEqualTo(std::string_view version) {
    return versionGreaterThanOrEqual(facts().systemVersion, version);
}

std::uint32_t DeviceUtility::memorySizeForBytes(std::uint64_t bytes) {
    // Counts units of 2^27 bytes. For example 2000000000 bytes is about 14.9 units, which rounds
    // to 15 and gives 15 * 128 = 1920.
    const double units = static_cast<double>(bytes) * std::ldexp(1.0, -27);
    const float rounded = std::round(static_cast<float>(units));  // halves away from zero
    // Clamp in float before the conversion: 2^32 MB is far beyond any machine.
    const float clamped = std::fmin(rounded, 33554431.0f);
    return static_cast<std::uint32_t>(clamped) * 128u;
}

bool DeviceUtility::hasCameraConnection() {
    return gCameraConnection.load();
}
void DeviceUtility::setHasCameraConnection(bool connected) {
    gCameraConnection = connected;
}

bool DeviceUtility::hasSafeAreaInsetDisplay() {
    EdgeInsets insets = safeAreaInsets();
    return insets.top != 0 || insets.left != 0 || insets.bottom != 0 || insets.right != 0;
}

namespace {
// Taking the larger side makes the size classes independent of rotation. They test for exact
// equality, so a window of any other size belongs to no class.
double longSide() {
    Rect bounds = AppConstants::nativeScreenBounds();
    return std::fmax(bounds.width, bounds.height);
}
}  // namespace

bool DeviceUtility::has3Point5InchDisplay() {
    return longSide() == 480;
}
bool DeviceUtility::has4InchDisplay() {
    return longSide() == 568;
}
bool DeviceUtility::has4Point7InchDisplay() {
    return longSide() == 667;
}
bool DeviceUtility::has5Point5InchDisplay() {
    return longSide() == 736;
}
bool DeviceUtility::has5Point8InchDisplay() {
    return longSide() == 812;
}
bool DeviceUtility::has6Point1InchDisplay() {
    // A long side of 896 points fits two classes, so pixels decide: scale 2 gives 1792 here, scale
    // 3 gives 2688 for the next one.
    return AppConstants::screenScale() * longSide() == 1792;
}
bool DeviceUtility::has6Point5InchDisplay() {
    return AppConstants::screenScale() * longSide() == 2688;
}
bool DeviceUtility::has9Point7InchDisplay() {
    return longSide() == 1024;
}
bool DeviceUtility::has10Point5InchDisplay() {
    return longSide() == 1112;
}
bool DeviceUtility::has12Point9InchDisplay() {
    return longSide() == 1366;
}

// ---- AppConstants

double AppConstants::screenScale() {
    return ApplicationUtility::application().devicePixelRatio();
}

double AppConstants::defaultNavigationBarHeight() {
    // The top inset is part of the height, so everything that subtracts this bar also clears the
    // inset.
    return static_cast<float>(DeviceUtility::facts().navigationBarHeight) +
           defaultExtendedNavigationBarHeightOffset();
}

Size AppConstants::maximumHighResolutionSizeForImageSize(Size size, double budgetSide) {
    const double w = size.width, h = size.height;
    const double r = 1.0 / (w * h);
    // Scaling both sides by budgetSide / sqrt(w * h) makes the area budgetSide squared. For 4000 x
    // 3000 and a budget of 4500, s is about 1.299 and the result is 5196 x 3897. Adding 0.5 before
    // the floor rounds to the nearest whole pixel.
    const float s = static_cast<float>(budgetSide * static_cast<double>(std::sqrt(static_cast<float>(r))));
    return {std::floor(static_cast<double>(static_cast<float>(s * w + 0.5))),
            std::floor(static_cast<double>(static_cast<float>(s * h + 0.5)))};
}

std::optional<std::string> AppConstants::videoAssetExportDefaultPreset(double naturalWidth,
                                                                       double naturalHeight) {
    // Only the area counts, not the sides: 2000 x 1000 is wider than 1920 but gets no preset, and
    // neither does exactly 1920 x 1080.
    if (naturalWidth * naturalHeight > 2073600.0) return std::string("1920x1080");
    return std::nullopt;
}

bool AppConstants::cameraViewIsTransparent() {
    return DeviceUtility::has3Point5InchDisplay() || DeviceUtility::isIPad();
}

Rect AppConstants::defaultCameraViewFrame() {
    if (cameraViewIsTransparent()) {
        Rect bounds = screenBounds();
        // The frame keeps the full screen size and moves up by the bar height, so that it starts
        // behind the navigation bar.
        return {0, -defaultNavigationBarHeight(), bounds.width, bounds.height};
    }
    return defaultAlbumViewFrame();
}

Rect AppConstants::defaultAlbumViewFrame() {
    Rect bounds = screenBoundsWithNavigationBar();
    // With a 375 x 667 screen, a 44 point bar and no top inset, the height is 667 - 44 - 98 = 525.
    return {0, 0, bounds.width, bounds.height - defaultToolbarHeight()};
}

Rect AppConstants::screenBoundsWithNavigationBar() {
    Rect bounds = screenBounds();
    bounds.height -= defaultNavigationBarHeight();
    return bounds;
}

Rect AppConstants::screenBounds() {
    Rect bounds = nativeScreenBounds();
    // nativeScreenBounds is always upright for a pad, so landscape needs this swap. A 1024 x 768
    // window on version 8.0 or later becomes 768 x 1024 there and 1024 x 768 again here.
    if (DeviceUtility::isIPad() && interfaceOrientationIsLandscape()) std::swap(bounds.width, bounds.height);
    return bounds;
}

Rect AppConstants::nativeScreenBounds() {
    Rect bounds = ApplicationUtility::application().mainWindowBounds();
    // Undoes the rotation already present in the window bounds, so that the display size classes
    // and screenBounds start from the same upright rectangle.
    if (screenBoundsInterfaceOriented()) std::swap(bounds.width, bounds.height);
    return bounds;
}

bool AppConstants::screenBoundsInterfaceOriented() {
    return DeviceUtility::isIPad() && interfaceOrientationIsLandscape() &&
           DeviceUtility::iOSVersionGreaterThanOrEqualTo("8.0");
}

bool AppConstants::interfaceOrientationIsLandscape() {
    const int o = ApplicationUtility::statusBarOrientation();
    return o == 3 || o == 4;
}

int AppConstants::nextRememberedOrientation(int remembered, int o) {
    // These readings give no usable interface orientation, so the last real one is kept: 3
    // followed by 5 stays 3. With nothing remembered yet the result is 1, so 0 is never returned
    // for them.
    const bool notReal = o == 0 || o == 5 || o == 6;
    if (remembered == 0) return notReal ? 1 : o;
    return notReal ? remembered : o;
}

int AppConstants::orientation() {
    // Stores the fresh reading first, so the value returned already reflects it.
    setOrientation(ApplicationUtility::application().deviceOrientation());
    return rememberedOrientation();
}

void AppConstants::setOrientation(int deviceOrientation) {
    std::atomic<int>& remembered = ApplicationUtility::application().rememberedOrientation_;
    int now = remembered.load();
    // On failure the exchange reloads now, and the next value is worked out again from it, so a
    // concurrent update is not overwritten by a stale result.
    while (!remembered.compare_exchange_weak(now, nextRememberedOrientation(now, deviceOrientation))) {
    }
}

int AppConstants::rememberedOrientation() {
    return ApplicationUtility::application().rememberedOrientation_.load();
}

// Radians; orientation 1 and any unlisted value give no rotation.
double AppConstants::angleForOrientation(int interfaceOrientation) {
    switch (interfaceOrientation) {
        case 2:
            return M_PI;
        case 3:
            return M_PI / 2;
        case 4:
            return -M_PI / 2;
        default:
            return 0;
    }
}

double AppConstants::appAnimationSpeed() {
    return ApplicationUtility::application().animationSpeed_.load();
}
void AppConstants::setAppAnimationSpeed(double speed) {
    ApplicationUtility::application().animationSpeed_ = speed;
}

}  // namespace foundation
