#include "platform/gl/Context.h"

#include "platform/files/RegularFile.h"
#include "platform/gl/DisplayTurn.h"
#include "platform/gl/DrawGate.h"
#include "platform/gl/GL.h"
#include "platform/gl/ProgramCacheCheck.h"
#include "platform/gl/RasteriserThreads.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

void DrawableLayer::setSize(int width, int height) {
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
}

int DrawableLayer::width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int DrawableLayer::height() const {
    std::lock_guard lock(mutex_);
    return height_;
}

void DrawableLayer::setConsumer(Consumer consumer) {
    std::lock_guard lock(mutex_);
    consumer_ = std::move(consumer);
}

PresentedFrame DrawableLayer::lastFrame() const {
    std::lock_guard lock(mutex_);
    return last_;
}

int DrawableLayer::presentCount() const {
    std::lock_guard lock(mutex_);
    return presents_;
}

void DrawableLayer::deliver(PresentedFrame frame) {
    Consumer consumer;
    {
        std::lock_guard lock(mutex_);
        last_ = std::move(frame);
        ++presents_;
        consumer = consumer_;
    }
    if (consumer) consumer(lastFrame());
}

namespace {

struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool ok = false;
};

// Mesa keeps the programs it compiled (and the rasteriser's machine code for them) on disk, so a
// program compiled once is only read back later. The cache goes into the application's own cache
// folder rather than Mesa's shared one, unless the user chose a folder or turned the cache off.
// This runs before EGL is initialised, which is when Mesa reads the setting.
// Makes the folder and whatever of its parents is missing, each for the user alone (a fresh
// account has no cache folder yet, wherever XDG_CACHE_HOME points).
void makeFolderWithParents(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        ::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos) return;
    }
}

bool cacheTurnedOffByEnvironment() {
    if (const char* disabled = std::getenv("MESA_SHADER_CACHE_DISABLE")) {
        const std::string value = disabled;
        if (value == "true" || value == "1" || value == "yes") return true;
    }
    return false;
}

// Mesa keeps an index of its cache entries in the file "index" of its folder, mapped into memory
// and written through the mapping: 8 bytes of the cache's size, then 2^16 keys of 20 bytes
// (1,310,728 bytes, as Mesa 22.3 makes it). Mesa only sets its length, so the file has holes, and
// a page the disk cannot back when it is first touched ends the process with SIGBUS.
constexpr off_t kMesaIndexBytes = 8 + (off_t{1} << 16) * 20;
// Room the cache's entries need beyond the index: the cache of a process that drew the listed
// looks' programs came to 5.3 MB (its entries 2.4 KB on average, 28 KB at the most), so a folder
// with less free than this is taken as full.
constexpr unsigned long long kRoomForEntries = 8ull << 20;
// What the probe writes: more than the largest entry seen.
constexpr std::size_t kProbeBytes = 64 * 1024;

std::string errorText(int error) {
    return std::strerror(error);
}

