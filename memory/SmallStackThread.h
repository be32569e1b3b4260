#pragma once

#include <pthread.h>

// Starts a thread that runs run(argument), for work that needs little stack: each thread's stack
// takes address space that the memory budget leaves to the list. Where the address space is limited
// (RLIMIT_AS), the threads also share malloc's arenas: each new arena reserves 64 MiB of that space at
// once, which the budget's margin does not hold for every thread, so that a read near the budget
// would fail or not as the threads happened to meet malloc. Gives whether the thread started.
[[nodiscard]] bool startSmallStackThread(pthread_t& thread, void* (*run)(void*), void* argument);
