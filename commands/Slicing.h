#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// How a large file is cut into slices for a few threads that read it at once (see SlicedRead.h and
// SlicedScan.h): how many bytes each slice takes of a file of `size` bytes; none for a file that is
// read in order, being too small for threads to gain.
[[nodiscard]] std::optional<std::size_t> sliceBytesFor(std::uint64_t size);

// Reads files of at least `fromBytes` bytes in slices of `sliceBytes` (0 lets the size decide), for
// tests that put slice edges where they choose; 0, 0 restores the program's own choice.
void setSlicing(std::uint64_t fromBytes, std::size_t sliceBytes);
