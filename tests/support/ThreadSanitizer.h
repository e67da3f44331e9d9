// Whether this program runs under ThreadSanitizer (QUILLORA_SANITIZE=thread). It slows our code
// about tenfold: the sweeps that draw every look run a share of their work there, enough to show
// the threads at work, and the whole of it in the ordinary build.
#pragma once

namespace testing_support {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

}  // namespace testing_support
