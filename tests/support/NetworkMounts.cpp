#include "support/NetworkMounts.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace {

// Reads `fd` until a newline or its end; returns the text without the newline, or none at the end.
bool readLine(int fd, std::string& line) {
    line.clear();
    char byte = 0;
    for (ssize_t got; (got = ::read(fd, &byte, 1)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (byte == '\n') return true;
        line += byte;
    }
    return !line.empty();
}

// Reads `fd` to its end.
void drain(int fd) {
    char chunk[256];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno != EINTR) break;
    }
}

const char* scriptOf(NetworkMounts::Client client) {
    return client == NetworkMounts::Client::sshfs ? TROVELIN_TEST_SUPPORT "/sshfs-mounts"
                                                  : TROVELIN_TEST_SUPPORT "/smbnetfs-mounts";
}

}  // namespace

NetworkMounts::NetworkMounts(Client client) {
    int lifetime[2];
    int report[2];
    // Close-on-exec, so that no program the test starts holds the script alive.
    if (::pipe2(lifetime, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the mounts");
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(lifetime[0]);
        ::close(lifetime[1]);
        throw std::runtime_error("no pipe for the mounts");
    }
    const char* script = scriptOf(client);
    const pid_t starter = ::fork();
    if (starter == 0) {
        ::dup2(lifetime[0], STDIN_FILENO);
        ::dup2(report[1], STDOUT_FILENO);
        ::execl(script, script, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(lifetime[0]);
    ::close(report[1]);
    lifetime_ = lifetime[1];
    report_ = report[0];
    if (starter < 0) {
        ::close(lifetime_);
        ::close(report_);
        throw std::runtime_error("cannot fork for the mounts");
    }
    // The script leaves at once for a session of its own; what stays is its detached copy.
    int status = 0;
    while (::waitpid(starter, &status, 0) < 0 && errno == EINTR) {
    }
    std::string said;
    for (std::string line; readLine(report_, line);) {
        const std::string_view text(line);
        const std::string_view value = text.substr(std::min(text.size(), text.find(' ') + 1));
        if (text.starts_with("folder ")) folder_ = value;
        if (text.starts_with("served ")) served_ = value;
        if (text.starts_with("first ")) first_ = value;
        if (text.starts_with("second ")) second_ = value;
        if (text.starts_with("port ")) port_ = std::stoi(std::string(value));
        if (text.starts_with("skip ")) refusal_ = value;
        said = line;
        if (text == "ready" || text.starts_with("skip ") || text.starts_with("error ")) break;
    }
    if (said != "ready" && refusal_.empty()) {
        ::close(lifetime_);
        ::close(report_);
        throw std::runtime_error(std::string("the mounts by ") + script + " failed: " + said);
    }
}

NetworkMounts::~NetworkMounts() {
    ::close(lifetime_);
    // The script closes its report once it has cleaned up.
    drain(report_);
    ::close(report_);
}
