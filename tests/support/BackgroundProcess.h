#pragma once

#include <sys/types.h>

#include <functional>

// Another process that works on the test's files while the test goes on: a forked child that runs
// until the test ends it, killed and reaped at the end of its life at the latest.
class BackgroundProcess {
  public:
    // What the child runs. It calls `ready` once what it stands for holds (a lock taken, a first
    // version written, a command about to start); the child ends when it returns.
    using Body = std::function<void(const std::function<void()>& ready)>;

    // Forks the child and returns once it is ready, or has ended without being so.
    explicit BackgroundProcess(const Body& body);
    ~BackgroundProcess() { (void)stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    [[nodiscard]] bool isReady() const { return ready_; }

    // Whether the child is still running; one that has ended is reaped.
    [[nodiscard]] bool isRunning();

    // Waits for the child to end by itself, and reaps it.
    void waitForEnd();

    // Kills the child and reaps it; true when it was still running until then.
    bool stop();

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};
