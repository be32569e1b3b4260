/*
 * Hands one job at a time to a fixed set of threads and waits until all have returned. start()
 * raises jobs_ and sets running_ to the team's size; each thread wakes on the new count, runs the
 * job unlocked and takes itself off running_, and the last one wakes the waiting caller. One
 * condition variable carries both signals, so each wait checks its own condition.
 */
#include "commands/WorkerTeam.h"

#include <chrono>
#include <utility>

#include "memory/SmallStackThread.h"

namespace {

// How often the calling thread tells how far a job has come: more often than a dialog is drawn.
constexpr auto kTellEvery = std::chrono::milliseconds(10);

}  // namespace

WorkerTeam::WorkerTeam(unsigned threads) {
    // Reserved first, so that push_back cannot throw and leave a started thread that nobody joins.
    threads_.reserve(threads);
    for (pthread_t thread; threads_.size() < threads && startSmallStackThread(thread, begin, this);)
        threads_.push_back(thread);
}

void* WorkerTeam::begin(void* team) {
    static_cast<WorkerTeam*>(team)->work();
    return nullptr;
}

WorkerTeam::~WorkerTeam() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (const pthread_t thread : threads_) ::pthread_join(thread, nullptr);
}

void WorkerTeam::work() {
    std::unique_lock lock(mutex_);
    for (std::size_t done = 0;;) {
        // A thread that first gets here after start() still finds its job: jobs_ is 1 while done
        // is 0.
        changed_.wait(lock, [&] { return ending_ || jobs_ != done; });
        if (ending_) return;
        done = jobs_;
        // Only a reference, used below without the lock, so job_ must not be replaced until
        // running_ is back at 0.
        const std::function<void()>& job = job_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) failure_ = failure;
        if (--running_ == 0) changed_.notify_all();
    }
}

void WorkerTeam::run(const std::function<void()>& job, const std::function<void()>& tell) {
    // Told as the job begins too, so that every job is told of, however soon it ends.
    tell();
    if (threads_.empty()) {
        job();
        return;
    }
    start(job);
    while (!returnedWithin(kTellEvery)) {
        try {
            tell();
        } catch (...) {
            stop();
            throw;
        }
    }
    finish();
}

void WorkerTeam::start(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    job_ = std::move(job);
    ++jobs_;
    running_ = threads_.size();
    failure_ = nullptr;
    changed_.notify_all();
}

bool WorkerTeam::returnedWithin(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, interval, [&] { return running_ == 0; });
}

void WorkerTeam::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ == 0; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerTeam::stop() noexcept {
    stopping_ = true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ == 0; });
    failure_ = nullptr;
    stopping_ = false;
}
