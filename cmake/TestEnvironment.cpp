// Linked into every test program: a test started by hand behaves as under ctest. Qt draws off
// screen and Mesa keeps no shader cache between runs, and the background warm-up's processes run
// at the test's own priority (a test waits for them, among tests that fill every core), unless the
// caller has said otherwise.
#include <cstdlib>

namespace {
const bool environmentSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("QUILLORA_BACKGROUND_NICE", "0", 0);
    return true;
}();
}  // namespace
