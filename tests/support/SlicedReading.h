#pragma once

#include <cstddef>

#include "commands/Slicing.h"

// Every file that Open reads, or Add searches, is read in slices of `sliceBytes` on several threads
// while this lives, as only large files are otherwise: for slice edges wherever a test wants them.
class SlicedReading {
  public:
    explicit SlicedReading(std::size_t sliceBytes) { setSlicing(1, sliceBytes); }
    ~SlicedReading() { setSlicing(0, 0); }
    SlicedReading(const SlicedReading&) = delete;
    SlicedReading& operator=(const SlicedReading&) = delete;
};
