#include "SystemBlocks.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "MemoryBudget.h"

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

Budget budget;

void* mapBlock(std::size_t kept) {
    // MAP_NORESERVE: a generous reservation must not fail for memory that is never touched; the
    // budget is what keeps the touched memory within what the machine has.
    void* block =
        ::mmap(nullptr, kept, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

// The threads that populate a block take turns over its range in steps of this size, each ahead of
// the next, so that the pages right ahead of the writer come first.
constexpr std::size_t kPopulateStep = std::size_t{512} * 1024;

// A populating thread needs next to no stack, and a thread's stack takes address space that the
// memory budget leaves to the list.
constexpr std::size_t kPopulatingStack = std::size_t{256} * 1024;

std::size_t pageSize() {
    static const auto bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

// The threads still populating each block, so that a block is remapped or unmapped only once they
// have ended: a thread left running would fault in whatever the system maps at that address next.
class Populations {
  public:
    // As many threads as can be started, which may be none.
    void start(void* block, std::size_t from, std::size_t to) noexcept {
        const auto steps = static_cast<unsigned>((to - from + kPopulateStep - 1) / kPopulateStep);
        const unsigned threads = std::min(std::clamp(std::thread::hardware_concurrency(), 1U, 4U), steps);
        for (unsigned thread = 0; thread < threads; ++thread) {
            try {
                auto share = std::make_unique<Steps>(Steps{this, static_cast<char*>(block),
                                                           from + thread * kPopulateStep, to,
                                                           threads * kPopulateStep});
                {
                    const std::lock_guard lock(mutex_);
                    ++running_[block];
                }
                if (!startDetached(share.get())) {
                    ended(block);
                    return;
                }
                // The thread has it now.
                static_cast<void>(share.release());
            } catch (const std::bad_alloc&) {
                return;
            }
        }
    }

    void finish(const void* block) {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return !running_.contains(block); });
    }

  private:
    // Every `stride`th step of a block's bytes from `from` up to `to`, for one thread.
    struct Steps {
        Populations* populations;
        char* block;
        std::size_t from;
        std::size_t to;
        std::size_t stride;
    };

    static bool startDetached(Steps* steps) {
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0) return false;
        pthread_t thread;
        const bool started =
            ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
            ::pthread_attr_setstacksize(
                &attributes, std::max(kPopulatingStack, static_cast<std::size_t>(PTHREAD_STACK_MIN))) == 0 &&
            ::pthread_create(&thread, &attributes, populateSteps, steps) == 0;
        ::pthread_attr_destroy(&attributes);
        return started;
    }

    static void* populateSteps(void* argument) {
        const std::unique_ptr<const Steps> steps(static_cast<const Steps*>(argument));
        for (std::size_t at = steps->from; at < steps->to; at += steps->stride) {
            // An error (a kernel without the advice, or no memory) ends it: this is only a head start.
            if (::madvise(steps->block + at, std::min(kPopulateStep, steps->to - at), MADV_POPULATE_WRITE) !=
                0)
                break;
        }
        steps->populations->ended(steps->block);
        return nullptr;
    }

    void ended(const void* block) {
        const std::lock_guard lock(mutex_);
        const auto found = running_.find(block);
        if (--found->second == 0) running_.erase(found);
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    std::map<const void*, unsigned> running_;
};

// Never destroyed: its threads may still be ending while the program ends.
Populations& populations() {
    static auto* const running = new Populations;
    return *running;
}

}  // namespace

std::size_t roomLeft() { return budget.roomLeft(); }

void* allocate(std::size_t bytes) {
    const std::size_t kept = roundUp(bytes, kUnit);
    budget.take(kept);
    try {
        return mapBlock(kept);
    } catch (const std::bad_alloc&) {
        budget.giveBack(kept);
        throw;
    }
}

void* resize(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t oldKept = roundUp(oldBytes, kUnit);
    const std::size_t newKept = roundUp(newBytes, kUnit);
    if (newBytes >= oldBytes && oldKept == newKept) return block;
    populations().finish(block);
    if (newBytes < oldBytes) {
        // Pages past the new size that stay mapped in its last unit are given back as well: room that
        // was populated for writes that never came may lie there.
        const std::size_t unused = roundUp(newBytes, pageSize());
        if (unused < newKept) ::madvise(static_cast<char*>(block) + unused, newKept - unused, MADV_DONTNEED);
    }
    if (oldKept == newKept) return block;
    if (newKept > oldKept) budget.take(newKept - oldKept);
    // Moving a mapping moves its page tables, not its bytes.
    void* moved = ::mremap(block, oldKept, newKept, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        if (newKept > oldKept) budget.giveBack(newKept - oldKept);
        throw std::bad_alloc();
    }
    if (newKept < oldKept) budget.giveBack(oldKept - newKept);
    return moved;
}

void release(void* block, std::size_t bytes) {
    const std::size_t kept = roundUp(bytes, kUnit);
    populations().finish(block);
    ::munmap(block, kept);
    budget.giveBack(kept);
}

std::size_t populateAhead(void* block, std::size_t blockBytes, std::size_t asked, std::size_t written,
                          std::size_t ahead) {
    const std::size_t from = std::max(asked, written);
    if (!isLarge(blockBytes) || from - written >= ahead / 2) return asked;
    const std::size_t page = pageSize();
    const std::size_t to = std::min(written + ahead, blockBytes) / page * page;
    if (to <= roundUp(from, page)) return asked;
    populations().start(block, roundUp(from, page), to);
    return to;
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
