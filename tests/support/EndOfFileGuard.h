#pragma once

#include <sys/types.h>

#include <cerrno>

// A reader gets to the end of a file with one read that returns nothing. One that goes on reading
// there has lost track of the end, and would read forever: after this many such reads in a row the
// next fails with EIO, so that the test fails on its own instead of waiting for its time limit.
class EndOfFileGuard {
  public:
    static constexpr int kReadsAtTheEnd = 1000;

    // What a read that returned `got` returns to the reader: -1 with errno EIO in place of one read
    // too many at the end.
    [[nodiscard]] ssize_t pass(ssize_t got) {
        if (got != 0) {
            readsAtTheEnd_ = 0;
            return got;
        }
        if (++readsAtTheEnd_ <= kReadsAtTheEnd) return 0;
        lostTheEnd_ = true;
        errno = EIO;
        return -1;
    }

    // Whether a reader kept on reading at the end.
    [[nodiscard]] bool lostTheEnd() const { return lostTheEnd_; }

  private:
    int readsAtTheEnd_ = 0;
    bool lostTheEnd_ = false;
};
