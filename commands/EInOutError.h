#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "files/IoError.h"
#include "files/Result.h"

// The failure of a raising file step, which ends the command; what() is the text the user reads,
// without the closing period.
class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(IoError error) : std::runtime_error(error.text()), error_(std::move(error)) {}
    [[nodiscard]] const IoError& error() const { return error_; }

  private:
    IoError error_;
};

// Makes a step raising: throws EInOutError where it failed.
inline void check(const Result<>& result) {
    if (result.failed()) throw EInOutError(result.error());
}

// What a step that has a value gives; the void step has the check above.
template <typename T>
concept StepValue = !std::is_void_v<T>;

// Makes a step raising, and gives its value where it succeeded.
template <StepValue T>
T check(Result<T>&& result) {
    if (result.failed()) throw EInOutError(result.error());
    return std::move(*result);
}
