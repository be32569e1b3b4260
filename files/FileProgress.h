#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Who holds a lock file that a step waits for, as the lock file says.
struct LockHolder {
    std::string host;
    long process = 0;

    friend bool operator==(const LockHolder&, const LockHolder&) = default;
};

// How far a file step's long work has come, told to whoever follows it for the user. A step tells it
// at most once per block it reads or writes, never per word, so that telling costs nothing that a
// benchmark could see. Either call may throw to stop the step; the step then leaves the file as a
// failure at that point would.
class FileProgress {
  public:
    virtual ~FileProgress() = default;

    // `done` bytes of the file `fileName` (as the command named it) are read or written, of the
    // `expected` that its size promised; a file can give more, and 0 promises nothing.
    virtual void advance(std::string_view fileName, std::uint64_t done, std::uint64_t expected) = 0;

    // The step is waiting for another program to release the file `fileName`, held by `holder`
    // where a lock file says who holds it; told again at every retry of the wait.
    virtual void waitingForFile(std::string_view fileName, const std::optional<LockHolder>& holder) = 0;
};
