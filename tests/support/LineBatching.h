#pragma once

#include <cstddef>

#include "commands/ListLines.h"

// Every list that Delete writes back has its lines made on threads, in batches of `batchWords` words,
// while this lives, as only large lists otherwise do: for batch edges wherever a test wants them.
class LineBatching {
  public:
    explicit LineBatching(std::size_t batchWords) { setLineBatches(0, batchWords); }
    ~LineBatching() { setLineBatches(0, 0); }
    LineBatching(const LineBatching&) = delete;
    LineBatching& operator=(const LineBatching&) = delete;
};
