// Holds the process to an address-space limit, so that a decoder asking for gigabytes fails
// at once instead of taking the machine. The sanitizers reserve terabytes of shadow memory up
// front: under AddressSanitizer the limit is left off.
#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace fuzz {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The limit of the replays and of the table of hostile inputs.
inline constexpr std::size_t kAddressSpaceLimit = std::size_t(768) << 20;

inline void limitAddressSpace(std::size_t bytes = kAddressSpaceLimit) {
    if (kAddressSanitizer) return;
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_AS, &limit);
}

}  // namespace fuzz
