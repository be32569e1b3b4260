#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

// A lock file's text as its holder writes it, and this machine as such a text names a holder: its
// host name, its boot, and a process of it that has ended.
[[nodiscard]] inline std::string lockFileText(const std::string& host, const std::string& boot,
                                              long process) {
    return "trovelin lock 1\nhost " + host + "\nboot " + boot + "\npid " + std::to_string(process) + "\n";
}

[[nodiscard]] inline std::string thisHost() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

[[nodiscard]] inline std::string thisBoot() {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string boot;
    std::getline(file, boot);
    return boot;
}

// A process number that no process has: one that ended.
[[nodiscard]] inline pid_t goneProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
