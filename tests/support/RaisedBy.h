#pragma once

#include <optional>
#include <string>

#include "commands/EInOutError.h"

// The text of the I/O failure that `command` raised, as the error box would show it, or none when
// the command finished. Any other exception passes through and fails the test.
template <typename Command>
std::optional<std::string> raisedBy(Command&& command) {
    try {
        command();
    } catch (const EInOutError& failure) {
        return failure.what();
    }
    return std::nullopt;
}
