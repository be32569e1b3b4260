#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "support/FaultyFileSystem.h"
#include "support/RaisedBy.h"
#include "support/RowName.h"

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
