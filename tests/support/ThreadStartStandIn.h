// A stand-in for pthread_create in front of the C library's, for the test program that includes
// this header (once: it defines the function): it refuses starts with EAGAIN, as a task limit
// does, when told to. The sanitizers start threads through a pthread_create of their own, so there
// no stand-in is made and QUILLORA_SANITIZED tells the cases to skip.
#pragma once

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "tests/support/Sanitized.h"

namespace test_support {
inline std::atomic<bool> gRefuseThreads{false};  // every start refused
inline std::atomic<int> gThreadsLeft{-1};        // the threads that may start still; -1: any number
// Where set, a start it answers false to is refused (a task count shared with other processes).
inline std::atomic<bool (*)()> gMayStart{nullptr};
}  // namespace test_support

#if !defined(QUILLORA_SANITIZED)
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    if (test_support::gRefuseThreads.load()) return EAGAIN;
    if (const auto mayStart = test_support::gMayStart.load(); mayStart != nullptr && !mayStart()) return EAGAIN;
    for (int left = test_support::gThreadsLeft.load(); left >= 0;) {
        if (left == 0) return EAGAIN;
        if (test_support::gThreadsLeft.compare_exchange_weak(left, left - 1)) break;
    }
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attributes, start, argument);
}
#endif
