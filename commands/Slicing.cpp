#include "commands/Slicing.h"

#include <algorithm>
#include <atomic>

#include "files/BlockSize.h"
#include "list/WordSort.h"

namespace {

// Below this, a read in order takes about as long as starting the threads would.
constexpr std::uint64_t kSlicedFrom = std::uint64_t{4} * 1024 * 1024;
// Slices for each thread: a thread that the machine's other work slows down leaves its later slices
// to the others.
constexpr std::size_t kSlicesPerThread = 8;
// And slices no larger than this, so that each thread looks out for a stop, and tells how far it has
// come, every few milliseconds.
constexpr std::size_t kLargestSlice = std::size_t{8} * 1024 * 1024;

std::atomic<std::uint64_t> slicedFrom{kSlicedFrom};
std::atomic<std::size_t> toldSliceBytes{0};

}  // namespace

std::optional<std::size_t> sliceBytesFor(std::uint64_t size) {
    if (size == 0 || size < slicedFrom) return std::nullopt;
    if (const std::size_t told = toldSliceBytes; told != 0) return told;
    return std::clamp<std::size_t>(
        static_cast<std::size_t>(size / (kSlicesPerThread * sortThreadCount())) + 1, kBlockSize,
        kLargestSlice);
}

void setSlicing(std::uint64_t fromBytes, std::size_t sliceBytes) {
    slicedFrom = fromBytes == 0 && sliceBytes == 0 ? kSlicedFrom : fromBytes;
    toldSliceBytes = sliceBytes;
}