// A file to probe `folder` with that no end of the process can leave behind: one with no name
// where the file system makes them, else one named and removed at once. -1 with errno set when
// none can be made.
int unnamedProbeFile(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string probe = folder + "/probe-XXXXXX";
    const int named = ::mkostemp(probe.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(probe.c_str());
    return named;
}

// Why `folder` cannot take a file of the largest entry's size now (a probe written and let go), or
// nothing when it can.
std::string probeWriteProblem(const std::string& folder) {
    const int probeFd = unnamedProbeFile(folder);
    if (probeFd < 0) return "cannot write in " + folder + ": " + errorText(errno);
    const std::string bytes(kProbeBytes, '\0');
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(probeFd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(probeFd);
    if (error != 0) return "cannot write in " + folder + ": " + errorText(error);
    return {};
}

// Why Mesa's cache folder `folder` (its "mesa_shader_cache") cannot take the cache, or nothing when
// it can. Its index is left at its full length with every block allocated, so that whatever the
// disk holds later, a write through the mapping finds its page.
std::string cacheFolderProblem(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make " + folder + ": " + errorText(errno);
    // A link in the folder's place (the user's, to keep the cache on another disk) is followed
    // where it leads to a folder of the user's, which is checked as the cache; the driver would
    // write through any other into what is not the user's to fill or to have emptied.
    struct stat link {};
    struct stat target {};
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        (::stat(folder.c_str(), &target) != 0 || !S_ISDIR(target.st_mode) || target.st_uid != ::geteuid()))
        return folder + " is a link to what is not a folder of this user's";
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0)
        return "cannot read the free space of " + folder + ": " + errorText(errno);
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    if (free < kRoomForEntries)
        return "only " + std::to_string(free / 1024) + " KB free in " + folder + ", " +
               std::to_string(kRoomForEntries / 1024) + " KB needed";
    const std::string index = folder + "/index";
    // A pipe in the index's place would hold this open for ever, a folder take no mapping: what is
    // no file there is made anew.
    platform::replaceNotRegular(index, "the program cache's index");
    platform::RegularFile file = platform::RegularFile::open(index, O_RDWR | O_CREAT, 0600);
    if (!file.isOpen())
        return "cannot write " + index + ": " +
               (file.notRegular() ? "not a regular file (" + file.problem() + ")" : errorText(file.error()));
    // A longer index is cut to its length by Mesa, which leaves no hole.
    const int error = file.size() <= kMesaIndexBytes ? ::posix_fallocate(file.fd(), 0, kMesaIndexBytes) : 0;
    if (error != 0) return "cannot allocate " + index + ": " + errorText(error);
    return probeWriteProblem(folder);
}

// The application's own cache folder (the one Mesa's "mesa_shader_cache" is in) when the cache is
// on there, not in a folder the user named; empty otherwise. Set once, with the cache.
std::string& ownCacheFolder() {
    static std::string folder;
    return folder;
}

// Before the driver reads any entry of the application's own cache: the damaged ones go, so the
// driver makes them once more and keeps them, and with them the marks of the looks warm, so the
// warm-ups make what else went. Said once, at the start that found them; a folder the user named
// is left as it is.
void removeDamagedEntries(const std::string& folder) {
    const std::string cache = folder + "/mesa_shader_cache";
    const ProgramCacheCheck check = removeDamagedProgramCacheEntries(cache, cache + "/" + kCheckedProgramsRecordName);
    if (check.damaged == 0) return;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(folder) / kWarmLooksFolderName, error);
    std::fprintf(stderr,
                 "quillora: %d of the %d compiled programs kept in %s/mesa_shader_cache were damaged (cut short, "
                 "empty, garbled or no file); they were removed and are made again\n",
                 check.damaged, check.entries, folder.c_str());
}

void keepShaderCacheInApplicationFolder() {
    if (cacheTurnedOffByEnvironment()) return;
    std::string folder;
    bool chosen = false;  // the user's folder, kept as named
    if (const char* user = std::getenv("MESA_SHADER_CACHE_DIR"); user != nullptr && user[0] != '\0') {
        folder = user;
        chosen = true;
    } else if (const char* old = std::getenv("MESA_GLSL_CACHE_DIR"); old != nullptr && old[0] != '\0') {
        folder = old;
        chosen = true;
    } else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        folder = std::string(xdg) + "/quillora";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.cache/quillora";
    } else {
        return;
    }
    makeFolderWithParents(folder);
    struct stat st {};
    std::string problem;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        problem = "cannot make " + folder;
    else
        problem = cacheFolderProblem(folder + "/mesa_shader_cache");  // where Mesa keeps it inside
    if (!problem.empty()) {
        // Said once: the warm-up processes started later inherit the cache turned off.
        std::fprintf(stderr, "quillora: compiled programs are not kept on disk (%s)\n", problem.c_str());
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        return;
    }
    if (!chosen) {
        ::setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 0);
        ownCacheFolder() = folder;
        removeDamagedEntries(folder);
    }
}

