#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

// A few threads that take the parts of one job after another, all at once, while the thread that
// hands out the jobs keeps the user informed: for the long work of reading a large file, which must
// neither hold up the window nor outlast the user's wish to stop it.
class WorkerTeam {
  public:
    // Starts up to `threads` threads, as many as the system gives.
    explicit WorkerTeam(unsigned threads);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    // How many threads the team got.
    [[nodiscard]] std::size_t size() const { return threads_.size(); }

    // Runs job() once on every thread of the team at once and returns when all have returned, calling
    // tell() on the calling thread first and every few milliseconds meanwhile. When tell() throws,
    // stopping() is true until the threads have returned, and then the exception passes on; an
    // exception out of a job passes on once all have returned. A team that got no thread runs job()
    // on the calling thread, once.
    void run(const std::function<void()>& job, const std::function<void()>& tell);

    // Hands job() to every thread of the team and returns at once, for a calling thread with work of
    // its own meanwhile; finish() or stop() must follow. Needs a thread at least.
    void start(std::function<void()> job);
    // Waits until every thread has returned from the job; an exception out of it passes on.
    void finish();
    // Waits as finish() does, with stopping() true meanwhile, and drops any exception out of the job.
    void stop() noexcept;

    // Whether the job under way is to end as soon as it can, leaving its work undone: its parts look
    // now and then.
    [[nodiscard]] bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

  private:
    static void* begin(void* team);
    void work();
    // Waits at most `interval` for every thread to return from the job; whether they have.
    bool returnedWithin(std::chrono::milliseconds interval);

    std::vector<pthread_t> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Under the lock: the job under way, counted in jobs handed out, how many threads still run it,
    // the first exception out of it, and whether the threads are to end.
    std::function<void()> job_;
    std::size_t jobs_ = 0;
    std::size_t running_ = 0;
    std::exception_ptr failure_;
    bool ending_ = false;
    std::atomic<bool> stopping_ = false;
};
