#pragma once

#include <string>
#include <utility>

// Why a file step failed, as the user is told. One of three kinds, which never share a number: a code
// of the file steps' own table (2 to 5, 100, 101), shown by its text; a condition of the program's
// own (a busy, changed, endless or too large file), with a text of its own and no number; or a system
// error that neither names, shown as "I/O error N" with its errno.
class IoError {
  public:
    enum Code {
        // The table's codes.
        FileNotFound,
        InvalidFilename,
        TooManyOpenFiles,
        AccessDenied,
        ReadBeyondEnd,
        DiskFull,
        // The program's own conditions.
        // Another program kept the file's write lock for the whole wait.
        FileInUse,
        // Another program replaced or wrote the file while a command worked on it.
        FileChanged,
        // The dictionary's words would take more memory than the program may use.
        DictionaryTooLarge,
        // As DictionaryTooLarge, told after the word that Add appended reached the file.
        AddedButTooLarge,
        // A read that never ends (see FileReader).
        EndlessFile,

        // No private folder could take the safety copy of a rewrite in place; the subject names the
        // folder and why.
        NoPlaceForSafetyCopy,
        // A shared folder whose client keeps no two writers apart (see FolderKind).
        UnguardedFolder,
        // A system error that none of the above names: systemError() says which.
        SystemError,
    };

    // Not explicit: a step returns a code where it fails.
    IoError(Code code) : code_(code) {}  // NOLINT(google-explicit-constructor)
    // A condition of the program's own about something that the text names.
    IoError(Code code, std::string subject) : code_(code), subject_(std::move(subject)) {}

    // The one place where system error numbers become failures.
    [[nodiscard]] static IoError fromErrno(int error);

    [[nodiscard]] Code code() const { return code_; }
    // The errno of a SystemError; 0 for every other code.
    [[nodiscard]] int systemError() const { return systemError_; }
    // The number the user may be shown with the text: the table's code, the system's errno, or none
    // (0) for the program's own conditions.
    [[nodiscard]] int number() const;
    // What the user reads, without a closing period.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const IoError&, const IoError&) = default;

  private:
    IoError(Code code, int systemError) : code_(code), systemError_(systemError) {}

    Code code_;
    int systemError_ = 0;
    std::string subject_;
};
