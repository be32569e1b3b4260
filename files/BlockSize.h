#pragma once

#include <cstddef>

// The size of every read and of every write buffer of a dictionary file: a million-word file is read
// in a few dozen calls, and each block is still in the cache when its lines are split.
inline constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
