#pragma once

#include <cstddef>

#include "commands/Slicing.h"
#include "list/WordSort.h"

// Every file that Open reads, or Add searches, is read in slices of `sliceBytes` on several threads
// while this lives, as only large files are otherwise: for slice edges wherever a test wants them.
// `threads` reads with that many, where a test reads thousands of files and starts the threads for
// each; 0 leaves the machine's choice.
class SlicedReading {
  public:
    explicit SlicedReading(std::size_t sliceBytes, unsigned threads = 0) {
        setSlicing(1, sliceBytes);
        setSortThreads(threads);
    }
    ~SlicedReading() {
        setSlicing(0, 0);
        setSortThreads(0);
    }
    SlicedReading(const SlicedReading&) = delete;
    SlicedReading& operator=(const SlicedReading&) = delete;
};
