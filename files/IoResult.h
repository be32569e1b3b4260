#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

// The outcome of one file step, in the file steps' own numbering: 0 is success, 2 to 5 are the named
// system failures, 100 to 106 the failures of the steps themselves, a few more the program's own
// conditions (a busy, changed, endless or too large file), and any other number a system error shown
// as "I/O error N".
struct IoResult {
    int code = 0;
    // Set when `code` is a system error number that is shown as "I/O error N" even though it equals a
    // named code: EIO is 5 on Linux, yet it is not "File access denied".
    bool unnamed = false;

    [[nodiscard]] bool failed() const { return code != 0; }
    [[nodiscard]] std::string text() const;

    friend bool operator==(const IoResult&, const IoResult&) = default;
};

// Every code of that numbering that the program uses, named once; text() gives each its words.
inline constexpr IoResult kFileNotFound{2};
inline constexpr IoResult kInvalidFilename{3};
inline constexpr IoResult kTooManyOpenFiles{4};
inline constexpr IoResult kAccessDenied{5};
inline constexpr IoResult kReadBeyondEnd{100};
inline constexpr IoResult kDiskFull{101};
inline constexpr IoResult kFileNotOpen{103};
// A step that the record's mode does not allow: reading from a record open for output, or writing to
// one open for input.
inline constexpr IoResult kNotOpenForInput{104};
inline constexpr IoResult kNotOpenForOutput{105};
inline constexpr IoResult kInvalidNumericInput{106};
// The program's own conditions. Each borrows the number of the system error closest to it, but named:
// the system's own error of that number (from ioResultFromErrno) stays "I/O error N".
// A lock that another program kept for the whole wait.
inline constexpr IoResult kFileInUse{EWOULDBLOCK};
// The file was replaced or written by another program while a command worked on it.
inline constexpr IoResult kFileChanged{ESTALE};
// The dictionary's words would take more memory than the program may use.
inline constexpr IoResult kDictionaryTooLarge{ENOMEM};
// A read that never ends (see FileReader). Its number is EFBIG's, which a read never fails with.
inline constexpr IoResult kEndlessFile{27};

// The one place where system error numbers become file-step results.
[[nodiscard]] IoResult ioResultFromErrno(int error);

// The failure of a raising file step; what() is the user-facing text, without the closing period.
class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(IoResult result) : std::runtime_error(result.text()), result_(result) {}
    [[nodiscard]] IoResult result() const { return result_; }
    [[nodiscard]] int code() const { return result_.code; }

  private:
    IoResult result_;
};

// Makes a step raising: throws EInOutError when it failed.
inline void check(IoResult result) {
    if (result.failed()) throw EInOutError(result);
}
