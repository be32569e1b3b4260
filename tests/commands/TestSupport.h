#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "FaultyFileSystem.h"
#include "IoResult.h"
#include "RowName.h"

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

// A table row for a writing command: the nth call of one kind fails with `error`, and the command
// must raise `text` for it.
struct CallFault {
    const char* name;
    Call call;
    int nth;
    int error;
    const char* text;
};

inline void PrintTo(const CallFault& row, std::ostream* os) { *os << row.name; }