// The cache is set up once, before EGL is initialised (which is when Mesa reads the setting), and
// before anyone asks whether it is on.
void setUpProgramCacheOnce() {
    static std::once_flag once;
    std::call_once(once, keepShaderCacheInApplicationFolder);
}

enum class DriverChoice { Default, Software, Hardware };

DriverChoice driverChoice() {
    const char* value = std::getenv("QUILLORA_GL");
    if (value == nullptr) return DriverChoice::Default;
    const std::string choice = value;
    if (choice == "software") return DriverChoice::Software;
    if (choice == "hardware") return DriverChoice::Hardware;
    return DriverChoice::Default;
}

bool initialize(Display& r, const char* what) {
    EGLint major = 0, minor = 0;
    if (!eglInitialize(r.display, &major, &minor)) {
        std::fprintf(stderr, "EGL: eglInitialize (%s) failed: 0x%x\n", what, eglGetError());
        r.display = EGL_NO_DISPLAY;
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(r.display, attributes, &r.config, 1, &count) || count < 1)
        r.config = nullptr;  // EGL_KHR_no_config_context: a context without a config
    r.ok = true;
    return true;
}

// Mesa's software renderer as an EGL device of its own (EGL_MESA_device_software), on llvmpipe
// whatever driver the environment asked Mesa for: Mesa reads these variables when a display is
// initialised, so this works after another display was opened on another driver too.
Display softwareDisplay() {
    Display r;
    ::unsetenv("MESA_LOADER_DRIVER_OVERRIDE");
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (queryDevices == nullptr || queryDeviceString == nullptr || getPlatformDisplay == nullptr) return r;
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count)) return r;
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = queryDeviceString(devices[i], EGL_EXTENSIONS);
        if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_device_software") == nullptr) continue;
        r.display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (r.display != EGL_NO_DISPLAY && initialize(r, "software device")) return r;
    }
    std::fprintf(stderr, "EGL: no software renderer device\n");
    return r;
}

Display surfacelessDisplay() {
    Display r;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        r.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (r.display == EGL_NO_DISPLAY) {
        std::fprintf(stderr, "EGL: no surfaceless display (is Mesa's EGL installed?)\n");
        return r;
    }
    initialize(r, "surfaceless");
    return r;
}

struct Displays {
    std::mutex mutex;
    Display chosen;       // what new contexts are made on
    Display software;     // llvmpipe, once a fall-back or QUILLORA_GL=software opened it
    bool started = false;
    bool softwareChosen = false;
    std::string renderer;  // "RENDERER, VERSION" of the first context made current
};

Displays& displays() {
    static Displays d;
    return d;
}

// The contexts of this process alive now (made and not yet destroyed), on any thread.
std::atomic<int> gContextsAlive{0};

// The driver starts its threads (the rasteriser's, its compute pool's, the program cache's writer)
// with the first context made on a display, not when the display starts: under a task limit a
// context is made and let go in the display's turn, so that the next process counts the free tasks
// with them started.
void startDriverThreads(const Display& r, const DisplayStartTurn& turn) {
    if (!turn.underLimit() || !r.ok) return;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    const EGLContext context = eglCreateContext(r.display, r.config, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(r.display, context);
}

Display display() {
    Displays& d = displays();
    std::lock_guard lock(d.mutex);
    if (!d.started) {
        d.started = true;
        setUpProgramCacheOnce();
        // Under a task limit the free tasks are counted in this user's processes' turn, held until
        // the driver's threads have started.
        const DisplayStartTurn turn;
        fitRasteriserToTaskLimit();
        if (driverChoice() == DriverChoice::Software) {
            d.software = softwareDisplay();
            d.chosen = d.software;
            d.softwareChosen = true;
        } else {
            d.chosen = surfacelessDisplay();
        }
        startDriverThreads(d.chosen, turn);
    }
    return d.chosen;
}

// The context current on this thread: a GL context is current per thread, as EGL makes it.
thread_local GLContext* tCurrent = nullptr;

}  // namespace

