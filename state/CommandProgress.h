#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

// Thrown out of a file step when the user stops the command that runs it. It is not a failure: the
// command ends where it was, leaving what a failure there would leave, and nobody is told.
class CommandCancelled final : public std::exception {
  public:
    [[nodiscard]] const char* what() const noexcept override { return "Cancelled by the user"; }
};

// How far a command's long file work has come, told to whoever shows it to the user, who may stop the
// command in answer. A file step tells it at most once per block it reads or writes, never per word,
// so that telling costs nothing that a benchmark could see.
class CommandProgress {
  public:
    virtual ~CommandProgress() = default;

    // `done` bytes of the file `fileName` (as the command named it) are read or written, of the
    // `expected` that its size promised; a file can give more, and 0 promises nothing. Throws
    // CommandCancelled when the user asked to stop, unless cancelling has ended for this command.
    virtual void advance(std::string_view fileName, std::uint64_t done, std::uint64_t expected) = 0;

    // The command is waiting for another program to release the file `fileName`; told again at every
    // retry of the wait, so that the user can see it and stop it. Throws CommandCancelled when the user
    // asked to stop, unless cancelling has ended for this command.
    virtual void waitingForFile(std::string_view fileName) = 0;

    // From here to its end the command can no longer be stopped without leaving its work half-done
    // (a file has been replaced, and only the reload is left): advance() throws no more, and the user
    // is no longer offered to stop it.
    virtual void endCancelling() = 0;
};
