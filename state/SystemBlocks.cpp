#include "SystemBlocks.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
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

class Populations;
Populations& populations();

// A few threads of the program's own that fault in the pages of blocks, a step at a time in the order
// asked for. A block is remapped or unmapped only once no step of it is under way, and the steps still
// waiting are dropped then: a step taken later would fault in whatever the system maps at that address
// next. The threads wait for work once started and are never ended; starting them anew for every part
// of a read cost more than it saved, as each start maps a stack and so waits for the steps under way.
class Populations {
  public:
    Populations() { ::pthread_atfork(forking, forked, forkedChild); }

    // Nothing happens where no thread can be started.
    void start(void* block, std::size_t from, std::size_t to) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            while (workers_ < kWorkers && startWorker()) ++workers_;
            if (workers_ == 0) return;
            for (std::size_t at = from; at < to; at += kPopulateStep)
                steps_.push_back({static_cast<char*>(block), at, std::min(kPopulateStep, to - at)});
        } catch (const std::bad_alloc&) {
            // The steps queued so far are taken; the rest of the block is faulted in by its writer.
        }
        asked_.notify_all();
    }

    void finish(const void* block) {
        std::unique_lock lock(mutex_);
        std::erase_if(steps_, [&](const Step& step) { return step.block == block; });
        ended_.wait(lock, [&] { return !running_.contains(block); });
    }

  private:
    static constexpr unsigned kWorkers = 4;

    struct Step {
        char* block;
        std::size_t at;
        std::size_t bytes;
    };

    bool startWorker() {
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0) return false;
        pthread_t thread;
        const bool started =
            ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
            ::pthread_attr_setstacksize(
                &attributes, std::max(kPopulatingStack, static_cast<std::size_t>(PTHREAD_STACK_MIN))) == 0 &&
            ::pthread_create(&thread, &attributes, work, this) == 0;
        ::pthread_attr_destroy(&attributes);
        return started;
    }

    static void* work(void* populations) {
        static_cast<Populations*>(populations)->takeSteps();
        return nullptr;
    }

    [[noreturn]] void takeSteps() {
        std::unique_lock lock(mutex_);
        for (;;) {
            asked_.wait(lock, [&] { return !steps_.empty(); });
            const Step step = steps_.front();
            steps_.pop_front();
            ++running_[step.block];
            lock.unlock();
            // An error (a kernel without the advice, or no memory) costs only this head start.
            ::madvise(step.block + step.at, step.bytes, MADV_POPULATE_WRITE);
            lock.lock();
            const auto found = running_.find(step.block);
            if (--found->second == 0) running_.erase(found);
            ended_.notify_all();
        }
    }

    // A child of fork() has none of the threads: it starts its own when it needs them. The lock is
    // held across the fork, so that the child's copy of what it guards is whole.
    static void forking() { populations().mutex_.lock(); }
    static void forked() { populations().mutex_.unlock(); }
    static void forkedChild() {
        Populations& child = populations();
        child.workers_ = 0;
        child.steps_.clear();
        child.running_.clear();
        child.mutex_.unlock();
    }

    std::mutex mutex_;
    std::condition_variable asked_;
    std::condition_variable ended_;
    std::deque<Step> steps_;
    // Steps under way, by block.
    std::map<const void*, unsigned> running_;
    unsigned workers_ = 0;
};

// Never destroyed: its threads go on waiting while the program ends.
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