namespace {

// Ending the last display unloads the driver; kept loaded, what it leaves at exit is still known by
// its library (the leak checker's list of the system libraries' own names them so), and a display
// started again later does not load and set up the driver and its compiler a second time.
void keepDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string_view::npos || name.find("libgallium") != std::string_view::npos ||
                name.find("libLLVM") != std::string_view::npos)
                ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace

void GLContext::endDisplays() {
    keepDriverLoaded();
    Displays& d = displays();
    std::lock_guard lock(d.mutex);
    if (d.chosen.display != EGL_NO_DISPLAY) eglTerminate(d.chosen.display);
    if (d.software.display != EGL_NO_DISPLAY && d.software.display != d.chosen.display)
        eglTerminate(d.software.display);
    d.chosen = d.software = Display{};
}

bool GLContext::writeQueuedPrograms() {
    keepDriverLoaded();
    Displays& d = displays();
    std::lock_guard lock(d.mutex);
    if (!d.started) return true;  // no display yet: nothing was compiled
    // Ending a display with a context alive on it ends nothing until that context goes (the driver
    // writes nothing and waits for nothing), and leaves the context's handle to a display gone.
    if (const int alive = gContextsAlive.load(); alive > 0) {
        std::fprintf(stderr,
                     "quillora: the driver's queued programs cannot be written now: %d context%s of this process "
                     "%s alive\n",
                     alive, alive == 1 ? "" : "s", alive == 1 ? "is" : "are");
        return false;
    }
    // Ending a display has the driver write what its cache's writers still hold (it waits for
    // them); the same display is then started again, its config chosen afresh (the old one ended
    // with it), on the driver this process draws with: in this user's processes' turn under a task
    // limit, as at the first start, the free tasks counted with this display's threads ended.
    const DisplayStartTurn turn;
    bool started = true;
    const auto restart = [&turn, &started](Display& r, const char* what) {
        eglTerminate(r.display);
        r.ok = false;
        r.config = nullptr;
        fitRasteriserToTaskLimit();
        if (!initialize(r, what)) {
            started = false;
            return;
        }
        startDriverThreads(r, turn);
    };
    if (d.software.display != EGL_NO_DISPLAY && d.software.display != d.chosen.display)
        restart(d.software, "software device, started again");
    if (d.chosen.display != EGL_NO_DISPLAY) {
        const bool chosenIsSoftware = d.chosen.display == d.software.display;
        restart(d.chosen, "started again");
        if (chosenIsSoftware) d.software = d.chosen;
    }
    if (!started)
        std::fprintf(stderr, "quillora: the driver's queued programs were written, but its display did not start again\n");
    return started;
}

bool GLContext::diskProgramCacheEnabled() {
    setUpProgramCacheOnce();
    return !cacheTurnedOffByEnvironment();
}

bool GLContext::diskProgramCacheTakesEntries() {
    if (!diskProgramCacheEnabled()) return false;
    std::string folder;
    for (const char* variable : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"})
        if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
            folder = value;
            break;
        }
    if (folder.empty()) return false;
    folder += "/mesa_shader_cache";
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return false;
    if (static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kProbeBytes) return false;
    return probeWriteProblem(folder).empty();
}

std::string GLContext::ownDiskProgramCacheFolder() {
    if (!diskProgramCacheEnabled()) return {};
    return ownCacheFolder();
}

bool GLContext::fallBackToSoftware() {
    if (driverChoice() == DriverChoice::Hardware) return false;
    display();
    Displays& d = displays();
    std::lock_guard lock(d.mutex);
    if (d.softwareChosen) return false;
    const DisplayStartTurn turn;
    fitRasteriserToTaskLimit();
    d.software = softwareDisplay();
    startDriverThreads(d.software, turn);
    if (!d.software.ok) return false;
    d.chosen = d.software;
    d.softwareChosen = true;
    d.renderer.clear();
    return true;
}

bool GLContext::softwareChosen() {
    display();
    Displays& d = displays();
    std::lock_guard lock(d.mutex);
    return d.softwareChosen;
}

