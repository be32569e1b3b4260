/*
 * Carries a string out of a forked child through a pipe: the child writes what the body returned
 * and tells by its exit status whether that worked, while the parent collects the bytes and then
 * judges the status.
 */
#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

std::optional<std::string> textFromChild(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        std::string text;
        try {
            text = body();
        } catch (...) {
            _exit(1);
        }
        const bool sent = ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    // Reaped only after the reading: a child whose text is larger than the pipe holds blocks in
    // its write until the parent reads.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}
