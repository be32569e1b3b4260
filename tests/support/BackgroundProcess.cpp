/*
 * Forks a child to run the given body and holds the constructor until the child reports ready
 * through a pipe or the pipe closes; pid_ then stands for a child not yet reaped, and turns -1
 * once it is.
 */
#include "support/BackgroundProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

BackgroundProcess::BackgroundProcess(const Body& body) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("no pipe to hear the child");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
        ::close(channel[0]);
        const auto ready = [&] {
            (void)!::write(channel[1], "!", 1);
            ::close(channel[1]);
        };
        try {
            body(ready);
        } catch (...) {
        }
        // Ends the child here even when the body throws, without running the exit handlers it
        // inherited from the parent.
        _exit(0);
    }
    ::close(channel[1]);
    char byte = 0;
    ssize_t got = 0;
    // The parent's own write end must be closed by now, or a child that ends without a word would
    // leave this read waiting.
    while ((got = ::read(channel[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(channel[0]);
    ready_ = got == 1;
}

bool BackgroundProcess::isRunning() {
    if (pid_ < 0) return false;
    int status = 0;
    // 0 means still running; otherwise the child has just been reaped, and its number may go to
    // another process.
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

void BackgroundProcess::waitForEnd() {
    if (pid_ < 0) return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool BackgroundProcess::stop() {
    if (!isRunning()) return false;
    // Not yet reaped, so the number is still this child's even if it has just ended.
    kill(pid_, SIGKILL);
    waitForEnd();
    return true;
}
