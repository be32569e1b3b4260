#pragma once

#include <cstddef>
#include <new>

// Large blocks taken straight from the system, for the word list's big blocks. A block goes back to
// the system at once when freed: the C library's allocator may keep a freed block of that size and
// take a fresh one for the next load, so that the process held two loads' worth. Pages that nothing
// has written are not held either, so reserving generously costs address space only.
//
// Blocks ask for no transparent huge pages: on a user's first Open in a fresh process, right after
// another program had used much memory, the kernel takes longer to hand out and fill huge pages than
// the faults on small ones cost (bench/ measures it). The machine's own setting still decides where it
// puts them everywhere.
//
// All large blocks together stay within the memory budget (see MemoryBudget.h): a block or a growth
// that would pass it is refused before any of it is mapped.
namespace system_blocks {

// A block refused because it would take the large blocks past the memory budget.
class BeyondBudget final : public std::bad_alloc {
  public:
    [[nodiscard]] const char* what() const noexcept override { return "beyond the memory budget"; }
};

// Blocks of at least this many bytes come from the system; smaller ones are not worth a mapping.
inline constexpr std::size_t kLargeBytes = std::size_t{1024} * 1024;

[[nodiscard]] constexpr bool isLarge(std::size_t bytes) { return bytes >= kLargeBytes; }

// The bytes that a block of allocateSized() of `bytes` bytes has mapped: whole units where it is
// large, so that it may be resized to as many without moving.
[[nodiscard]] std::size_t mappedBytes(std::size_t bytes);

// How many more bytes large blocks may take within the budget.
[[nodiscard]] std::size_t roomLeft();

// A block of `bytes` bytes, zero-filled; throws BeyondBudget past the budget and std::bad_alloc when
// the system has none.
[[nodiscard]] void* allocate(std::size_t bytes);

// Grows or shrinks a block, keeping its first min(oldBytes, newBytes) bytes; it may move, and a
// shrink gives back the memory past them. Throws as allocate() does, and then the block stays as it
// was.
[[nodiscard]] void* resize(void* block, std::size_t oldBytes, std::size_t newBytes);

// Unmaps a block; one of hundreds of megabytes goes on a thread of its own, as that takes long.
void release(void* block, std::size_t bytes);

// A block of `bytes` bytes from where its size belongs: the system when large, operator new when
// not, and then its bytes are undefined. Throws std::bad_alloc (BeyondBudget past the budget).
[[nodiscard]] void* allocateSized(std::size_t bytes);

// Frees a block of allocateSized(), given the same size.
void releaseSized(void* block, std::size_t bytes);

// A block of allocateSized() of `oldBytes` (none when `block` is null) made `newBytes` long, keeping
// its first `heldBytes` bytes: in place or by moving its pages where both sizes are large, by a copy
// otherwise. Throws as allocateSized() does, and then the block stays as it was.
[[nodiscard]] void* resizeSized(void* block, std::size_t oldBytes, std::size_t heldBytes,
                                std::size_t newBytes);

// A block resized to at least `neededBytes`, and to `wantedBytes` where the budget allows: growing a
// step ahead must not refuse what the budget still has room for.
struct Grown {
    void* block;
    std::size_t bytes;
};
[[nodiscard]] Grown grow(void* block, std::size_t oldBytes, std::size_t heldBytes, std::size_t neededBytes,
                         std::size_t wantedBytes);

}  // namespace system_blocks
