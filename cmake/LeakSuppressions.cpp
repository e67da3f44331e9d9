// Linked into the test programs of the sanitizer build: leaks LeakSanitizer reports inside system
// libraries, not in our code. fontconfig keeps its caches for the process (Qt asks it for fonts and
// never frees them); OpenSSL's per-thread state (libcurl's https) can still be held by a resolver
// thread when the process ends. Mesa's zink driver and the Vulkan driver under it (lavapipe), which
// the looks are drawn on in one test, keep per-process state of their own (the screen, the
// pipeline caches, the Vulkan loader's instance) that they never free, whatever the GL objects of
// ours are released.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcrypto.so\n"
           "leak:zink_dri.so\n"
           "leak:libvulkan_lvp.so\n";
}

// The sanitizer runtime of this compiler takes a dynamic TLS block whose address lands 16 bytes
// into a page for one of a glibc older than 2.25, which had a header there, and reads the words
// before it as the block's bounds: the leak check at exit then scans a range that is no memory and
// dies ("Tracer caught signal 11"), after a test that passed. Such blocks are allocated with
// malloc by today's glibc and reached through the thread's vector of them, so the check finds
// what they hold without the runtime's own record of them.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
