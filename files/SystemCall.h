#pragma once

#include <cerrno>

#include "files/Result.h"

// Runs a system call again for as long as a signal interrupts it.
template <typename Call>
auto retry(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// The failed call's errno as a step's failure.
inline IoError lastError() { return IoError::fromErrno(errno); }
