#include "memory/PageAdvice.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace page_advice {

namespace {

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

// An advising thread needs next to no stack, and a thread's stack takes address space that the
// memory budget leaves to the list.
constexpr std::size_t kAdvisingStack = std::size_t{256} * 1024;

class Advisers;
Advisers* advisers() noexcept;

// A few threads of the program's own that advise the system on the pages of blocks, a step at a time
// in the order asked for: fault them in, or make them huge. A block is remapped or unmapped only once
// no step of it is under way, and the steps still waiting are dropped then: a step taken later would
// act on whatever the system maps at that address next. The threads wait for work once started and are
// never ended; starting them anew for every part of a read cost more than it saved, as each start maps
// a stack and so waits for the steps under way. Making pages huge copies them into a new page first,
// so one such step at most is under way at a time, for the memory that the copies take.
class Advisers {
  public:
    Advisers() {
        // Room for a step under way on every thread, made here: a thread that allocated would take a
        // memory arena of its own, whose reserved address space the budget would lose to it.
        try {
            running_.reserve(kWorkers);
        } catch (const std::bad_alloc&) {
            return;
        }
        // Without the handlers, a child of fork() could wait for its parent's threads: none start.
        if (::pthread_atfork(forking, forked, forkedChild) != 0) running_ = {};
    }

    // Asks for `advice` on bytes [from, to) of the block, in steps of `stepBytes`. Nothing happens where
    // no thread can be started.
    void start(void* block, std::size_t from, std::size_t to, int advice, std::size_t stepBytes) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            while (running_.capacity() >= kWorkers && workers_ < kWorkers && startWorker()) ++workers_;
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
        ended_.wait(lock,
                    [&] { return std::find(running_.begin(), running_.end(), block) == running_.end(); });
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
                &attributes, std::max(kAdvisingStack, static_cast<std::size_t>(PTHREAD_STACK_MIN))) == 0 &&
            ::pthread_create(&thread, &attributes, work, this) == 0;
        ::pthread_attr_destroy(&attributes);
        return started;
    }

    static void* work(void* advisers) {
        static_cast<Advisers*>(advisers)->takeSteps();
        return nullptr;
    }

    [[noreturn]] void takeSteps() {
        std::unique_lock lock(mutex_);
        for (;;) {
            asked_.wait(lock, [&] { return nextStep() != steps_.end(); });
            const auto next = nextStep();
            const Step step = *next;
            steps_.erase(next);
            running_.push_back(step.block);
            collapsing_ = collapsing_ || step.advice == kMakeHuge;
            lock.unlock();
            // An error (a kernel without the advice, no memory, no huge page to be had) costs only what
            // the step would have saved.
            ::madvise(step.block + step.at, step.bytes, step.advice);
            lock.lock();
            running_.erase(std::find(running_.begin(), running_.end(), step.block));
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
    static void forking() { advisers()->mutex_.lock(); }
    static void forked() { advisers()->mutex_.unlock(); }
    static void forkedChild() {
        Advisers& child = *advisers();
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
    // The block of each step under way.
    std::vector<const void*> running_;
    unsigned workers_ = 0;
    bool collapsing_ = false;
};

// Never destroyed: its threads go on waiting while the program ends. None where there was no memory
// for it.
Advisers* advisers() noexcept {
    static auto* const made = new (std::nothrow) Advisers;
    return made;
}

}  // namespace

void populate(void* block, std::size_t from, std::size_t to) noexcept {
    if (Advisers* const running = advisers())
        running->start(block, from, to, MADV_POPULATE_WRITE, kPopulateStep);
}

void makeHuge(void* block, std::size_t from, std::size_t to) noexcept {
    if (Advisers* const running = advisers()) running->start(block, from, to, kMakeHuge, kHugePage);
}

void finish(const void* block) {
    if (Advisers* const running = advisers()) running->finish(block);
}

}  // namespace page_advice
