/*
 * Opens a dictionary of three one-letter words stored out of order and expects the window to list
 * them sorted.
 */
#include <gtest/gtest.h>

#include "Commands.h"
#include "MemoryWindowState.h"
#include "TempDir.h"

TEST(Smoke, openListsSorted) {
    TempDir dir;
    dir.write("dict.txt", "\xE2\r\n\xE0\r\n\xE1\r\n");
    CurrentFolder here(dir.path());
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window);
    EXPECT_EQ(window.entries(), (std::vector<std::string>{"\xE0", "\xE1", "\xE2"}));
}
