#include "support/SshfsMounts.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace {

// Reads `fd` until a newline or its end; returns the text without the newline.
std::string lineFrom(int fd) {
    std::string line;
    char byte = 0;
    for (ssize_t got; (got = ::read(fd, &byte, 1)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || byte == '\n') break;
        line += byte;
    }
    return line;
}

// Reads `fd` to its end.
void drain(int fd) {
    char chunk[256];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno != EINTR) break;
    }
}

}  // namespace

SshfsMounts::SshfsMounts() {
    int lifetime[2];
    int report[2];
    // Close-on-exec, so that no program the test starts holds the script alive.
    if (::pipe2(lifetime, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the sshfs mounts");
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(lifetime[0]);
        ::close(lifetime[1]);
        throw std::runtime_error("no pipe for the sshfs mounts");
    }
    const pid_t starter = ::fork();
    if (starter == 0) {
        ::dup2(lifetime[0], STDIN_FILENO);
        ::dup2(report[1], STDOUT_FILENO);
        ::execl(TROVELIN_SSHFS_MOUNTS, TROVELIN_SSHFS_MOUNTS, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(lifetime[0]);
    ::close(report[1]);
    lifetime_ = lifetime[1];
    report_ = report[0];
    if (starter < 0) {
        ::close(lifetime_);
        ::close(report_);
        throw std::runtime_error("cannot fork for the sshfs mounts");
    }
    const std::string line = lineFrom(report_);
    // The script leaves at once for a session of its own; what stays is its detached copy.
    int status = 0;
    while (::waitpid(starter, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string_view said(line);
    if (said.starts_with("ready ")) {
        const std::size_t space = said.find(' ', 6);
        port_ = std::stoi(std::string(said.substr(6, space - 6)));
        base_ = said.substr(space + 1);
    } else if (said.starts_with("skip ")) {
        refusal_ = said.substr(5);
    } else {
        ::close(lifetime_);
        ::close(report_);
        throw std::runtime_error("the sshfs mounts failed: " + line);
    }
}

SshfsMounts::~SshfsMounts() {
    ::close(lifetime_);
    // The script closes its report once it has cleaned up.
    drain(report_);
    ::close(report_);
}
