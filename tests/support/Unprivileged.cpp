/*
 * Lets root run code that permission bits bind, by giving files away and dropping rights in a
 * child; for any other user the work happens in place.
 */
#include "support/Unprivileged.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/ChildProcess.h"

void handToUnprivileged(const std::filesystem::path& path) {
    if (geteuid() != 0) return;
    const auto give = [](const std::filesystem::path& one) {
        // lchown changes a link itself, not the file it points to.
        if (lchown(one.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
            throw std::runtime_error("giving " + one.string() + " away: " + std::strerror(errno));
        }
    };
    give(path);
    if (!std::filesystem::is_directory(path)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) give(entry.path());
}

bool dropToUnprivileged(const std::vector<gid_t>& groups) {
    if (geteuid() != 0) return true;
    // The user goes last: once setuid has given up root, the groups could no longer be changed.
    return setgroups(groups.size(), groups.data()) == 0 && setgid(kUnprivilegedUser) == 0 &&
           setuid(kUnprivilegedUser) == 0;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& body,
                                           const std::vector<gid_t>& groups) {
    if (geteuid() != 0) return body();
    return textFromChild([&] {
        if (!dropToUnprivileged(groups)) _exit(1);
        return body();
    });
}
