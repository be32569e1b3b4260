#pragma once

#include <optional>
#include <string_view>

#include "files/FileScan.h"

// Looks for `word` in a large open file on a few threads at once, each searching slices of the file
// of its own, while the calling thread tells the scan's progress, whose stop ends the search within a
// block of each thread (raising steps). Gives whether a line of the file yields the word, as a search
// in order would, having read the whole file even so; none, having read nothing, for a file that is
// better searched in order: one too small for threads to gain, or whose content is the proof of its
// version (see FileScan).
[[nodiscard]] std::optional<bool> findWordInSlices(FileScan& scan, std::string_view word);
