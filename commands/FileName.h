#pragma once

#include <string>
#include <string_view>

#include "commands/WindowState.h"
#include "files/DictionaryFile.h"
#include "files/FileSystem.h"

// The file that holds a dictionary: its name with ".txt" appended, cut to the first 25 characters.
// The name is UTF-8 and is cut by characters, not bytes; it is used as it stands, relative to the
// current folder unless it holds a path.
[[nodiscard]] std::string dictionaryFileName(std::string_view dictionaryName);

// The dictionary file that the window names now, reached through `fileSystem`, telling the window's
// progress of its long work.
[[nodiscard]] DictionaryFile namedDictionary(WindowState& window, FileSystem& fileSystem);
