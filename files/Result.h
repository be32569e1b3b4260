#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "files/IoError.h"

// What a file step gives back: its value, or why it failed. The file layer never throws; the
// commands decide which failures end them.
template <typename T = void>
class [[nodiscard]] Result {
  public:
    // Not explicit, so that a step returns its value or its failure as it is.
    Result(T value) : held_(std::move(value)) {}          // NOLINT(google-explicit-constructor)
    Result(IoError error) : held_(std::move(error)) {}    // NOLINT(google-explicit-constructor)
    Result(IoError::Code code) : held_(IoError(code)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool failed() const { return std::holds_alternative<IoError>(held_); }
    [[nodiscard]] const IoError& error() const { return std::get<IoError>(held_); }
    [[nodiscard]] T& operator*() { return std::get<T>(held_); }
    [[nodiscard]] const T& operator*() const { return std::get<T>(held_); }
    [[nodiscard]] T* operator->() { return &std::get<T>(held_); }
    [[nodiscard]] const T* operator->() const { return &std::get<T>(held_); }

  private:
    std::variant<T, IoError> held_;
};

// A step that gives back nothing but whether it succeeded.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(IoError error) : error_(std::move(error)) {}    // NOLINT(google-explicit-constructor)
    Result(IoError::Code code) : error_(IoError(code)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool failed() const { return error_.has_value(); }
    [[nodiscard]] const IoError& error() const { return *error_; }

  private:
    std::optional<IoError> error_;
};
