// Draws made on several contexts of the process at once, and background drawing that gives way to
// the frames the user waits for.
//
// llvmpipe generates a program's machine code at its first draw (and again for each new state of
// textures and targets), and the llvmpipe of Mesa 22.3 does not survive two contexts doing that at
// the same time: the process crashed inside the driver with one warm-up worker drawing while
// another generated code. With such an llvmpipe (Mesa 22.3 or older) every draw of the process
// (and every blit or mipmap build, which draw inside the driver) goes through one lock, so draws on
// different contexts never overlap; compiling and linking the programs, uploads and the engine's
// own work still run in parallel. Other drivers take no lock.
//
// Background drawing (the look warm-up that runs behind the user's work) also waits, before each
// of its draws, while a frame the user waits for is being drawn, so that the user's frame has the
// cores and the driver to itself.
#pragma once

#include <mutex>
#include <string_view>
#include <vector>

namespace platform {

class DrawGate {
public:
    // Whether draws of contexts of the renderer described by GL_RENDERER and GL_VERSION must be
    // made one at a time (an llvmpipe whose Mesa is older than 23, or of unknown age).
    static bool serialisesDraws(std::string_view renderer, std::string_view version);
    // Whether the calling thread's current context (made current through GLContext) is on such a
    // renderer.
    static bool serialisedHere();
    // Records for the calling thread what the context made current on `display` needs: the
    // renderer is asked only when the display differs from the last one seen on the thread.
    static void contextMadeCurrent(const void* display);

    // Held around one draw (or blit, or mipmap build) on the calling thread: takes the process's
    // lock where the current context's renderer needs it, and on a background thread waits first
    // while a user's frame is being drawn.
    class Draw {
    public:
        Draw();
        ~Draw();
        Draw(const Draw&) = delete;
        Draw& operator=(const Draw&) = delete;

    private:
        std::unique_lock<std::mutex> lock_;
    };

    // While alive on a thread, that thread's draws are background work.
    class Background {
    public:
        Background();
        ~Background();
        Background(const Background&) = delete;
        Background& operator=(const Background&) = delete;

    private:
        bool outer_;
    };

    // While alive, a frame the user waits for is being drawn: background draws wait. Begins once
    // no background draw is under way where draws are made one at a time.
    class UserFrame {
    public:
        UserFrame();
        ~UserFrame();
        UserFrame(const UserFrame&) = delete;
        UserFrame& operator=(const UserFrame&) = delete;
    };

    // The processes of a background warm-up of their own while they run: each held still
    // (SIGSTOP) while a user's frame is being drawn, as background draws wait, and let go (SIGCONT)
    // after. The caller removes one before reaping it, so no other process is ever signalled.
    static void addBackgroundProcess(int process);
    static void removeBackgroundProcess(int process);
    // Whether a user's frame is being drawn now, so that those processes are held still.
    static bool backgroundProcessesHeldStill();

    // The draws background threads have made so far, and how many of them waited for a user's
    // frame first (for tests and the bench).
    static long long backgroundDraws();
    static long long backgroundWaits();
};

}  // namespace platform
