// Random numbers where no repeatable sequence is wanted (new identifiers, generated colours).
#pragma once

#include <cstdint>

namespace foundation {

// 64 random bits from the process's one generator, seeded by the system at first use; any thread.
std::uint64_t randomBits();
// A number in [0, 1) from the same generator.
double randomUnit();

}  // namespace foundation
