#pragma once

#include <exception>

#include "files/FileProgress.h"

// Thrown out of a file step when the user stops the command that runs it. It is not a failure: the
// command ends where it was, leaving what a failure there would leave, and nobody is told.
class CommandCancelled final : public std::exception {
  public:
    [[nodiscard]] const char* what() const noexcept override { return "Cancelled by the user"; }
};

// How far a command's long file work has come, told to whoever shows it to the user, who may stop the
// command in answer: advance(), waitingForFile() and sorting() throw CommandCancelled when the user
// asked to stop, unless cancelling has ended for this command.
class CommandProgress : public FileProgress {
  public:
    // The words of the file just read are being put in the list's order: `done` of `words` are. Told
    // every few milliseconds while that takes long, for a large file only.
    virtual void sorting(std::uint64_t done, std::uint64_t words) = 0;

    // From here to its end the command can no longer be stopped without leaving its work half-done
    // (a file has been replaced, and only the reload is left): advance() throws no more, and the user
    // is no longer offered to stop it.
    virtual void endCancelling() = 0;
};
