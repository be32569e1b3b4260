#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

// Names of the files that the program makes beside a dictionary or for it: a fixed prefix and random
// letters, a shape that no user's file is likely to have, so that those a crash left can be
// recognised.

// `prefix` followed by random letters; none, with errno set, when the system has no random source.
[[nodiscard]] std::optional<std::string> randomNameAfter(std::string_view prefix);

// Makes something under a name of randomNameAfter(prefix): `make(name)` returns 0 once it has, or -1
// with errno set, EEXIST for a name already taken, which is then tried again under another. Returns
// the name made, or none with errno set, also when every name tried was taken.
template <typename Make>
[[nodiscard]] std::optional<std::string> makeUnderRandomName(std::string_view prefix, Make make) {
    // Random names collide so rarely that this many in a row mean that something else is wrong.
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<std::string> name = randomNameAfter(prefix);
        if (!name) return std::nullopt;
        if (make(*name) == 0) return name;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Whether `name` is one of randomNameAfter(prefix).
[[nodiscard]] bool isRandomNameAfter(std::string_view prefix, std::string_view name);
