#pragma once

#include <cstddef>

// Large blocks taken straight from the system, for the word list's two big blocks. A block goes back
// to the system at once when freed: the C library's allocator may keep a freed block of that size and
// take a fresh one for the next load, so that the process held two loads' worth. Pages that nothing
// has written are not held either, so reserving generously costs address space only.
//
// Blocks start on a 2 MiB boundary and ask for transparent huge pages: a million words touch about
// 6,000 pages of 4 KiB, and a fault on each costs more than reading the file.
namespace system_blocks {

// Blocks of at least this many bytes come from the system; smaller ones are not worth a mapping.
inline constexpr std::size_t kLargeBytes = std::size_t{1024} * 1024;

[[nodiscard]] constexpr bool isLarge(std::size_t bytes) { return bytes >= kLargeBytes; }

// A block of `bytes` bytes, zero-filled; throws std::bad_alloc when the system has none.
[[nodiscard]] void* allocate(std::size_t bytes);

// Grows or shrinks a block, keeping its first min(oldBytes, newBytes) bytes; it may move. Throws
// std::bad_alloc, and then the block stays as it was.
[[nodiscard]] void* resize(void* block, std::size_t oldBytes, std::size_t newBytes);

void release(void* block, std::size_t bytes);

// A block of `bytes` bytes from where its size belongs: the system when large, operator new when
// not, and then its bytes are undefined. Throws std::bad_alloc.
[[nodiscard]] void* allocateSized(std::size_t bytes);

// Frees a block of allocateSized(), given the same size.
void releaseSized(void* block, std::size_t bytes);

}  // namespace system_blocks
