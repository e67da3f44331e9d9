// An OpenGL ES 3 context on Mesa's surfaceless EGL platform, and the drawable layer whose
// pixels a context presents. Together they stand in for a phone's GL context and its
// layer-backed drawable: the drawable is an RGBA8 renderbuffer whose size we set, and
// presenting hands its pixels to a consumer (a window shows them; headless keeps them).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// A finished picture handed out by present: RGBA, 8 bits a channel, rows top to bottom.
struct PresentedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// What a context draws into when it is on screen: a pixel size and a consumer of frames.
class DrawableLayer {
public:
    using Consumer = std::function<void(const PresentedFrame&)>;

    DrawableLayer(int width, int height) : width_(width), height_(height) {}

    void setSize(int width, int height);
    int width() const;
    int height() const;

    bool opaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool retainedBacking() const { return retained_; }
    bool srgb() const { return srgb_; }
    void setDrawableProperties(bool retainedBacking, bool srgb) {
        retained_ = retainedBacking;
        srgb_ = srgb;
    }

    // Called on the presenting thread with each presented frame (none by default).
    void setConsumer(Consumer consumer);

    // The last presented frame and how many frames were presented (headless use and tests).
    PresentedFrame lastFrame() const;
    int presentCount() const;

    void deliver(PresentedFrame frame);

private:
    mutable std::mutex mutex_;
    int width_;
    int height_;
    bool opaque_ = true;
    bool retained_ = false;
    bool srgb_ = false;
    Consumer consumer_;
    PresentedFrame last_;
    int presents_ = 0;
};

class GLContext {
public:
    // An OpenGL ES 3 context, sharing objects with `share` when given. Null on failure
    // (no EGL, no GLES 3), with a line on standard error saying why.
    static std::unique_ptr<GLContext> create(GLContext* share = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // The calling thread's current context (made current through this class), or null.
    static GLContext* current();
    // Makes this context current on the calling thread (no surface). False when EGL refuses.
    bool makeCurrent();
    // Makes no context current on the calling thread.
    static bool clearCurrent();
    // Whether Mesa keeps compiled programs on disk in this process: not turned off by
    // MESA_SHADER_CACHE_DISABLE, and its folder could take a write when the cache was set up (the
    // first time a context is made or this is asked). A folder that cannot (unwritable, full, too
    // little free) turns the cache off for this process and those it starts, said once on standard
    // error; a cache turned on has its index's blocks on disk, so a disk that fills later only
    // makes new entries fail.
    static bool diskProgramCacheEnabled();
    // Whether the disk cache takes entries now: it is on and its folder takes a file of the largest
    // entry's size (a probe written and removed). A disk that fills while the process runs makes
    // the driver's writes fail without a word; what would fill the cache (a warm-up) asks this
    // first, and stops when it is no.
    static bool diskProgramCacheTakesEntries();
    // The folder the disk cache is kept in when it is the application's own (in its cache folder,
    // as set up above), not one the user named in MESA_SHADER_CACHE_DIR; empty otherwise and with
    // the cache off. Only such a folder may be emptied by the application.
    static std::string ownDiskProgramCacheFolder();

    // The driver contexts come from. By default what Mesa's surfaceless platform picks: the GPU's
    // render node where there is one, else its software renderer. QUILLORA_GL=software makes every
    // context on Mesa's llvmpipe; QUILLORA_GL=hardware keeps the default and never falls back.
    // Switches this process to llvmpipe for every context made from now on (the driver picked
    // lacks something the engine needs). False when QUILLORA_GL=hardware forbids it, when the
    // contexts already come from llvmpipe this way, or when no software device can be opened.
    static bool fallBackToSoftware();
    // Whether contexts come from llvmpipe because of QUILLORA_GL=software or a fall-back.
    static bool softwareChosen();
    // "RENDERER, VERSION" of the contexts this process makes (remembered from the first context
    // made current; when none was yet, a short-lived context is made to ask, provided the calling
    // thread has none current). Empty when no context can be made.
    static std::string rendererDescription();
    // Ends the process's EGL displays, once every context is gone and none will be made again: the
    // driver then writes the compiled programs still queued for its disk cache, where a process
    // that just exits would drop them.
    static void endDisplays();
    // Has the driver write every compiled program it still holds for its disk cache (its writer
    // threads lag behind the draws, by a tenth of a second or far more on a busy machine), and
    // waits for that; contexts are made as before afterwards. Ends and starts again the process's
    // EGL displays, so no context may be alive on any thread when it is called: where one is,
    // nothing is written, and this says so on standard error and answers false; false too (said)
    // when a display cannot start again. True when written (or nothing was ever compiled).
    [[nodiscard]] static bool writeQueuedPrograms();

    // Gives the renderbuffer bound to GL_RENDERBUFFER storage of the layer's size (RGBA8),
    // or releases the association when layer is null. The context must be current.
    bool renderbufferStorageFromDrawable(unsigned target, DrawableLayer* layer);
    // Reads the renderbuffer bound to `target` and hands its pixels to the layer that gave
    // it storage. The context must be current. False when that renderbuffer has no layer.
    bool presentRenderbuffer(unsigned target);

    void* eglContext() const { return context_; }

private:
    GLContext() = default;
    void* context_ = nullptr;
    void* display_ = nullptr;  // the EGL display the context was made on
    unsigned readFramebuffer_ = 0;
    struct Storage {
        unsigned renderbuffer;
        DrawableLayer* layer;
    };
    std::vector<Storage> storages_;
};

}  // namespace platform
