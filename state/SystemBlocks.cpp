#include "SystemBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace system_blocks {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Only the machine's own setting decides whether huge pages come; the advice failing changes nothing
// but the speed.
void adviseHugePages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    ::madvise(block, roundUp(bytes, kHugePage), MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

void* allocate(std::size_t bytes) {
    // Over-map by one huge page, then give back the ends, so that the block starts on a boundary.
    // MAP_NORESERVE: a generous reservation must not fail for memory that is never touched.
    const std::size_t mapped = roundUp(bytes, kHugePage) + kHugePage;
    void* area =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    const std::size_t head = aligned - start;
    const std::size_t kept = roundUp(bytes, kHugePage);
    if (head > 0) ::munmap(area, head);
    // The alignment is worked out on the address as a number; these are addresses inside the mapping.
    auto* const block = reinterpret_cast<char*>(aligned);  // NOLINT(performance-no-int-to-ptr)
    if (mapped - head > kept) ::munmap(block + kept, mapped - head - kept);
    adviseHugePages(block, kept);
    return block;
}

void* resize(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t oldKept = roundUp(oldBytes, kHugePage);
    const std::size_t newKept = roundUp(newBytes, kHugePage);
    if (oldKept == newKept) return block;
    // Moving a mapping moves its page tables, not its bytes.
    void* moved = ::mremap(block, oldKept, newKept, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    adviseHugePages(moved, newKept);
    return moved;
}

void release(void* block, std::size_t bytes) { ::munmap(block, roundUp(bytes, kHugePage)); }

void* allocateSized(std::size_t bytes) { return isLarge(bytes) ? allocate(bytes) : ::operator new(bytes); }

void releaseSized(void* block, std::size_t bytes) {
    if (isLarge(bytes)) {
        release(block, bytes);
    } else {
        ::operator delete(block);
    }
}

}  // namespace system_blocks
