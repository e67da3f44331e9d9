// QUILLORA_SANITIZED: defined where the test program is built with the address or the thread
// sanitizer, whose own pthread_create a stand-in of ours cannot stand in front of.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLORA_SANITIZED 1
#endif
#endif
