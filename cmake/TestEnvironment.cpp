// Linked into every test program: a test started by hand behaves as under ctest. Qt draws off
// screen and Mesa keeps no shader cache between runs, unless the caller has said otherwise.
#include <cstdlib>

namespace {
const bool environmentSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    return true;
}();
}  // namespace
