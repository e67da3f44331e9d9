// Linked into the test programs of the ThreadSanitizer build (QUILLORA_SANITIZE=thread).
//
// Only our code is built with the sanitizer. The system's libraries are not: their own locks and
// atomics (futexes, C11 atomics) are invisible to it, so what they do with memory on two of their
// threads looks like a race. Two things leave that out, library by library:
// - What those libraries do to memory through the C library (memcpy, realloc, free: Qt's own pool
//   behind QPainter and QImage, Mesa, FFmpeg, OpenCV) is not checked; the locks and threads they
//   make through pthreads still are, and so is every access of our code.
// - A report with a stack through one of the libraries named below is left out, with the reason.
// Our hand-offs through Qt's queue and pool are marked for the sanitizer (platform/qt/HandOff.h)
// and are not suppressed.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}

extern "C" const char* __tsan_default_suppressions() {
    return
        // Mesa: the megadriver (llvmpipe, softpipe, zink), its EGL and the Vulkan driver under
        // zink. Its threads (the shader compiler queue, the rasteriser's threads, the fences)
        // share the driver's objects through its own futex locks and atomics.
        "race:swrast_dri.so\n"
        "race:zink_dri.so\n"
        "race:libEGL_mesa.so\n"
        "race:libvulkan_lvp.so\n"
        // FFmpeg: its frame and slice threads hand frames and contexts between them with their own
        // atomics and condition variables.
        "race:libavcodec.so\n"
        "race:libavutil.so\n"
        // OpenCV: its parallel loop splits a picture between the threads of its own pool, whose
        // hand-off is atomics inside the library.
        "race:libopencv_core.so\n";
}
