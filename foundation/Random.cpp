#include "foundation/Random.h"

#include <mutex>
#include <random>

namespace foundation {

namespace {

// One seeded generator for the process (seeding per caller would read the system's entropy each
// time), guarded for callers on any thread; made at first use.
struct Source {
    std::mutex mutex;
    std::mt19937_64 generator{std::random_device{}()};
};

Source& source() {
    static Source s;
    return s;
}

}  // namespace

std::uint64_t randomBits() {
    Source& s = source();
    std::lock_guard lock(s.mutex);
    return s.generator();
}

double randomUnit() {
    Source& s = source();
    std::lock_guard lock(s.mutex);
    return std::uniform_real_distribution<double>(0, 1)(s.generator);
}

}  // namespace foundation
