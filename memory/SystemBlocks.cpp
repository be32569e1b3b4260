#include "memory/SystemBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "memory/MemoryBudget.h"

namespace system_blocks {

namespace {

// Blocks are mapped and grown in whole units of this size: a whole number of pages on every machine,
// and few enough growths of a large list.
constexpr std::size_t kUnit = std::size_t{2} * 1024 * 1024;

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// The bytes that large blocks map, against the budget. The budget is worked out again whenever no
// block is mapped, so that a limit set since, or memory the program took since, counts.
class Budget {
  public:
    std::size_t roomLeft() {
        const std::lock_guard lock(mutex_);
        refresh();
        return budget_ > mapped_ ? budget_ - mapped_ : 0;
    }

    void take(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        refresh();
        if (mapped_ > budget_ || bytes > budget_ - mapped_) throw BeyondBudget();
        mapped_ += bytes;
    }

    void giveBack(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        mapped_ -= bytes;
    }

  private:
    void refresh() {
        if (mapped_ == 0) budget_ = memoryBudgetBytes();
    }

    std::mutex mutex_;
    std::size_t mapped_ = 0;
    std::size_t budget_ = 0;
};

// Never destroyed: a block going back on a thread of its own may give its bytes back while the
// program ends.
Budget& budget() {
    static auto* const made = new Budget;
    return *made;
}

void* mapBlock(std::size_t kept) {
    // MAP_NORESERVE: a generous reservation must not fail for memory that is never touched; the
    // budget is what keeps the touched memory within what the machine has.
    void* block =
        ::mmap(nullptr, kept, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

// Unmapping a block takes about as long as faulting its pages in took: a list of hundreds of millions
// of words, dropped when its read was stopped, would hold up the window for half a second. A block
// this large goes back on a thread of its own, and counts against the budget until it has. It goes a
// piece at a time: the unmapping holds the process's memory map, which any other thread's allocation
// waits for.
constexpr std::size_t kUnmappedAside = std::size_t{256} * 1024 * 1024;
constexpr std::size_t kUnmappedPiece = std::size_t{32} * 1024 * 1024;

void unmap(void* block, std::size_t kept) {
    for (std::size_t at = 0; at < kept; at += kUnmappedPiece)
        ::munmap(static_cast<char*>(block) + at, std::min(kUnmappedPiece, kept - at));
    budget().giveBack(kept);
}

std::size_t pageSize() {
    static const auto bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

}  // namespace

std::size_t roomLeft() { return budget().roomLeft(); }

std::size_t mappedBytes(std::size_t bytes) { return isLarge(bytes) ? roundUp(bytes, kUnit) : bytes; }

void* allocate(std::size_t bytes) {
    const std::size_t kept = roundUp(bytes, kUnit);
    budget().take(kept);
    try {
        return mapBlock(kept);
    } catch (const std::bad_alloc&) {
        budget().giveBack(kept);
        throw;
    }
}

void* resize(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t oldKept = roundUp(oldBytes, kUnit);
    const std::size_t newKept = roundUp(newBytes, kUnit);
    if (newBytes >= oldBytes && oldKept == newKept) return block;
    if (newBytes < oldBytes) {
        // Pages past the new size that stay mapped in its last unit are given back as well: room that a
        // read wrote past the words it kept may lie there.
        const std::size_t unused = roundUp(newBytes, pageSize());
        if (unused < newKept) ::madvise(static_cast<char*>(block) + unused, newKept - unused, MADV_DONTNEED);
    }
    if (oldKept == newKept) return block;
    if (newKept > oldKept) budget().take(newKept - oldKept);
    // Moving a mapping moves its page tables, not its bytes.
    void* moved = ::mremap(block, oldKept, newKept, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        if (newKept > oldKept) budget().giveBack(newKept - oldKept);
        throw std::bad_alloc();
    }
    if (newKept < oldKept) budget().giveBack(oldKept - newKept);
    return moved;
}

void release(void* block, std::size_t bytes) {
    const std::size_t kept = roundUp(bytes, kUnit);
    if (kept >= kUnmappedAside) {
        try {
            std::thread([block, kept] { unmap(block, kept); }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the block goes back here and now.
        }
    }
    unmap(block, kept);
}

void* allocateSized(std::size_t bytes) { return isLarge(bytes) ? allocate(bytes) : ::operator new(bytes); }

void releaseSized(void* block, std::size_t bytes) {
    if (isLarge(bytes)) {
        release(block, bytes);
    } else {
        ::operator delete(block);
    }
}

void* resizeSized(void* block, std::size_t oldBytes, std::size_t heldBytes, std::size_t newBytes) {
    if (block && isLarge(oldBytes) && isLarge(newBytes)) return resize(block, oldBytes, newBytes);
    void* const resized = allocateSized(newBytes);
    if (block) {
        std::memcpy(resized, block, std::min(heldBytes, newBytes));
        releaseSized(block, oldBytes);
    }
    return resized;
}

Grown grow(void* block, std::size_t oldBytes, std::size_t heldBytes, std::size_t neededBytes,
           std::size_t wantedBytes) {
    if (wantedBytes > neededBytes) {
        try {
            return {resizeSized(block, oldBytes, heldBytes, wantedBytes), wantedBytes};
        } catch (const BeyondBudget&) {
        }
    }
    return {resizeSized(block, oldBytes, heldBytes, neededBytes), neededBytes};
}

}  // namespace system_blocks
