// Linked into the test programs of the ThreadSanitizer build. Filled in below.
extern "C" const char* __tsan_default_suppressions() {
    return "";
}
