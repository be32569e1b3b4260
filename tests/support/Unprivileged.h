#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The user that permission bits are tested with: the process's own, or when the process is root, who
// ignores those bits, the unprivileged user 65534 ("nobody") in a forked child.
inline constexpr uid_t kUnprivilegedUser = 65534;

// Gives `path` and everything in it to the unprivileged user, when the process is root.
void handToUnprivileged(const std::filesystem::path& path);

// Makes this process, when it is root, the unprivileged user with `groups` as its only supplementary
// groups; for a forked child only. False when that failed.
[[nodiscard]] bool dropToUnprivileged(const std::vector<gid_t>& groups = {});

// Runs `body` as a user whom permission bits bind and returns the text it produced: when the process
// is root, in a forked child that drops to kUnprivilegedUser first, with `groups` as its only
// supplementary groups. None when the child could not drop its rights or died.
[[nodiscard]] std::optional<std::string> runUnprivileged(const std::function<std::string()>& body,
                                                         const std::vector<gid_t>& groups = {});
