#pragma once

#include "support/MemoryWindowState.h"
#include "support/TempDir.h"

// The set-up of a command test: a fresh folder made the current one, and a window state whose name is
// the dictionary "dict", the file dict.txt there once the test writes it. A fixture takes it as a base
// beside its GoogleTest one.
struct DictionaryFolder {
    DictionaryFolder() { window.name = "dict"; }

    TempDir dir;
    CurrentFolder here{dir.path()};
    MemoryWindowState window;
};