std::string GLContext::rendererDescription() {
    {
        display();
        Displays& d = displays();
        std::lock_guard lock(d.mutex);
        if (!d.renderer.empty()) return d.renderer;
    }
    if (current() != nullptr) return {};
    std::unique_ptr<GLContext> probe = create();
    if (!probe || !probe->makeCurrent()) return {};
    probe.reset();  // made current, so the description is remembered; leaves no context current
    Displays& d = displays();
    std::lock_guard lock(d.mutex);
    return d.renderer;
}

std::unique_ptr<GLContext> GLContext::create(GLContext* share) {
    const Display d = display();
    if (!d.ok) return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext shareContext = share ? static_cast<EGLContext>(share->context_) : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(d.display, d.config, shareContext, attributes);
    if (context == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "EGL: cannot create an OpenGL ES 3 context: 0x%x\n", eglGetError());
        return nullptr;
    }
    std::unique_ptr<GLContext> result(new GLContext);
    result->context_ = context;
    result->display_ = d.display;
    ++gContextsAlive;
    return result;
}

GLContext::~GLContext() {
    if (tCurrent == this) {
        if (readFramebuffer_) gl::DeleteFramebuffers(1, &readFramebuffer_);
        clearCurrent();
    }
    eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
    --gContextsAlive;
}

GLContext* GLContext::current() { return tCurrent; }

bool GLContext::makeCurrent() {
    const auto display = static_cast<EGLDisplay>(display_);
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_)))
        return false;
    tCurrent = this;
    gl::loadExtensionFunctions();
    DrawGate::contextMadeCurrent(display_);
    Displays& d = displays();
    std::lock_guard lock(d.mutex);
    if (d.renderer.empty() && display == d.chosen.display) {
        const auto* renderer = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
        const auto* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
        d.renderer = std::string(renderer ? renderer : "?") + ", " + (version ? version : "?");
    }
    return true;
}

bool GLContext::clearCurrent() {
    GLContext* current = tCurrent;
    tCurrent = nullptr;
    const EGLDisplay display = current != nullptr ? static_cast<EGLDisplay>(current->display_) : eglGetCurrentDisplay();
    if (display == EGL_NO_DISPLAY) return true;
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GLContext::renderbufferStorageFromDrawable(unsigned target, DrawableLayer* layer) {
    GLint bound = 0;
    gl::GetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    auto renderbuffer = static_cast<unsigned>(bound);
    storages_.erase(std::remove_if(storages_.begin(), storages_.end(),
                                   [&](const Storage& s) { return s.renderbuffer == renderbuffer; }),
                    storages_.end());
    if (!layer || renderbuffer == 0) return layer == nullptr;
    int width = std::max(1, layer->width());
    int height = std::max(1, layer->height());
    gl::RenderbufferStorage(target, GL_RGBA8, width, height);
    storages_.push_back({renderbuffer, layer});
    return true;
}

bool GLContext::presentRenderbuffer(unsigned target) {
    GLint bound = 0;
    gl::GetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    auto renderbuffer = static_cast<unsigned>(bound);
    auto it = std::find_if(storages_.begin(), storages_.end(),
                           [&](const Storage& s) { return s.renderbuffer == renderbuffer; });
    if (it == storages_.end()) return false;
    GLint width = 0, height = 0;
    gl::GetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
    gl::GetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0) return false;

    // Read through a private framebuffer so the caller's bindings stay as they were.
    GLint previousRead = 0;
    gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLint previousPack = 4;
    gl::GetIntegerv(GL_PACK_ALIGNMENT, &previousPack);
    if (!readFramebuffer_) gl::GenFramebuffers(1, &readFramebuffer_);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    gl::FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    PresentedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    gl::PixelStorei(GL_PACK_ALIGNMENT, previousPack);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    // GL rows run bottom to top; the frame is handed out top row first.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> swap(row);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = frame.rgba.data() + static_cast<size_t>(y) * row;
        std::uint8_t* b = frame.rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    it->layer->deliver(std::move(frame));
    return true;
}

}  // namespace platform
