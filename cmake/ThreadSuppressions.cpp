// Linked into the test programs of the ThreadSanitizer build (QUILLORA_SANITIZE=thread).
//
// Only our code is built with the sanitizer. The system's libraries are not: their own locks and
// atomics are invisible to it, so what they do with memory on two threads (copies, frees), and what
// our code does on either side of their queues, can look like a race. Each library below is named
// with "called_from_lib": the memory those libraries touch through the C library (memcpy, memset,
// free) is not checked; our code's accesses, also when a library calls it back on its own thread,
// still are, and so are the locks the libraries take through pthreads. A race of ours therefore
// still shows; only the library's own side of an access is left out.
//
// A hand-off of ours through Qt's queue or pool goes through platform/qt/HandOff.h, which tells the
// sanitizer about it; none is suppressed here.
extern "C" const char* __tsan_default_suppressions() {
    return
        // Qt: QMutex and the event queue's lock are futexes and atomics inside Qt; the pool and
        // the queued calls hand objects between threads with them (QImage, QString data, events).
        "called_from_lib:libQt6Core.so\n"
        "called_from_lib:libQt6Gui.so\n"
        "called_from_lib:libQt6Widgets.so\n"
        "called_from_lib:libQt6Multimedia.so\n"
        "called_from_lib:libQt6Network.so\n"
        "called_from_lib:libQt6Test.so\n"
        "called_from_lib:libQt6DBus.so\n"
        "called_from_lib:libglib-2.0.so\n"
        // Mesa (EGL, the dispatch tables, llvmpipe, softpipe and zink in the megadriver, and the
        // LLVM that compiles llvmpipe's shaders): its threads (the shader compiler queue, the
        // rasteriser threads) share the driver's objects through its own futex locks and atomics.
        "called_from_lib:libEGL_mesa.so\n"
        "called_from_lib:libEGL.so\n"
        "called_from_lib:libGLdispatch.so\n"
        "called_from_lib:libglapi.so\n"
        "called_from_lib:libgbm.so\n"
        "called_from_lib:swrast_dri.so\n"
        "called_from_lib:zink_dri.so\n"
        "called_from_lib:libvulkan_lvp.so\n"
        "called_from_lib:libvulkan.so\n"
        "called_from_lib:libLLVM-15.so\n"
        // FFmpeg's frame and slice threads hand frames between them with their own atomics.
        "called_from_lib:libavcodec.so\n"
        "called_from_lib:libavformat.so\n"
        "called_from_lib:libavutil.so\n"
        "called_from_lib:libswscale.so\n"
        "called_from_lib:libswresample.so\n"
        // OpenCV's parallel loop (its own pool, and TBB's) splits a picture between threads.
        "called_from_lib:libopencv_core.so\n"
        "called_from_lib:libopencv_imgproc.so\n"
        "called_from_lib:libopencv_objdetect.so\n"
        "called_from_lib:libtbb.so\n"
        "called_from_lib:libgomp.so\n";
}
