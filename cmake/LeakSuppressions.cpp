// Linked into the test programs of the sanitizer build: leaks LeakSanitizer reports inside system
// libraries, not in our code. fontconfig keeps its caches for the process (Qt asks it for fonts and
// never frees them); OpenSSL's per-thread state (libcurl's https) can still be held by a resolver
// thread when the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcrypto.so\n";
}
