#include "SystemBlocks.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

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

// The advice that makes a range's pages huge at once (Linux 6.1), which the C library's headers may
// not name yet.
#ifdef MADV_COLLAPSE
constexpr int kMakeHuge = MADV_COLLAPSE;
#else
constexpr int kMakeHuge = 25;
#endif

// The pages that makeHugeSoon() makes, one at a time.
constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

// A populating thread needs next to no stack, and a thread's stack takes address space that the
// memory budget leaves to the list.
constexpr std::size_t kPopulatingStack = std::size_t{256} * 1024;

std::size_t pageSize() {
    static const auto bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

class Populations;
Populations* populations() noexcept;

// A few threads of the program's own that advise the system on the pages of blocks, a step at a time
// in the order asked for: fault them in, or make them huge. A block is remapped or unmapped only once
// no step of it is under way, and the steps still waiting are dropped then: a step taken later would
// act on whatever the system maps at that address next. The threads wait for work once started and are
// never ended; starting them anew for every part of a read cost more than it saved, as each start maps
// a stack and so waits for the steps under way. Making pages huge copies them into a new page first,
// so one such step at most is under way at a time, for the memory that the copies take.
class Populations {
  public:
    Populations() { ::pthread_atfork(forking, forked, forkedChild); }

    // Asks for `advice` on bytes [from, to) of the block, in steps of `stepBytes`. Nothing happens where
    // no thread can be started.
    void start(void* block, std::size_t from, std::size_t to, int advice, std::size_t stepBytes) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            while (workers_ < kWorkers && startWorker()) ++workers_;
            if (workers_ == 0) return;
            for (std::size_t at = from; at < to; at += stepBytes)
                steps_.push_back({static_cast<char*>(block), at, std::min(stepBytes, to - at), advice});
        } catch (const std::bad_alloc&) {
            // The steps queued so far are taken; the rest of the block does without.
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
        int advice;
    };

    // The first step that may be taken now, or the end.
    [[nodiscard]] std::vector<Step>::iterator nextStep() {
        return std::find_if(steps_.begin(), steps_.end(),
                            [&](const Step& step) { return step.advice != kMakeHuge || !collapsing_; });
    }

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
            asked_.wait(lock, [&] { return nextStep() != steps_.end(); });
            const auto next = nextStep();
            const Step step = *next;
            steps_.erase(next);
            ++running_[step.block];
            collapsing_ = collapsing_ || step.advice == kMakeHuge;
            lock.unlock();
            // An error (a kernel without the advice, no memory, no huge page to be had) costs only what
            // the step would have saved.
            ::madvise(step.block + step.at, step.bytes, step.advice);
            lock.lock();
            const auto found = running_.find(step.block);
            if (--found->second == 0) running_.erase(found);
            if (step.advice == kMakeHuge) {
                collapsing_ = false;
                asked_.notify_all();
            }
            ended_.notify_all();
        }
    }

    // A child of fork() has none of the threads: it starts its own when it needs them. The lock is
    // held across the fork, so that the child's copy of what it guards is whole; the conditions are
    // made anew in the child, as its copies may still count the parent's threads among their waiters.
    static void forking() { populations()->mutex_.lock(); }
    static void forked() { populations()->mutex_.unlock(); }
    static void forkedChild() {
        Populations& child = *populations();
        child.workers_ = 0;
        child.steps_.clear();
        child.running_.clear();
        child.collapsing_ = false;
        std::construct_at(&child.asked_);
        std::construct_at(&child.ended_);
        child.mutex_.unlock();
    }

    std::mutex mutex_;
    std::condition_variable asked_;
    std::condition_variable ended_;
    std::vector<Step> steps_;
    // Steps under way, by block.
    std::map<const void*, unsigned> running_;
    unsigned workers_ = 0;
    bool collapsing_ = false;
};

// Never destroyed: its threads go on waiting while the program ends. None where there was no memory
// for it.
Populations* populations() noexcept {
    static auto* const running = new (std::nothrow) Populations;
    return running;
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
    if (Populations* const running = populations()) running->finish(block);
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
    if (Populations* const running = populations()) running->finish(block);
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
    if (Populations* const running = populations())
        running->start(block, roundUp(from, page), to, MADV_POPULATE_WRITE, kPopulateStep);
    return to;
}

void makeHugeSoon(void* block, std::size_t bytes) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = roundUp(start, kHugePage);
    const std::uintptr_t to = (start + bytes) / kHugePage * kHugePage;
    if (to <= from) return;
    if (Populations* const running = populations())
        running->start(block, from - start, to - start, kMakeHuge, kHugePage);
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
