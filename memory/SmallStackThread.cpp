/*
 * Creates a joinable thread per call, after capping malloc's arenas under a finite RLIMIT_AS, so
 * that the cap is asked for before the new thread can allocate.
 */
#include "memory/SmallStackThread.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstddef>

namespace {

constexpr std::size_t kStackBytes = std::size_t{512} * 1024;

void shareArenasUnderAddressLimit() {
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
}

}  // namespace

bool startSmallStackThread(pthread_t& thread, void* (*run)(void*), void* argument) {
    shareArenasUnderAddressLimit();
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    // Stops at the first failure, so no thread ever starts with the default stack size; the
    // attributes are destroyed either way.
    const bool started =
        ::pthread_attr_setstacksize(
            &attributes, std::max(kStackBytes, static_cast<std::size_t>(PTHREAD_STACK_MIN))) == 0 &&
        ::pthread_create(&thread, &attributes, run, argument) == 0;
    ::pthread_attr_destroy(&attributes);
    return started;
}
