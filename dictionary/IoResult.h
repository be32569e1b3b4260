#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

// The outcome of one file step, in the run-time library's numbering: 0 is success, 2 to 5 are the
// named system failures, 100 to 106 the library's own, 27 the program's own for a file without end,
// and any other number a system error shown as "I/O error N".
struct IoResult {
    int code = 0;
    // Set when `code` is a system error number that is shown as "I/O error N" even though it equals a
    // named code: EIO is 5 on Linux, yet it is not "File access denied".
    bool unnamed = false;

    [[nodiscard]] bool failed() const { return code != 0; }
    [[nodiscard]] std::string text() const;

    friend bool operator==(const IoResult&, const IoResult&) = default;
};

// Every code of the run-time library's numbering that the program uses, named once; text() gives
// each its words.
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
// Not the library's own: the system's "would block" for a lock that another process kept for the whole
// wait, named because Add treats it apart from the other failures of its first open.
inline constexpr IoResult kLockedElsewhere{EWOULDBLOCK, true};
// A read that never ends (see DictionaryFile). Its number is EFBIG's, which a read never fails with;
// named, it says what went wrong, where the system's own EFBIG stays "I/O error 27".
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
