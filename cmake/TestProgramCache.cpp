// Linked into the test programs that build the same programs on several engines in one case (a
// fresh engine to compare with, a sweep of option sets): the process takes the test run's program
// cache (Mesa's on-disk cache, as the app keeps one) when ctest gives one, else one of its own in
// a fresh temporary folder removed when the process ends; never a folder the caller named
// (tests/support/ProgramCache.h). A program made again is then read back instead of compiled again
// by the software rasteriser, which is most of the time of those tests; the programs, draws and
// checks stay the same. A program built with QUILLORA_TEST_PROGRAMS_UNOPTIMISED compiles its
// programs without the optimiser's passes (its checks compare pictures it draws itself).
#include <stdlib.h>

#include "tests/support/ProgramCache.h"

namespace {

const bool programCacheChosen = [] {
#ifdef QUILLORA_TEST_PROGRAMS_UNOPTIMISED
    ::setenv("GALLIVM_PERF", "nopt", 0);
#endif
    quillora_test::useTestProgramCache(quillora_test::ProgramCacheScope::Run);
    return true;
}();

}  // namespace
